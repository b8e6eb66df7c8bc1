#pragma once
// Helpers of the readers' tests: files and byte strings loaded as pictures,
// and a picture's pixels as red, green, blue bytes for comparing with a peer
// decoder's output.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GraphicFormats.h"
#include "Graphics.h"

namespace reader_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Loads `bytes` into `picture` through its LoadFromStream.
inline void LoadBytes(TGraphic& picture, const Bytes& bytes) {
    TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    picture.LoadFromStream(stream);
}

// The bitmap's pixels, top row first, three bytes (red, green, blue) each.
inline Bytes RGBPixels(TBitmap& bitmap) {
    Bytes out;
    out.reserve(size_t(bitmap.Width()) * size_t(bitmap.Height()) * 3);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.Canvas().Pixels(x, y);
            out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        }
    return out;
}

// Compares two RGB pixel buffers of one size, each sample within `tolerance`,
// and names the first pixel that differs.
inline void ExpectSamePixels(const Bytes& actual, const Bytes& expected, int width, int tolerance = 0) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs(int(actual[i]) - int(expected[i])) > tolerance) {
            const size_t pixel = i / 3;
            ADD_FAILURE() << "pixel (" << pixel % size_t(width) << ", " << pixel / size_t(width) << ") sample "
                          << i % 3 << " is " << int(actual[i]) << ", expected " << int(expected[i]);
            return;
        }
}

// Tests that load by extension, through the platform's picture, with the
// readers registered for the test's length.
template <typename Base = testing::Test>
class WithFormatsUnit : public Base {
protected:
    void SetUp() override { InitializeGraphicFormatsUnit(); }
    void TearDown() override { FinalizeGraphicFormatsUnit(); }
};

// Loads `path` by its extension and compares the picture, which must be of
// class Picture and width x height, with the RGB bytes in `referencePath`.
template <typename Picture>
void ExpectLoadsLike(const std::string& path, const std::string& referencePath, int width, int height,
                     int tolerance = 0) {
    SCOPED_TRACE(path);
    TPicture picture;
    picture.LoadFromFile(path);
    auto* loaded = dynamic_cast<Picture*>(picture.Graphic());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->Width(), width);
    ASSERT_EQ(loaded->Height(), height);
    ExpectSamePixels(RGBPixels(*loaded), ReadFileBytes(referencePath), width, tolerance);
}

// The reference beside a picture: "<name>_ref.rgb".
inline std::string ReferenceOf(const std::string& path) { return path.substr(0, path.rfind('.')) + "_ref.rgb"; }

}  // namespace reader_test

#pragma once
// Helpers of the readers' tests: files and byte strings loaded as pictures,
// a picture's pixels as red, green, blue bytes or as colours for comparing
// with a peer decoder's output (kept as a reference file, or as a PNG file
// read back with libpng), and a table of malformed files.

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ColorManager.h"
#include "GraphicCompression.h"
#include "GraphicFormats.h"
#include "Graphics.h"

namespace reader_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Loads `bytes` into `picture` through its LoadFromStream, from position
// `offset` of a stream that holds other bytes before them.
inline void LoadBytes(TGraphic& picture, const Bytes& bytes, size_t offset = 0) {
    TMemoryStream stream;
    const Bytes lead(offset, 0xAA);
    if (offset > 0) stream.WriteBuffer(lead.data(), int64_t(offset));
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(int64_t(offset));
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

struct Pixel {
    int R, G, B, A;
};

// The colour of pixel (x, y): palette entries for the indexed formats; alpha
// 255 except in 32-bit bitmaps.
inline Pixel BitmapPixel(const TBitmap& bitmap, int x, int y) {
    const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    auto fromPalette = [&](unsigned index) {
        PALETTEENTRY entry{};
        EXPECT_EQ(GetPaletteEntries(bitmap.Palette(), index, 1, &entry), 1u) << "index " << index;
        return Pixel{entry.peRed, entry.peGreen, entry.peBlue, 255};
    };
    switch (bitmap.PixelFormat()) {
        case TPixelFormat::pf1bit: return fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
        case TPixelFormat::pf4bit: return fromPalette((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
        case TPixelFormat::pf8bit: return fromPalette(row[x]);
        case TPixelFormat::pf24bit: return Pixel{row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
        case TPixelFormat::pf32bit: return Pixel{row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
        default: ADD_FAILURE() << "unexpected pixel format"; return Pixel{};
    }
}

// A PNG file's rows as libpng delivers them once `configure` (called with
// libpng's two structures after the header is read) has set its transforms;
// no rows, and a failure recorded, when libpng cannot read the file.
struct TPNGRows {
    int Width = 0, Height = 0, ColorType = 0, Depth = 8, Channels = 0;
    std::vector<std::vector<uint8_t>> Rows;
};

template <class Configure>
TPNGRows ReadPNGRows(const std::string& path, Configure configure) {
    TPNGRows out;
    const std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), fclose);
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng cannot read " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        return TPNGRows{};
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    out.Width = static_cast<int>(png_get_image_width(png, info));
    out.Height = static_cast<int>(png_get_image_height(png, info));
    out.ColorType = png_get_color_type(png, info);
    configure(png, info);
    png_read_update_info(png, info);
    out.Depth = png_get_bit_depth(png, info);
    out.Channels = png_get_channels(png, info);
    out.Rows.assign(static_cast<size_t>(out.Height), std::vector<uint8_t>(png_get_rowbytes(png, info)));
    std::vector<png_bytep> pointers;
    for (auto& row : out.Rows) pointers.push_back(row.data());
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// Sample `index` of a row of 8 or 16-bit samples (most significant byte first).
inline int PNGSample(const std::vector<uint8_t>& row, size_t index, int depth) {
    return depth == 16 ? (row[2 * index] << 8) | row[2 * index + 1] : int(row[index]);
}

// A peer's decode, stored as PNG: every pixel as red, green, blue and alpha
// at the file's depth (8 or 16 bits; alpha is the maximum when absent).
struct TReferencePicture {
    int Width = 0, Height = 0, Depth = 8;
    bool HasAlpha = false;
    std::vector<Pixel> Pixels;
    const Pixel& At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

inline TReferencePicture ReadReferencePNG(const std::string& path) {
    TReferencePicture ref;
    const TPNGRows png = ReadPNGRows(path, [&](png_structp p, png_infop info) {
        ref.HasAlpha = (png_get_color_type(p, info) & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(p, info, PNG_INFO_tRNS);
        png_set_expand(p);
        png_set_gray_to_rgb(p);
        png_set_add_alpha(p, 0xFFFF, PNG_FILLER_AFTER);
    });
    ref.Width = png.Width;
    ref.Height = png.Height;
    ref.Depth = png.Depth;
    for (const auto& row : png.Rows)
        for (int x = 0; x < ref.Width; ++x) {
            const size_t base = size_t(x) * 4;
            ref.Pixels.push_back(Pixel{PNGSample(row, base, ref.Depth), PNGSample(row, base + 1, ref.Depth),
                                       PNGSample(row, base + 2, ref.Depth), PNGSample(row, base + 3, ref.Depth)});
        }
    return ref;
}

// What a malformed file must come to: a sound bitmap (an empty picture, for
// LoadsEmpty) or one of the errors a reader raises for bad files, quickly.
enum class TOutcome { Loads, LoadsEmpty, InvalidGraphic, ReadError, ConversionError, CompressionError, OtherError };

struct TMalformedCase {
    const char* What;
    Bytes File;
    TOutcome Outcome;
    std::string Message = "";  // when not empty, the error's exact message
};

// Loads each case into a fresh picture; a picture that loads is drawn, so
// that what the reader made is read again.
template <class Picture>
void ExpectOutcomes(const std::vector<TMalformedCase>& cases) {
    for (const TMalformedCase& c : cases) {
        SCOPED_TRACE(c.What);
        const auto start = std::chrono::steady_clock::now();
        TOutcome outcome = TOutcome::Loads;
        std::string message;
        Picture picture;
        try {
            LoadBytes(picture, c.File);
            TBitmap target;
            target.SetPixelFormat(TPixelFormat::pf24bit);
            target.SetSize(8, 8);
            target.Canvas().StretchDraw(Rect(0, 0, 8, 8), &picture);
        } catch (const EInvalidGraphic& e) {
            outcome = TOutcome::InvalidGraphic, message = e.Message();
        } catch (const EReadError& e) {
            outcome = TOutcome::ReadError, message = e.Message();
        } catch (const EColorConversionError& e) {
            outcome = TOutcome::ConversionError, message = e.Message();
        } catch (const EGraphicCompression& e) {
            outcome = TOutcome::CompressionError, message = e.Message();
        } catch (const std::exception& e) {
            outcome = TOutcome::OtherError, message = e.what();
        }
        if (outcome == TOutcome::Loads && picture.Empty() && c.Outcome == TOutcome::LoadsEmpty)
            outcome = TOutcome::LoadsEmpty;
        EXPECT_EQ(int(outcome), int(c.Outcome)) << message;
        if (!c.Message.empty()) {
            EXPECT_EQ(message, c.Message);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

// A 16-bit sample narrowed as the readers narrow it.
inline int Narrow16(int value) { return value * 255 / 65535; }

}  // namespace reader_test

#pragma once
// A peer decoder's picture kept as a portable map (P6, or P7 with three or
// four samples, at most 8 bits a sample) and the comparison of a bitmap's
// pixels with it. A reference of maxval 31 holds 5-bit samples, as a peer
// gives them for 15- and 16-bit Targa colours.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ReaderBase.h"

namespace peer_reference {

struct TReference {
    int Width = 0, Height = 0, Depth = 0, MaxValue = 0;
    std::vector<uint8_t> Samples;
    const uint8_t* At(int x, int y) const { return &Samples[(size_t(y) * Width + x) * Depth]; }
};

inline TReference ReadReference(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    TReference ref;
    std::istringstream text(bytes);
    std::string magic;
    text >> magic;
    if (magic == "P6") {
        text >> ref.Width >> ref.Height >> ref.MaxValue;
        ref.Depth = 3;
        text.get();
    } else if (magic == "P7") {
        for (std::string key; text >> key && key != "ENDHDR";) {
            if (key == "WIDTH") text >> ref.Width;
            else if (key == "HEIGHT") text >> ref.Height;
            else if (key == "DEPTH") text >> ref.Depth;
            else if (key == "MAXVAL") text >> ref.MaxValue;
            else text.ignore(1 << 10, '\n');
        }
        text.get();
    }
    const size_t size = size_t(ref.Width) * ref.Height * ref.Depth;
    const auto start = static_cast<size_t>(text.tellg());
    if (ref.Width <= 0 || ref.MaxValue > 255 || (ref.Depth != 3 && ref.Depth != 4) || bytes.size() < start + size) {
        ADD_FAILURE() << "unreadable reference " << path;
        return TReference{};
    }
    ref.Samples.assign(bytes.begin() + static_cast<ptrdiff_t>(start),
                       bytes.begin() + static_cast<ptrdiff_t>(start + size));
    return ref;
}

// One pixel of a bitmap: 8-bit red, green, blue and alpha, or the 5-bit
// samples of a 5-5-5 word.
struct TPixel {
    int R = 0, G = 0, B = 0, A = 255;
    bool FiveBit = false;
};

inline TPixel PixelOf(const TBitmap& bitmap, int x, int y) {
    const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    auto fromPalette = [&](unsigned index) {
        PALETTEENTRY entry{};
        EXPECT_EQ(GetPaletteEntries(bitmap.Palette(), index, 1, &entry), 1u) << "index " << index;
        return TPixel{entry.peRed, entry.peGreen, entry.peBlue, 255, false};
    };
    switch (bitmap.PixelFormat()) {
        case TPixelFormat::pf1bit: return fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
        case TPixelFormat::pf4bit: return fromPalette((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
        case TPixelFormat::pf8bit: return fromPalette(row[x]);
        case TPixelFormat::pf15bit: {
            const unsigned word = row[2 * x] | row[2 * x + 1] << 8;
            return TPixel{int(word >> 10) & 31, int(word >> 5) & 31, int(word) & 31, 255, true};
        }
        case TPixelFormat::pf24bit: return TPixel{row[3 * x + 2], row[3 * x + 1], row[3 * x], 255, false};
        case TPixelFormat::pf32bit: return TPixel{row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3], false};
        default: ADD_FAILURE() << "unexpected pixel format"; return TPixel{};
    }
}

// Whether one of our samples shows the peer's: 5-bit samples against an
// 8-bit peer are compared after rounding the peer's to 5 bits (peers widen
// them by different rules), 8-bit ones against a 5-bit peer by their top
// five bits.
inline bool SameSample(int ours, bool fiveBit, int peer, int peerMax) {
    if (fiveBit) return ours == (peerMax == 31 ? peer : (peer * 31 + 127) / 255);
    return peerMax == 31 ? (ours >> 3) == peer : ours == peer;
}

// Every pixel of the bitmap against the reference; alpha too when both keep it.
inline void ExpectSamePixels(const TBitmap& bitmap, const TReference& ref) {
    ASSERT_EQ(bitmap.Width(), ref.Width);
    ASSERT_EQ(bitmap.Height(), ref.Height);
    const bool alpha = ref.Depth == 4 && bitmap.PixelFormat() == TPixelFormat::pf32bit;
    int mismatches = 0;
    for (int y = 0; y < ref.Height && mismatches < 5; ++y)
        for (int x = 0; x < ref.Width && mismatches < 5; ++x) {
            const TPixel ours = PixelOf(bitmap, x, y);
            const uint8_t* peer = ref.At(x, y);
            const bool same = SameSample(ours.R, ours.FiveBit, peer[0], ref.MaxValue) &&
                              SameSample(ours.G, ours.FiveBit, peer[1], ref.MaxValue) &&
                              SameSample(ours.B, ours.FiveBit, peer[2], ref.MaxValue) && (!alpha || ours.A == peer[3]);
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): ours " << ours.R << " " << ours.G << " " << ours.B
                              << " " << ours.A << ", peer " << int(peer[0]) << " " << int(peer[1]) << " "
                              << int(peer[2]) << (ref.Depth == 4 ? " " + std::to_string(peer[3]) : "");
            }
        }
}

// The reference beside a fixture: the same name with .ppm, or else .pam.
inline std::string ReferenceOf(const std::string& fixture) {
    const std::string base = std::filesystem::path(fixture).replace_extension().string();
    return base + (std::filesystem::exists(base + ".ppm") ? ".ppm" : ".pam");
}

// Loads a fixture and compares it with its reference; the content test
// answers `recognized` for the file and leaves the stream where it was.
inline void ExpectFixtureMatches(TFormatGraphic& picture, const std::string& fixture, TPixelFormat format,
                                 bool recognized = true) {
    picture.LoadFromFile(fixture);
    EXPECT_EQ(picture.PixelFormat(), format);
    ExpectSamePixels(picture, ReadReference(ReferenceOf(fixture)));
    TFileStream stream(fixture, fmOpenRead);
    EXPECT_EQ(picture.RecognizeStream(stream), recognized);
    EXPECT_EQ(stream.Position(), 0);
}

// The files of a fixture folder with an extension, so that a test can tell
// that its table leaves none of them out.
inline size_t FixtureFileCount(const std::string& folder, const std::string& extension) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension) ++files;
    return files;
}

}  // namespace peer_reference

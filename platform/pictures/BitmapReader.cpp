#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "BitmapFile.h"
#include "FieldReader.h"
#include "ReaderErrors.h"
#include "gdi/PixelCodec.h"
#include "graphics/BitmapImage.h"

namespace {

[[noreturn]] void RaiseInvalid() { throw EInvalidGraphic(bitmap_messages::InvalidBitmap); }
[[noreturn]] void RaiseTruncated() { throw EReadError(platform_messages::ReadError); }

struct Header {
    uint32_t size = 0;
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    uint32_t compression = BI_RGB;
    uint32_t imageSize = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool core = false;                 // 3-byte colour table entries
};

Header ReadInfoHeader(TStream& stream) {
    TStreamFieldReader in(stream);
    Header h;
    h.size = in.U32();
    static constexpr uint32_t kKnownSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(kKnownSizes), std::end(kKnownSizes), h.size) == std::end(kKnownSizes)) RaiseInvalid();
    std::vector<uint8_t> bytes(h.size - 4);
    in.Bytes(bytes.data(), bytes.size());
    TFieldReader fields(bytes.data(), bytes.size());
    if (h.size == 12) {
        h.core = true;
        h.width = fields.U16();
        h.height = fields.U16();
        fields.Skip(2);  // planes
        h.bits = fields.U16();
        return h;
    }
    h.width = fields.S32();
    h.height = fields.S32();
    fields.Skip(2);  // planes
    h.bits = fields.U16();
    // The short OS/2 headers end anywhere after the depth; absent fields are 0.
    auto optional = [&fields] { return fields.Remaining() >= 4 ? fields.U32() : 0; };
    h.compression = optional();
    h.imageSize = optional();
    fields.Skip(std::min<size_t>(fields.Remaining(), 8));  // resolution
    h.colorsUsed = optional();
    // The two-part OS/2 header numbers its compressions differently; only
    // the common ones mean the same.
    if ((h.size == 16 || h.size == 64) && h.compression > BI_RLE4) RaiseInvalid();
    if (h.size >= 52 && h.size != 64) {
        fields.Seek(36);
        for (int i = 0; i < (h.size >= 56 ? 4 : 3); ++i) h.masks[i] = fields.U32();
    }
    if (h.size == 40 && h.compression == BI_BITFIELDS)
        for (int i = 0; i < 3; ++i) h.masks[i] = in.U32();
    return h;
}

bool Contiguous(uint32_t mask) { return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1); }

// How the file's pixels reach the bitmap's rows.
struct Layout {
    TPixelFormat format;
    bool direct = true;  // file rows are bitmap rows byte for byte
};

Layout ChooseLayout(const Header& h) {
    switch (h.bits) {
        case 1: case 4: case 8:
            if (h.compression == BI_RGB || (h.bits == 8 && h.compression == BI_RLE8) ||
                (h.bits == 4 && h.compression == BI_RLE4))
                return Layout{gdi::FormatOfBits(h.bits), h.compression == BI_RGB};
            RaiseInvalid();
        case 24:
            if (h.compression != BI_RGB) RaiseInvalid();
            return Layout{TPixelFormat::pf24bit};
        case 16:
        case 32: {
            if (h.compression == BI_RGB) return Layout{h.bits == 16 ? TPixelFormat::pf15bit : TPixelFormat::pf32bit};
            if (h.compression != BI_BITFIELDS) RaiseInvalid();
            for (int i = 0; i < 3; ++i)
                if (!Contiguous(h.masks[i])) RaiseInvalid();
            if (h.masks[3] != 0 && !Contiguous(h.masks[3])) RaiseInvalid();
            const uint32_t* m = h.masks;
            if (h.bits == 16) {
                if (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F) return Layout{TPixelFormat::pf15bit};
                if (m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F) return Layout{TPixelFormat::pf16bit};
                return Layout{TPixelFormat::pf24bit, false};
            }
            bool standard = m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF && (m[3] == 0 || m[3] == 0xFF000000u);
            return Layout{TPixelFormat::pf32bit, standard};
        }
        default: RaiseInvalid();
    }
}

// One component of a bit-field pixel widened to 8 bits, rounded (the
// same values as the 5-5-5 and 5-6-5 layouts give).
uint32_t Component(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = std::countr_zero(mask);
    uint32_t max = mask >> shift;
    return static_cast<uint32_t>((uint64_t((value & mask) >> shift) * 255 + max / 2) / max);
}

void ReadDirectRows(TStream& stream, gdi::Surface& pixels, bool bottomUp) {
    for (int row = 0; row < pixels.height; ++row)
        stream.ReadBuffer(pixels.Row(bottomUp ? pixels.height - 1 - row : row), pixels.stride);
}

void ReadBitFieldRows(TStream& stream, gdi::Surface& pixels, const Header& h, bool bottomUp) {
    std::vector<uint8_t> fileRow(static_cast<size_t>(AlignedRowSize(pixels.width, h.bits)));
    for (int row = 0; row < pixels.height; ++row) {
        stream.ReadBuffer(fileRow.data(), static_cast<int64_t>(fileRow.size()));
        uint8_t* target = pixels.Row(bottomUp ? pixels.height - 1 - row : row);
        for (int x = 0; x < pixels.width; ++x) {
            uint32_t v = gdi::ReadPixel(fileRow.data(), x, h.bits);
            uint32_t out = (Component(v, h.masks[0]) << 16) | (Component(v, h.masks[1]) << 8) | Component(v, h.masks[2]);
            if (pixels.bits == 32) out |= Component(v, h.masks[3]) << 24;
            gdi::WritePixel(target, x, pixels.bits, out);
        }
    }
}

// The run-length data, read from the stream as the decoder reaches it: a
// size field, or the rest of a huge file, is never read or allocated ahead.
class RunLengthInput {
public:
    RunLengthInput(TStream& stream, int64_t limit) : stream_(stream), left_(limit) {}

    // The next `count` bytes; the data ending before them is a file cut short.
    const uint8_t* Take(size_t count) {
        if (buffer_.size() - at_ < count) Refill(count);
        const uint8_t* bytes = buffer_.data() + at_;
        at_ += count;
        return bytes;
    }

private:
    static constexpr int64_t ChunkBytes = 64 * 1024;

    void Refill(size_t count) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ = 0;
        const size_t kept = buffer_.size();
        const int64_t chunk = std::min(std::max(ChunkBytes, static_cast<int64_t>(count - kept)), left_);
        if (kept + static_cast<size_t>(chunk) < count) RaiseTruncated();
        buffer_.resize(kept + static_cast<size_t>(chunk));
        stream_.ReadBuffer(buffer_.data() + kept, chunk);
        left_ -= chunk;
    }

    TStream& stream_;
    int64_t left_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0;
};

// Run-length pictures are bottom-up; every write is checked against the
// picture, and each command consumes input, so the work is bounded by the
// data.
void DecodeRunLength(RunLengthInput& input, gdi::Surface& pixels, int bits) {
    int x = 0, y = 0;
    auto put = [&](uint32_t index) {
        if (x < pixels.width && y < pixels.height) gdi::WritePixel(pixels.Row(pixels.height - 1 - y), x, bits, index);
        ++x;
    };
    while (y < pixels.height) {
        const uint8_t* command = input.Take(2);
        uint8_t count = command[0], value = command[1];
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(bits == 8 ? value : ((i & 1) ? value & 0x0F : value >> 4));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            return;
        } else if (value == 2) {  // move right and up
            const uint8_t* delta = input.Take(2);
            x += delta[0];
            y += delta[1];
        } else {  // a literal run, padded to 16 bits
            size_t bytes = bits == 8 ? value : (value + 1u) / 2;
            const uint8_t* literal = input.Take(bytes + (bytes & 1));
            for (int i = 0; i < value; ++i) {
                uint8_t byte = literal[bits == 8 ? i : i / 2];
                put(bits == 8 ? byte : ((i & 1) ? byte & 0x0F : byte >> 4));
            }
        }
    }
}

DecodedBitmap DecodeBitmapFile(TStream& stream, bool withFileHeader) {
    int64_t base = stream.Position();
    uint32_t offBits = 0;
    if (withFileHeader) {
        TStreamFieldReader fileHeader(stream);
        if (fileHeader.U8() != 'B' || fileHeader.U8() != 'M') RaiseInvalid();
        fileHeader.Skip(8);  // file size, reserved
        offBits = fileHeader.U32();
    }
    Header h = ReadInfoHeader(stream);
    bool bottomUp = h.height > 0;
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) RaiseInvalid();
    if (!bottomUp && (h.compression == BI_RLE8 || h.compression == BI_RLE4)) RaiseInvalid();
    Layout layout = ChooseLayout(h);
    int rows = bottomUp ? h.height : -h.height;

    // The pixel ceiling comes before anything is read or allocated.
    if (!FitsBitmapCeiling(h.width, rows, BitsPerPixelOf(layout.format)))
        throw EOutOfMemory(platform_messages::OutOfMemory);

    DecodedBitmap result;
    if (h.bits <= 8) {
        uint32_t count = h.colorsUsed == 0 ? (1u << h.bits) : h.colorsUsed;
        if (count > 256) RaiseInvalid();
        size_t entrySize = h.core ? 3 : 4;
        // A table may hold fewer entries than the header implies (an OS/2
        // version-1 header has no count at all): the pixel offset ends it.
        if (withFileHeader && offBits != 0) {
            const int64_t tableEnd = base + offBits;
            if (tableEnd < stream.Position()) RaiseInvalid();
            count = static_cast<uint32_t>(std::min<int64_t>(count, (tableEnd - stream.Position()) / int64_t(entrySize)));
        }
        std::vector<uint8_t> table(count * entrySize);
        stream.ReadBuffer(table.data(), static_cast<int64_t>(table.size()));
        count = std::min(count, 1u << h.bits);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = table.data() + i * entrySize;
            result.palette.push_back(PALETTEENTRY{e[2], e[1], e[0], 0});
        }
    } else if (!withFileHeader && h.colorsUsed != 0) {
        // A colour table for display on palette devices; not needed here.
        if (h.colorsUsed > 256) RaiseInvalid();
        std::vector<uint8_t> skipped(h.colorsUsed * 4);
        stream.ReadBuffer(skipped.data(), static_cast<int64_t>(skipped.size()));
    }
    if (withFileHeader && offBits != 0) {
        if (offBits < stream.Position() - base) RaiseInvalid();
        stream.SetPosition(base + offBits);
    }

    // The pixel data may be placed past the end of the file.
    const int64_t remaining = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    bool runLength = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    const int64_t packedBytes = runLength ? (h.imageSize != 0 ? int64_t(h.imageSize) : remaining)
                                          : AlignedRowSize(h.width, h.bits) * rows;
    if (packedBytes > remaining) RaiseTruncated();

    result.pixels = gdi::NewSurface(h.width, rows, layout.format);
    gdi::Surface& pixels = *result.pixels;
    for (size_t i = 0; i < result.palette.size(); ++i)
        pixels.colors[i] = RGBQUAD{result.palette[i].peBlue, result.palette[i].peGreen, result.palette[i].peRed, 0};
    if (!result.palette.empty()) pixels.usedColors = result.palette.size();
    if (runLength) {
        RunLengthInput input(stream, packedBytes);
        DecodeRunLength(input, pixels, h.bits);
    } else if (layout.direct) {
        ReadDirectRows(stream, pixels, bottomUp);
    } else {
        ReadBitFieldRows(stream, pixels, h, bottomUp);
    }
    return result;
}

}  // namespace

DecodedBitmap ReadBitmapFile(TStream& stream, bool withFileHeader) {
    DecodedBitmap result;
    WithReaderErrors(bitmap_messages::InvalidBitmap, [&] { result = DecodeBitmapFile(stream, withFileHeader); });
    return result;
}

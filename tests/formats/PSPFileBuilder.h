#pragma once
// Builds Paint Shop Pro files for the tests: no Debian tool writes the
// format, so the files are made here from its definition.
//
// Layout (all numbers little-endian):
//
//   file header, 36 bytes:
//     0  32  "Paint Shop Pro Image File\n\x1a", zero-padded
//     32  2  major version (3 to 6 here)
//     34  2  minor version
//   then blocks, each:
//     block header: "~BK\0", identifier (2), in version 3 only the initial
//       data length (4), the total length of the block's contents (4)
//     contents; from version 4 each chunk begins with its own length (4),
//       which counts the length field; later versions add fields at the ends
//       of chunks, which the builder imitates with ChunkPadding bytes.
//   block 0, picture attributes: [chunk length] width (4), height (4),
//     resolution (double), metric (1: per inch, 2: per centimetre),
//     compression (2: 0 none, 1 run-length, 2 deflate, 3 JPEG), bit depth
//     (2: 1, 4, 8 or 24), plane count (2), colour count (4), greyscale (1),
//     total size (4), active layer (4), layer count (2), graphic contents (4)
//   block 2, colour palette: [chunk length] entry count (4), then per entry
//     blue, green, red and a spare byte
//   block 3, layer start: layer blocks (4), each:
//     version 3: name (256), layer information (115: type first),
//       bitmap count (2), channel count (2)
//     from version 4: a layer information chunk: [chunk length] name length
//       (2), name, layer information (115: type first); then a bitmap
//       information chunk: [chunk length] bitmap count (2), channel count (2)
//     then channel blocks (5), each: [chunk length] packed length (4),
//       unpacked length (4), bitmap type (2: 0 image, 1 transparency mask,
//       2 user mask ...), channel type (2: 0 composite, 1 red, 2 green,
//       3 blue); then the packed bytes.
//   Channel rows: width bytes for 8-bit channels (and each channel of a
//   24-bit picture), (width + 7) div 8 for 1 bit, and for 4 bits
//   (width + 1) div 2 padded to a multiple of four bytes.
//   Run-length packets: a byte n below 128 is followed by n literal bytes;
//   a byte 128 + n by one byte repeated n times.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace psp_file {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void Put32(Bytes& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(v >> shift));
}

struct TChannel {
    uint16_t BitmapType = 0;
    uint16_t ChannelType = 0;
    Bytes Rows;  // unpacked, in whole rows
};

struct TLayer {
    uint8_t Type = 1;  // raster (from version 4; version 3 layers use 0)
    std::vector<TChannel> Channels;
};

struct TRecipe {
    uint16_t Major = 5;
    uint32_t Width = 5, Height = 3;
    uint16_t BitDepth = 24;
    bool Greyscale = false;
    uint16_t Compression = 0;
    double Resolution = 72;
    uint8_t Metric = 1;
    std::vector<uint8_t> PaletteRGB = {};  // red, green, blue per entry; no block when empty
    uint32_t PaletteCount = 0;             // stored entry count; 0 for the entries given
    std::vector<TLayer> Layers = {};
    uint32_t ChunkPadding = 0;
    bool OtherBlockFirst = false;     // a block the reader skips before the palette
    bool EmptyBlockFirst = false;     // a block of no contents before the palette
    bool OtherSubBlockFirst = false;  // a sub-block other than a layer first in the layer start block
    const char* Signature = "Paint Shop Pro Image File\n\x1a";
};

// Bytes of one row of a channel of the given depth.
inline size_t RowStep(uint32_t width, uint16_t bitDepth) {
    if (bitDepth == 1) return (width + 7) / 8;
    if (bitDepth == 4) return ((width + 1) / 2 + 3) / 4 * 4;
    return width;
}

inline Bytes PackRunLength(const Bytes& raw) {
    Bytes out;
    size_t i = 0;
    while (i < raw.size()) {
        size_t run = 1;
        while (i + run < raw.size() && run < 127 && raw[i + run] == raw[i]) ++run;
        if (run >= 3) {
            out.push_back(uint8_t(128 + run));
            out.push_back(raw[i]);
            i += run;
            continue;
        }
        size_t literal = 0;
        while (i + literal < raw.size() && literal < 127 &&
               !(i + literal + 2 < raw.size() && raw[i + literal] == raw[i + literal + 1] &&
                 raw[i + literal] == raw[i + literal + 2]))
            ++literal;
        out.push_back(uint8_t(literal));
        out.insert(out.end(), raw.begin() + long(i), raw.begin() + long(i + literal));
        i += literal;
    }
    return out;
}

inline Bytes PackDeflate(const Bytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), uLong(raw.size()));
    packed.resize(size);
    return packed;
}

class TBuilder {
public:
    explicit TBuilder(const TRecipe& recipe) : s_(recipe) {}

    Bytes Build() {
        Bytes out(32, 0);
        std::memcpy(out.data(), s_.Signature, std::strlen(s_.Signature));
        Put16(out, s_.Major);
        Put16(out, 0);
        Block(out, 0, Chunk(Attributes()));
        if (s_.OtherBlockFirst) Block(out, 16, Bytes(30, 0x55));
        if (s_.EmptyBlockFirst) Block(out, 7, {});
        if (!s_.PaletteRGB.empty()) Block(out, 2, Palette());
        if (!s_.Layers.empty()) {
            Bytes layers;
            if (s_.OtherSubBlockFirst) Block(layers, 9, Bytes(4, 0));
            for (const TLayer& layer : s_.Layers) Block(layers, 4, Layer(layer));
            Block(out, 3, layers);
        }
        return out;
    }

    void Block(Bytes& out, uint16_t identifier, const Bytes& contents) const {
        out.insert(out.end(), {'~', 'B', 'K', 0});
        Put16(out, identifier);
        if (s_.Major == 3) Put32(out, uint32_t(contents.size()));
        Put32(out, uint32_t(contents.size()));
        out.insert(out.end(), contents.begin(), contents.end());
    }

    // From version 4: the length, the fields, and the padding of later versions.
    Bytes Chunk(const Bytes& fields) const {
        if (s_.Major == 3) return fields;
        Bytes out;
        Put32(out, uint32_t(4 + fields.size() + s_.ChunkPadding));
        out.insert(out.end(), fields.begin(), fields.end());
        out.insert(out.end(), s_.ChunkPadding, 0xEE);
        return out;
    }

private:
    Bytes Attributes() const {
        Bytes f;
        Put32(f, s_.Width);
        Put32(f, s_.Height);
        uint64_t resolution;
        std::memcpy(&resolution, &s_.Resolution, 8);
        Put32(f, uint32_t(resolution));
        Put32(f, uint32_t(resolution >> 32));
        f.push_back(s_.Metric);
        Put16(f, s_.Compression);
        Put16(f, s_.BitDepth);
        Put16(f, s_.BitDepth == 24 ? 3 : 1);
        Put32(f, s_.BitDepth == 24 ? 1u << 24 : 1u << s_.BitDepth);
        f.push_back(s_.Greyscale ? 1 : 0);
        Put32(f, uint32_t(RowStep(s_.Width, s_.BitDepth) * s_.Height));
        Put32(f, 0);
        Put16(f, uint16_t(s_.Layers.size()));
        Put32(f, 1);
        return f;
    }

    // From version 4 the chunk length counts the length and the entry
    // count; the entries follow.
    Bytes Palette() const {
        Bytes out;
        if (s_.Major >= 4) Put32(out, 8);
        const uint32_t entries = uint32_t(s_.PaletteRGB.size() / 3);
        Put32(out, s_.PaletteCount ? s_.PaletteCount : entries);
        for (uint32_t i = 0; i < entries; ++i)
            out.insert(out.end(), {s_.PaletteRGB[3 * i + 2], s_.PaletteRGB[3 * i + 1], s_.PaletteRGB[3 * i], 0});
        return out;
    }

    Bytes Layer(const TLayer& layer) const {
        Bytes out;
        Bytes information(115, 0);
        information[0] = layer.Type;
        if (s_.Major == 3) {
            Bytes name(256, 0);
            std::memcpy(name.data(), "Background", 10);
            out.insert(out.end(), name.begin(), name.end());
            out.insert(out.end(), information.begin(), information.end());
            Put16(out, 1);
            Put16(out, uint16_t(layer.Channels.size()));
        } else {
            Bytes fields;
            Put16(fields, 10);
            fields.insert(fields.end(), {'B', 'a', 'c', 'k', 'g', 'r', 'o', 'u', 'n', 'd'});
            fields.insert(fields.end(), information.begin(), information.end());
            const Bytes chunk = Chunk(fields);
            out.insert(out.end(), chunk.begin(), chunk.end());
            Bytes bitmap;
            Put16(bitmap, 1);
            Put16(bitmap, uint16_t(layer.Channels.size()));
            const Bytes bitmapChunk = Chunk(bitmap);
            out.insert(out.end(), bitmapChunk.begin(), bitmapChunk.end());
        }
        for (const TChannel& channel : layer.Channels) Block(out, 5, Channel(channel));
        return out;
    }

    Bytes Channel(const TChannel& channel) const {
        const Bytes packed = s_.Compression == 1   ? PackRunLength(channel.Rows)
                             : s_.Compression == 2 ? PackDeflate(channel.Rows)
                                                   : channel.Rows;
        Bytes fields;
        Put32(fields, uint32_t(packed.size()));
        Put32(fields, uint32_t(channel.Rows.size()));
        Put16(fields, channel.BitmapType);
        Put16(fields, channel.ChannelType);
        Bytes out = Chunk(fields);
        out.insert(out.end(), packed.begin(), packed.end());
        return out;
    }

    const TRecipe& s_;
};

inline Bytes Build(const TRecipe& recipe) { return TBuilder(recipe).Build(); }

}  // namespace psp_file

// ICO files: a directory of images, each a device-independent bitmap of twice
// the icon's height whose colour rows are followed by the AND mask's rows,
// both stored bottom-up.

#include <algorithm>
#include <cstring>

#include "FieldReader.h"
#include "FieldReader.h"
#include "IconHandle.h"
#include "PictureLimits.h"
#include "PictureMessages.h"
#include "StreamBytes.h"

namespace {

// Reads an icon file into a 32-bit colour bitmap with a 1-bit mask, and writes such a pair back as
// a file with one image. IconFileExtent first finds how many bytes of a stream the icon takes;
// ReadIconFile then chooses an image from those bytes and decodes it. Both rely on ReadEntryHeader
// to check an image's header and on LayoutOf to work out its parts, so they agree on where an
// image ends. A mask bit that is set means that the background shows through.
constexpr size_t DirectoryHeaderSize = 6;
constexpr size_t DirectoryEntrySize = 16;
constexpr uint32_t InfoHeaderSize = 40;

[[noreturn]] void Invalid() { throw EInvalidGraphic(picture_messages::InvalidIcon); }
[[noreturn]] void Truncated() { throw EReadError(platform_messages::ReadError); }

// What is needed of one image's bitmap header; offset counts from the start of the file.
struct EntryHeader {
    size_t offset = 0;
    uint32_t headerSize = 0;
    int32_t width = 0, height = 0;  // the icon's, half the stored height
    uint16_t bits = 0;
    uint32_t colorsUsed = 0;
};

bool IsPngImage(const uint8_t* data, size_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

// Needs an offset below size, which both callers check; otherwise the subtraction would wrap.
EntryHeader ReadEntryHeader(const uint8_t* data, size_t size, size_t offset) {
    if (size - offset < InfoHeaderSize) Truncated();
    TFieldReader header(data + offset, size - offset, picture_messages::InvalidIcon);
    EntryHeader entry;
    entry.offset = offset;
    entry.headerSize = header.U32LE();
    entry.width = header.S32LE();
    int32_t storedHeight = header.S32LE();
    uint16_t planes = header.U16LE();
    entry.bits = header.U16LE();
    uint32_t compression = header.U32LE();
    header.Skip(12);
    entry.colorsUsed = header.U32LE();
    // The stored height covers the colour rows and the mask rows: 64 means an icon 32 high.
    entry.height = storedHeight / 2;
    bool knownDepth = entry.bits == 1 || entry.bits == 4 || entry.bits == 8 || entry.bits == 16 ||
                      entry.bits == 24 || entry.bits == 32;
    // A header longer than 40 bytes is accepted, because the palette is looked for behind
    // headerSize and not at a fixed place.
    if (entry.headerSize < InfoHeaderSize || planes != 1 || !knownDepth || compression != BI_RGB) Invalid();
    // A palette may not hold more colours than the pixels can name, such as 16 at 4 bits.
    if (entry.bits <= 8 && entry.colorsUsed > (1u << entry.bits)) Invalid();
    // Comes before any row or image size is worked out, as LayoutOf counts on bounded dimensions.
    // The depth is 32 because each image is expanded to that, whatever it is stored in.
    RequireBitmapFits(entry.width, entry.height, 32, picture_messages::InvalidIcon);
    return entry;
}

// Picks the entry to show; PNG-compressed images are not read by this class.
EntryHeader ChooseEntry(const uint8_t* data, size_t size) {
    TFieldReader directory(data, size, picture_messages::InvalidIcon);
    if (size < DirectoryHeaderSize) Truncated();
    uint16_t reserved = directory.U16LE();
    uint16_t type = directory.U16LE();
    uint16_t count = directory.U16LE();
    // Type 1 is an icon and type 2 a cursor; both have the same directory layout.
    if (reserved != 0 || (type != 1 && type != 2) || count == 0) Invalid();
    size_t directoryEnd = DirectoryHeaderSize + DirectoryEntrySize * count;
    if (size < directoryEnd) Truncated();

    bool found = false;
    EntryHeader best;
    for (uint16_t i = 0; i < count; ++i) {
        // An entry's last field, 12 bytes in, is its image's offset: for the second entry 6 + 16 +
        // 12 = 34.
        directory.Seek(DirectoryHeaderSize + DirectoryEntrySize * i + 12);
        uint32_t offset = directory.U32LE();
        // One entry that points into the directory or past the end refuses the whole file, even if
        // another image is sound.
        if (offset < directoryEnd || offset >= size) Invalid();
        if (IsPngImage(data + offset, size - offset)) continue;
        EntryHeader entry = ReadEntryHeader(data, size, offset);
        int64_t area = int64_t(entry.width) * entry.height;
        int64_t bestArea = int64_t(best.width) * best.height;
        // The largest area wins, then the greater depth; on a full tie the earlier entry stays. Of
        // 32x32 at 8 bits, 16x16 at 32 and 32x32 at 32, the last is chosen.
        if (!found || area > bestArea || (area == bestArea && entry.bits > best.bits)) best = entry;
        found = true;
    }
    // Reached when the directory lists nothing but PNG images.
    if (!found) Invalid();
    return best;
}

uint32_t Opaque(uint32_t red, uint32_t green, uint32_t blue) { return 0xFF000000u | (red << 16) | (green << 8) | blue; }

uint32_t ColorOfIndex(const uint8_t* palette, uint32_t colors, uint32_t index) {
    // A pixel may name a colour beyond a shortened palette; it becomes opaque black instead of
    // being read from the bytes behind the table.
    if (index >= colors) return 0xFF000000u;
    const uint8_t* entry = palette + 4 * index;
    // The table stores blue, green, red and an unused byte.
    return Opaque(entry[2], entry[1], entry[0]);
}

// One stored row into 0xAARRGGBB values.
void ExpandRow(const uint8_t* row, const EntryHeader& entry, const uint8_t* palette, uint32_t colors,
               uint32_t* out) {
    for (int32_t x = 0; x < entry.width; ++x) {
        switch (entry.bits) {
            // The leftmost pixel is the highest bit: pixel 9 is bit 6 of byte 1.
            case 1: out[x] = ColorOfIndex(palette, colors, (row[x >> 3] >> (7 - (x & 7))) & 1); break;
            // Even pixels are in the high half of the byte, odd ones in the low half.
            case 4: out[x] = ColorOfIndex(palette, colors, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F); break;
            case 8: out[x] = ColorOfIndex(palette, colors, row[x]); break;
            case 16: {
                uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
                uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // Repeating the top bits below stretches 5 bits over the full range: 31 becomes
                // 255 and 16 becomes 132, where a bare shift would stop at 248.
                out[x] = Opaque((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
                break;
            }
            case 24: out[x] = Opaque(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
            default:
                // The only depth that brings its own alpha; it is kept as stored, even if it is
                // zero, for ReadIconFile to judge.
                out[x] = (uint32_t(row[4 * x + 3]) << 24) | (uint32_t(row[4 * x + 2]) << 16) |
                         (uint32_t(row[4 * x + 1]) << 8) | row[4 * x];
        }
    }
}

}  // namespace

void HICON__::Allocate(int width, int height) {
    color.SetPixelFormat(TPixelFormat::pf32bit);
    color.SetSize(width, height);
    mask.SetPixelFormat(TPixelFormat::pf1bit);
    // Entry 0 stays black from the zeroed structure and entry 1 is set to white, so a set mask bit
    // shows as white.
    LOGPALETTE blackAndWhite{};
    blackAndWhite.palVersion = 0x300;
    blackAndWhite.palNumEntries = 2;
    blackAndWhite.palPalEntry[1] = PALETTEENTRY{255, 255, 255, 0};
    mask.SetPalette(CreatePalette(&blackAndWhite));
    mask.SetSize(width, height);
}

// The caller owns the result. The alpha flag has to go along, since the pixels alone do not tell
// how they are to be drawn.
std::unique_ptr<HICON__> HICON__::Copy() const {
    auto copy = std::make_unique<HICON__>();
    copy->color.Assign(&color);
    copy->mask.Assign(&mask);
    copy->hasAlpha = hasAlpha;
    return copy;
}

namespace {

// Where the parts of one image lie, from its header.
struct ImageLayout {
    uint32_t colors = 0;
    size_t rowBytes = 0, maskRowBytes = 0;
    // From the image's offset to the end of its mask.
    uint64_t bytes = 0;
};

// A 32x32 image at 4 bits without a colour count has 16 colours, and takes 40 + 64 + (16 + 4) * 32
// = 744 bytes.
ImageLayout LayoutOf(const EntryHeader& entry) {
    ImageLayout layout;
    // Deeper images may carry a colour table too, which their pixels ignore.
    layout.colors = entry.colorsUsed != 0 || entry.bits > 8 ? entry.colorsUsed : 1u << entry.bits;
    layout.rowBytes = static_cast<size_t>(AlignedRowSize(entry.width, entry.bits));
    layout.maskRowBytes = static_cast<size_t>(AlignedRowSize(entry.width, 1));
    // The sizes are bounded by the bitmap ceiling, so this sum cannot overflow.
    layout.bytes = uint64_t(entry.headerSize) + uint64_t(4) * layout.colors +
                   uint64_t(layout.rowBytes + layout.maskRowBytes) * uint64_t(entry.height);
    return layout;
}

}  // namespace

size_t IconFileExtent(TStreamBytes& file) {
    const uint64_t streamBytes = file.StreamSize();
    if (!file.Reach(0, DirectoryHeaderSize)) return file.Size();
    const uint16_t reserved = LoadU16LE(file.Data()), type = LoadU16LE(file.Data() + 2),
                   count = LoadU16LE(file.Data() + 4);
    // The reader refuses this directory from the bytes it has.
    if (reserved != 0 || (type != 1 && type != 2) || count == 0) return DirectoryHeaderSize;
    const size_t directoryEnd = DirectoryHeaderSize + DirectoryEntrySize * count;
    if (!file.Reach(0, directoryEnd)) return file.Size();
    // Each image as far as its header says; a PNG image, which has none that
    // this class reads, as far as its directory entry says. The first entry
    // that the reader refuses ends the walk.
    uint64_t extent = directoryEnd;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* fields = file.Data() + DirectoryHeaderSize + DirectoryEntrySize * i;
        // Both values are taken out before Reach is called, and Data() is asked again after it, so
        // nothing depends on the bytes staying where they are.
        const uint64_t bytes = LoadU32LE(fields + 8), offset = LoadU32LE(fields + 12);
        if (offset < directoryEnd || offset >= streamBytes) break;
        // Asks for less than a header near the end of the stream; ReadEntryHeader then reports the
        // image as truncated.
        if (!file.Reach(offset, size_t(std::min<uint64_t>(InfoHeaderSize, streamBytes - offset)))) break;
        const uint64_t end = IsPngImage(file.Data() + offset, file.Size() - offset)
                                 ? offset + bytes
                                 : offset + LayoutOf(ReadEntryHeader(file.Data(), file.Size(), offset)).bytes;
        // Images need not lie in directory order, so the furthest end counts; one that claims more
        // than the stream has is cut to the stream's end.
        extent = std::max(extent, std::min(end, streamBytes));
    }
    if (extent > uint64_t(MaxBitmapBytes)) Invalid();
    // The directory and its first entry make extent at least 22, so taking one off cannot wrap.
    file.Reach(size_t(extent) - 1);
    return file.Size();
}

std::unique_ptr<HICON__> ReadIconFile(const uint8_t* data, size_t size) {
    EntryHeader entry = ChooseEntry(data, size);
    const ImageLayout layout = LayoutOf(entry);
    const uint32_t colors = layout.colors;
    const size_t rowBytes = layout.rowBytes, maskRowBytes = layout.maskRowBytes;
    const size_t height = static_cast<size_t>(entry.height);
    // Must come before the pointers below are formed, as the loops read through them without
    // further checks.
    if (entry.headerSize > size - entry.offset || layout.bytes > size - entry.offset) Truncated();
    const uint8_t* palette = data + entry.offset + entry.headerSize;
    const uint8_t* colorRows = palette + size_t(4) * colors;
    const uint8_t* maskRows = colorRows + rowBytes * height;

    auto icon = std::make_unique<HICON__>();
    icon->Allocate(entry.width, entry.height);
    bool anyAlpha = false;
    for (size_t y = 0; y < height; ++y) {
        // The first stored row is the bottom one, so row y goes to line height - 1 - y, for the
        // colours and the mask alike.
        auto* out = static_cast<uint32_t*>(icon->color.ScanLine(static_cast<int>(height - 1 - y)));
        ExpandRow(colorRows + rowBytes * y, entry, palette, colors, out);
        if (entry.bits == 32)
            for (int32_t x = 0; x < entry.width && !anyAlpha; ++x) anyAlpha = (out[x] >> 24) != 0;
        std::memcpy(icon->mask.ScanLine(static_cast<int>(height - 1 - y)), maskRows + maskRowBytes * y,
                    maskRowBytes);
    }
    // A 32-bit image whose alpha is zero throughout is an old-style one that
    // relies on its mask alone.
    icon->hasAlpha = anyAlpha;
    // A second pass, because whether the alpha counts is known only once all rows have been seen.
    if (entry.bits == 32) {
        for (size_t y = 0; y < height; ++y) {
            auto* row = static_cast<uint32_t*>(icon->color.ScanLine(static_cast<int>(y)));
            auto* maskRow = static_cast<uint8_t*>(icon->mask.ScanLine(static_cast<int>(y)));
            for (int32_t x = 0; x < entry.width; ++x) {
                // Without alpha the pixels are made opaque. With it, each fully transparent pixel
                // also gets its mask bit, so that drawing by the mask alone hides it too.
                if (!anyAlpha) row[x] |= 0xFF000000u;
                else if ((row[x] >> 24) == 0) maskRow[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        }
    }
    return icon;
}

namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Low half first, which makes the value little-endian: 0x12345678 is written as 78 56 34 12.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

}  // namespace

// Writes one image of 32 bits, whatever depth the icon was once read from.
std::vector<uint8_t> WriteIconFile(const HICON__& icon) {
    int width = icon.Width(), height = icon.Height();
    // Four bytes a pixel always end on a 4-byte boundary, so colour rows need no padding, unlike
    // the mask's.
    size_t rowBytes = size_t(4) * width;
    size_t maskRowBytes = static_cast<size_t>(AlignedRowSize(width, 1));
    // For 32x32 this is 40 + (128 + 4) * 32 = 4264.
    uint32_t imageSize = static_cast<uint32_t>(InfoHeaderSize + (rowBytes + maskRowBytes) * height);
    std::vector<uint8_t> out;
    out.reserve(DirectoryHeaderSize + DirectoryEntrySize + imageSize);
    PutU16(out, 0);
    PutU16(out, 1);
    PutU16(out, 1);
    // The directory has one byte for each dimension, where 0 stands for 256; the bitmap header
    // below carries the real size.
    out.push_back(uint8_t(width >= 256 ? 0 : width));
    out.push_back(uint8_t(height >= 256 ? 0 : height));
    out.push_back(0);
    out.push_back(0);
    PutU16(out, 1);
    PutU16(out, 32);
    PutU32(out, imageSize);
    PutU32(out, DirectoryHeaderSize + DirectoryEntrySize);
    PutU32(out, InfoHeaderSize);
    PutU32(out, static_cast<uint32_t>(width));
    // Doubled, as the reader halves it again, to count the mask's rows in.
    PutU32(out, static_cast<uint32_t>(2 * height));
    PutU16(out, 1);
    PutU16(out, 32);
    for (int i = 0; i < 6; ++i) PutU32(out, 0);
    // An image without alpha of its own gets it from its mask, so that a
    // reader which blends by alpha shows the same transparency.
    for (int y = height - 1; y >= 0; --y) {
        auto* row = static_cast<const uint8_t*>(icon.color.ScanLine(y));
        auto* maskRow = static_cast<const uint8_t*>(icon.mask.ScanLine(y));
        // An index rather than a pointer, so it holds even if the insertion moves the vector's
        // storage.
        size_t start = out.size();
        out.insert(out.end(), row, row + rowBytes);
        if (!icon.hasAlpha)
            for (int x = 0; x < width; ++x)
                out[start + 4 * x + 3] = (maskRow[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
    }
    // The mask follows only after the last colour row, bottom row first as well.
    for (int y = height - 1; y >= 0; --y) {
        auto* row = static_cast<const uint8_t*>(icon.mask.ScanLine(y));
        out.insert(out.end(), row, row + maskRowBytes);
    }
    return out;
}

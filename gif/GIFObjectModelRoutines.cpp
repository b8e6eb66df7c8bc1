// The unit's shared routines: GDI checks, the cube palette, exact reads and
// the text carried in data sub-blocks.

#include <algorithm>
#include <cstring>

#include "GIFPicture.h"

// Turns failed GDI calls and cut-off data into exceptions, and moves text to and from
// length-prefixed sub-blocks. Reading is strict inside a block, where ReadExact raises, but
// lenient between blocks, where TryReadByte only reports the end. The writer and reader agree on a
// zero size byte as the terminator.
void RaiseLastGDIError() {
    // Read first, before another system call can overwrite the code.
    DWORD error = GetLastError();
    std::string text = error != 0 ? SysErrorMessage(error) : std::string();
    if (text.size() > 256) text.resize(256);
    throw EOutOfResources(text.empty() ? platform_messages::OutOfResources : text);
}

HPALETTE CreateCubePalette() {
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = 216;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.palPalEntry[36 * r + 6 * g + b] =
                    PALETTEENTRY{BYTE(51 * r), BYTE(51 * g), BYTE(51 * b), 0};
    return CheckGDIHandle(CreatePalette(&palette));
}

void ReadExact(TStream& stream, void* buffer, int64_t count) {
    if (count > 0 && stream.Read(buffer, count) != count) RaiseGIFError(gif_messages::PrematureEndOfData);
}

bool TryReadByte(TStream& stream, uint8_t& value) { return stream.Read(&value, 1) == 1; }

// End of stream also gives 0; use TryReadByte where that differs from a stored zero.
uint8_t ReadByte(TStream& stream) {
    uint8_t value = 0;
    if (!TryReadByte(stream, value)) value = 0;
    return value;
}

void WriteByte(TStream& stream, uint8_t value) { stream.Write(&value, 1); }

void WriteSubBlockStrings(TStream& stream, const TStrings& lines) {
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = lines.Get(i);
        size_t done = 0;
        // A 600-byte line becomes blocks of 255, 255 and 90. An empty line writes nothing, since
        // its zero size would end the list early.
        while (done < line.size()) {
            uint8_t size = uint8_t(std::min<size_t>(255, line.size() - done));
            WriteByte(stream, size);
            stream.WriteBuffer(line.data() + done, size);
            done += size;
        }
    }
    WriteByte(stream, 0);
}

// Hands each data sub-block, cut at its first zero byte, to `addLine`.
template <class AddLine>
static void ReadEachSubBlockString(TStream& stream, AddLine addLine) {
    uint8_t size = 0;
    if (!TryReadByte(stream, size)) return;
    char buffer[255];
    while (size != 0) {
        ReadExact(stream, buffer, size);
        addLine(buffer, strnlen(buffer, size));
        if (!TryReadByte(stream, size)) return;
    }
}

void ReadSubBlockStrings(TStream& stream, TStrings& lines) {
    lines.Clear();
    ReadEachSubBlockString(stream, [&](const char* text, size_t length) { lines.Add(std::string(text, length)); });
}

void ReadSubBlockLines(TStream& stream, std::string& lines) {
    ReadEachSubBlockString(stream, [&](const char* text, size_t length) {
        lines.append(text, length);
        lines.push_back('\0');
    });
}

void SkipSubBlocks(TStream& stream) {
    uint8_t size = 0;
    while (TryReadByte(stream, size) && size != 0) stream.Seek(size, TSeekOrigin::soCurrent);
}

// Smallest width whose range holds count, at least 1: 5 colours need 3 bits, since 4 < 5 <= 8.
int ColorBits(int count) {
    if (count <= 0) return 0;
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
}

TPixelFormat GetBitmapPixelFormat(const TBitmap& bitmap) { return bitmap.PixelFormat(); }

void SetBitmapPixelFormat(TBitmap& bitmap, TPixelFormat format) { bitmap.SetPixelFormat(format); }


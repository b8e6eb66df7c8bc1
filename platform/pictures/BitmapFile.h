#pragma once
// Windows BMP files and packed device-independent bitmaps (the same without
// the 14-byte file header), read straight into bitmap rows.

#include <memory>
#include <vector>

#include "Classes.h"
#include "gdi/GdiObjects.h"

struct DecodedBitmap {
    std::shared_ptr<gdi::Surface> pixels;
    std::vector<PALETTEENTRY> palette;  // the file's colour table, for indexed pixels
};

// Reads from the stream's position. A damaged file raises EInvalidGraphic, a
// truncated one EReadError, a size beyond the pixel ceiling EOutOfMemory
// before anything is allocated.
DecodedBitmap ReadBitmapFile(TStream& stream, bool withFileHeader);

// Writes bottom-up rows with a 40-byte information header; 5-6-5 pixels
// carry their bit fields.
void WriteBitmapFile(TStream& stream, const gdi::Surface& pixels, bool withFileHeader);

#pragma once
// The bytes of one JPEG file, read from a stream only as far as its own
// markers say.

#include <cstdint>

#include "ZeroedMemory.h"

class TStream;

// Reads from the stream's position up to and including the end-of-image
// marker: marker segments by their lengths, entropy-coded data up to the next
// marker. Reading stops early, leaving the rest to the decoder's errors, at
// the first two bytes when they are no start-of-image marker, at a segment
// shorter than its length field, and where a file spends more than any
// picture needs: 16 MB of segments and stray bytes (1 MB of strays in a row)
// and 8 bytes of entropy-coded data per sample of the frame, all within the
// bitmap ceiling. The stream is left just after the bytes returned.
TZeroedBytes ReadJpegFile(TStream& stream);

#pragma once
// The image data of one GIF frame: the LZW minimum code size byte, the data
// sub-blocks of the code stream and their terminator. This is all the frame
// hands to the decoder and the encoders, and all it gets back.

#include <cstdint>
#include <functional>
#include <string>

#include "Classes.h"

// The encoder that writes a frame's image data (the picture's CompressionKind).
enum class TGIFCompressionKind : uint8_t { gckLZW = 0, gckRunLength = 1 };

// Receives a non-fatal problem of the data, (severity, message); the frame
// relays it with itself as the sender. Every warning here has severity 1.
using TGIFImageDataWarning = std::function<void(int severity, const std::string& message)>;

// Decodes one frame's image data from the stream, which stands at the minimum
// code size byte, into `pixels`: width x height bytes, rows top to bottom,
// already allocated by the frame (null when either side is 0), whatever they
// hold before.
// - Pixels the data does not reach are set to `fillIndex` (the transparent
//   index of a transparent frame, else 0); the others are written once.
// - `interlaced` is the frame's interlace flag: the rows arrive in the four
//   passes of GIF interlacing.
// - `colorCount` is the number of colours of the frame's active colour map:
//   a decoded index at or above it (other than `fillIndex`) is stored as 0 with
//   the warning "Invalid color index", so later lookups stay inside the map;
//   0 (no colour map) keeps every index as decoded.
// - The stream is left after the frame's block terminator (or at its end).
// Damaged data is read as far as it goes and reported through `relayWarning`;
// every minimum code size below 12 decodes (1 and 9 to 11 are written by some
// encoders), one of 12 or more raises GIFException "Invalid GIF data".
void ReadImageData(TStream& stream, uint8_t* pixels, int width, int height, bool interlaced,
                   uint8_t fillIndex, int colorCount, const TGIFImageDataWarning& relayWarning);

// Encodes width x height pixels (rows top to bottom; null or a zero side
// writes an empty code stream) as image data at the stream's position: the
// minimum code size, the sub-blocks and the terminator.
// The frame chooses the colour count and bits: with a non-empty local colour
// map its ColorCount and IndexBits, otherwise the picture's ImageBitsPerPixel
// and 2^bits. Bits below 2 are written as 2. `interlaced` writes the rows in
// the four interlace passes. A pixel at or above `colorCount` raises
// GIFException "Color not in color table" (the sub-blocks written so far stay
// in the stream, without a terminator).
void WriteImageData(TStream& stream, const uint8_t* pixels, int width, int height, bool interlaced,
                    int colorCount, int bitsPerPixel, TGIFCompressionKind compression);

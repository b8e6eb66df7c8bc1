#pragma once
// The body of a picture fuzz target: the bytes are loaded as a picture of
// one class, every error is an ordinary exception of the platform's family,
// and a loaded picture is drawn, so that what the reader made is also read.

#include <cstddef>
#include <cstdint>

#include "Graphics.h"

// Pictures whose bitmap would pass this many pixels are skipped by the
// targets that can tell the size from the header, so that a run spends its
// time on the decoder rather than on clearing memory; the size ceilings
// themselves are covered by the unit tests.
inline constexpr uint64_t LargestFuzzedPixels = uint64_t(1) << 22;

template <typename Picture>
int FuzzPicture(const uint8_t* data, size_t size) {
    TMemoryStream stream;
    if (size > 0) stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    Picture picture;
    try {
        picture.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(16, 16);
    target.Canvas().StretchDraw(Rect(0, 0, 16, 16), &picture);
    return 0;
}

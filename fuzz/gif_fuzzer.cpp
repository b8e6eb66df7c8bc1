// Loads a GIF picture from the fuzzer's bytes, reads every pixel through its
// colour map, renders every frame and the composed picture, optimises a copy
// (which must leave the picture's own pixels as they were), and writes the
// picture back.

#include <cstdint>
#include <utility>

#include "GIFPicture.h"

namespace {

uint64_t PixelSum(const TGIFPicture& picture) {
    uint64_t sum = 0;
    for (int i = 0; i < picture.Frames().ItemCount(); ++i) {
        const TGIFSubImage& frame = *picture.Frame(i);
        for (int p = 0; p < frame.PixelCount(); ++p) sum = sum * 31 + frame.Pixels()[p];
    }
    return sum;
}

void OptimizeACopy(const TGIFPicture& picture) {
    const uint64_t before = PixelSum(picture);
    try {
        TGIFPicture copy;
        copy.Assign(&picture);
        copy.OptimizeFrames(foCropBorders | foMergeFrames | foTidyUp | foSortColorMaps | foReducePalette,
                            TReductionKind::rkNone, TDitherKind::dkNearest, 8);
        TMemoryStream out;
        copy.SaveToStream(out);
    } catch (const Exception&) {
    }
    if (PixelSum(picture) != before) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream;
    if (size > 0) stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    TGIFPicture picture;
    // A budget of 16 MB of frame pixels instead of the ceiling: a few header
    // bytes can ask for a quarter of a billion pixels, which is refused the
    // same way, and the fuzzer stays fast.
    picture.ReservePixelBytes(MaxBitmapBytes - (int64_t(16) << 20));
    try {
        picture.LoadFromStream(stream);
    } catch (const Exception&) {
        // A damaged file may still leave the frames read before the fault.
    }
    unsigned sum = 0;
    for (int i = 0; i < picture.Frames().ItemCount(); ++i) {
        TGIFSubImage& frame = *picture.Frame(i);
        const auto colors = frame.ActiveColorMap().PaddedTriples();
        for (int p = 0; p < frame.PixelCount(); ++p) sum += colors[std::as_const(frame).Pixels()[p]].Red;
        try {
            // A frame may lie off the logical screen; only its part on the
            // screen is rendered.
            if (TBitmap* rendered = frame.EnsureBitmap())
                if (frame.Left() + rendered->Width() > picture.Width() ||
                    frame.Top() + rendered->Height() > picture.Height())
                    __builtin_trap();
        } catch (const Exception&) {
        }
    }
    // The composed picture has the screen's size, up to the bitmap ceiling;
    // it is fuzzed on screens of a few million pixels.
    if (int64_t(picture.Width()) * picture.Height() <= (int64_t(4) << 20)) {
        try {
            picture.ComposedBitmap();
        } catch (const Exception&) {
        }
    }
    // A copy shares the frames' pixels; optimising it rewrites them.
    if (picture.PixelBytes() <= (int64_t(1) << 20)) OptimizeACopy(picture);
    // Writing is fuzzed on pictures of moderate size, which encode quickly.
    if (picture.PixelBytes() > MaxBitmapBytes - (int64_t(15) << 20)) return 0;
    try {
        TMemoryStream out;
        picture.SaveToStream(out);
    } catch (const Exception&) {
    }
    return int(sum & 0);
}

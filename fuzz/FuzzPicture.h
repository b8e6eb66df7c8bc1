#pragma once
// The body of a picture fuzz target: the bytes are loaded as a picture of
// one class, every error is an ordinary exception of the platform's family,
// and a loaded picture is drawn, so that what the reader made is also read.
// A target of one class is one line:
//
//   FUZZ_PICTURE_TARGET(TAutodeskGraphic)

#include <cstddef>
#include <concepts>
#include <cstdint>

#include "Graphics.h"

// Pictures whose bitmap would pass this many pixels are skipped, so that a
// run spends its time on the decoder rather than on clearing memory; the
// size ceilings themselves are covered by the unit tests.
inline constexpr uint64_t LargestFuzzedPixels = uint64_t(1) << 22;

// A reader of the family tells its picture's size from its own header
// reading: ReadHeader and Properties.
template <typename Picture>
concept ReadsHeader = requires(Picture& picture, TStream& stream) {
    { picture.ReadHeader(stream, 0u) } -> std::same_as<bool>;
    picture.Properties().Width;
    picture.Properties().Height;
};

// True when this reader's header claims more pixels than are fuzzed.
template <ReadsHeader Reader>
bool HeaderTooLargeToFuzz(Reader& picture, TStream& stream) {
    try {
        const bool read = picture.ReadHeader(stream, 0);
        return read && uint64_t(picture.Properties().Width) * picture.Properties().Height > LargestFuzzedPixels;
    } catch (const Exception&) {
        return false;  // the load meets the same refusal
    }
}

// True when the picture's own header claims more pixels than are fuzzed.
template <typename Picture>
bool TooLargeToFuzz(TStream& stream) {
    if constexpr (ReadsHeader<Picture>) {
        Picture picture;
        return HeaderTooLargeToFuzz(picture, stream);
    } else {
        (void)stream;
        return false;
    }
}

template <typename Picture>
int FuzzPicture(const uint8_t* data, size_t size) {
    TMemoryStream stream;
    if (size > 0) stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    if (TooLargeToFuzz<Picture>(stream)) return 0;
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

#define FUZZ_PICTURE_TARGET(Picture)                                            \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        return FuzzPicture<Picture>(data, size);                                \
    }

// Row converters of the red-green-blue family (either order on either side)
// and of grey rows with a 16-bit side.

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "ColorManagerSamples.h"

using namespace color_samples;

namespace {

// One row of the red-green-blue family, with its channel pointers resolved.
struct ColorRowJob {
    // Each pointer stands at its channel's first sample, and all channels share one stride. That
    // lets the same loops serve interleaved rows and separate planes, in either channel order.
    const uint8_t* red;
    const uint8_t* green;
    const uint8_t* blue;
    const uint8_t* alpha;  // null when alpha is not copied
    // In bytes, not samples: 3 for interleaved 8-bit colour, 8 for interleaved 16-bit colour with
    // alpha.
    size_t sourceStride;
    TargetLayout out;
    uint32_t count;
    // 0xFF selects every pixel; the whole-row shortcuts run only with that value.
    uint8_t mask;
};

// Every pixel of an 8-bit row whose pixels are `Stride` bytes on both sides,
// with the strides known to the compiler: the common rows of pictures.
template <size_t Stride, class Color, class Alpha>
void CopyWholeRow8(const ColorRowJob& job, Color color, Alpha alpha) {
    uint8_t* const row = job.out.row;
    const size_t r = job.out.red, g = job.out.green, b = job.out.blue;
    for (size_t i = 0; i < job.count; ++i) {
        // One offset serves both sides, which is why callers must first check that the source and
        // target strides are equal.
        const size_t s = i * Stride;
        uint8_t* pixel = row + s;
        // All three samples are taken before the first store, so a store cannot change a sample of
        // this pixel that is still to be read.
        const uint8_t red = color(job.red[s]), green = color(job.green[s]), blue = color(job.blue[s]);
        pixel[r] = red;
        pixel[g] = green;
        pixel[b] = blue;
        if constexpr (Stride == 4) pixel[3] = alpha(job.alpha[s]);
    }
}

template <bool SourceWide, bool TargetWide, class Color, class Alpha>
void CopyColorRow(const ColorRowJob& job, Color color, Alpha alpha) {
    if constexpr (!SourceWide && !TargetWide) {
        if (job.mask == 0xFF && job.sourceStride == job.out.stride) {
            if (job.out.stride == 3 && !job.alpha) return CopyWholeRow8<3>(job, color, alpha);
            if (job.out.stride == 4 && job.alpha) return CopyWholeRow8<4>(job, color, alpha);
        }
    }
    uint8_t* const row = job.out.row;
    const size_t targetStride = job.out.stride, r = job.out.red, g = job.out.green, b = job.out.blue;
    const size_t a = 3 * (TargetWide ? 2 : 1);
    ForEachSelected(job.count, job.mask, [&](uint32_t i, uint32_t k) {
        const size_t s = static_cast<size_t>(k) * job.sourceStride;
        uint8_t* pixel = row + static_cast<size_t>(i) * targetStride;
        PutSample<TargetWide>(pixel + r, color(GetSample<SourceWide>(job.red + s)));
        PutSample<TargetWide>(pixel + g, color(GetSample<SourceWide>(job.green + s)));
        PutSample<TargetWide>(pixel + b, color(GetSample<SourceWide>(job.blue + s)));
        if (job.alpha) PutSample<TargetWide>(pixel + a, alpha(GetSample<SourceWide>(job.alpha + s)));
    });
}

#ifdef __SSE2__
// Whole blocks of 16 pixels (48 bytes) of an RGB to BGR shuffle, from the
// second pixel on: each output byte is the input byte two ahead, the same
// one or two behind, so three shifted loads under fixed masks give 16 bytes
// at a time. Answers the bytes done (a multiple of 3); `in` and `out` must
// not overlap.
size_t SwapRedBlueBlocks(const uint8_t* in, uint8_t* out, size_t bytes) {
    struct Masks {
        alignas(16) uint8_t ahead[48], same[48], behind[48];
    };
    static constexpr Masks masks = [] {
        Masks m{};
        for (int i = 0; i < 48; ++i) {
            m.ahead[i] = i % 3 == 0 ? 0xFF : 0;
            m.same[i] = i % 3 == 1 ? 0xFF : 0;
            m.behind[i] = i % 3 == 2 ? 0xFF : 0;
        }
        return m;
    }();
    __m128i ahead[3], same[3], behind[3];
    for (int v = 0; v < 3; ++v) {
        ahead[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks.ahead + 16 * v));
        same[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks.same + 16 * v));
        behind[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks.behind + 16 * v));
    }
    auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    // The first pixel is left to the caller, so that no load reads before
    // the row; the last block's load two ahead must end inside it.
    size_t done = 3;
    for (; done + 48 + 2 <= bytes; done += 48)
        for (int v = 0; v < 3; ++v) {
            const uint8_t* at = in + done + 16 * v;
            const __m128i swapped = _mm_or_si128(_mm_or_si128(_mm_and_si128(load(at + 2), ahead[v]),
                                                              _mm_and_si128(load(at), same[v])),
                                                 _mm_and_si128(load(at - 2), behind[v]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done + 16 * v), swapped);
        }
    return done;
}
#endif

// Interleaved 8-bit red, green, blue to blue, green, red for every pixel,
// the rows of most photographs.
bool CopyInterleavedRGBToBGR(const ColorRowJob& job) {
    const TargetLayout& out = job.out;
    if (job.mask != 0xFF || job.alpha || job.sourceStride != 3 || out.stride != 3 || out.red != 2 ||
        out.blue != 0 || job.green != job.red + 1 || job.blue != job.red + 2)
        return false;
    const uint8_t* in = job.red;
    uint8_t* row = out.row;
    const size_t bytes = size_t(job.count) * 3;
    auto swapPixels = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; i += 3) {
            const uint8_t red = in[i], green = in[i + 1], blue = in[i + 2];
            row[i] = blue;
            row[i + 1] = green;
            row[i + 2] = red;
        }
    };
#ifdef __SSE2__
    if (in + bytes <= row || row + bytes <= in) {
        swapPixels(0, 3);
        swapPixels(SwapRedBlueBlocks(in, row, bytes), bytes);
        return true;
    }
#endif
    swapPixels(0, bytes);
    return true;
}

// Picks the sample functions for the depth pair, gamma and byte order once.
void RunColorRow(const ColorRowJob& job, bool sourceWide, bool targetWide, bool gamma, bool swap,
                 const uint8_t* lut) {
    if (!sourceWide && !targetWide && !gamma && CopyInterleavedRGBToBGR(job)) return;
    if (!sourceWide && !targetWide) {
        if (gamma) CopyColorRow<false, false>(job, SampleGamma8{lut}, SampleKeep8{});
        else CopyColorRow<false, false>(job, SampleKeep8{}, SampleKeep8{});
    } else if (!sourceWide) {
        if (gamma) CopyColorRow<false, true>(job, WidenTo16<SampleGamma8>{{lut}}, WidenTo16<SampleKeep8>{});
        else CopyColorRow<false, true>(job, WidenTo16<SampleKeep8>{}, WidenTo16<SampleKeep8>{});
    } else if (!targetWide) {
        // Alpha is narrowed but never gamma-corrected.
        if (swap && gamma) CopyColorRow<true, false>(job, SampleSwapScaleGamma16{lut}, SampleSwapScale16{});
        else if (swap) CopyColorRow<true, false>(job, SampleSwapScale16{}, SampleSwapScale16{});
        else if (gamma) CopyColorRow<true, false>(job, SampleScaleGamma16{lut}, SampleScale16{});
        else CopyColorRow<true, false>(job, SampleScale16{}, SampleScale16{});
    } else {
        if (swap) CopyColorRow<true, true>(job, SampleSwap16{}, SampleSwap16{});
        else CopyColorRow<true, true>(job, SampleKeep16{}, SampleKeep16{});
    }
}

template <bool SourceWide, bool TargetWide, class Sample>
void CopyGrayRow(const uint8_t* source, size_t sourceStride, uint8_t* target, uint32_t count, uint8_t mask,
                 Sample sample) {
    const size_t targetStride = TargetWide ? 2 : 1;
    ForEachSelected(count, mask, [&](uint32_t i, uint32_t k) {
        PutSample<TargetWide>(target + i * targetStride,
                              sample(GetSample<SourceWide>(source + static_cast<size_t>(k) * sourceStride)));
    });
}

}  // namespace

void TColorManager::ConvertRGBFamily(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                     uint8_t mask, bool sourceIsBGR, bool targetIsBGR) {
    if (!ColorDepthsHandled(sourceSampleBits_, targetSampleBits_)) return;
    const bool sourceWide = sourceSampleBits_ == 16, targetWide = targetSampleBits_ == 16;
    const size_t sampleBytes = sourceWide ? 2 : 1;
    const ChannelSource in = MakeChannelSource(source, sampleBytes, sourceHasAlpha_ ? 4 : 3);
    const uint8_t* alpha = nullptr;
    if (sourceHasAlpha_ && targetHasAlpha_)
        alpha = source.size() >= 2 ? static_cast<const uint8_t*>(source[3]) : in.first + 3 * sampleBytes;
    const ColorRowJob job{sourceIsBGR ? in.third : in.first,
                          in.second,
                          sourceIsBGR ? in.first : in.third,
                          alpha,
                          in.stride,
                          MakeTargetLayout(target, targetIsBGR, targetHasAlpha_, targetSampleBits_),
                          count,
                          mask};
    RunColorRow(job, sourceWide, targetWide, TargetFlags.Contains(TConversionFlag::cfGamma),
                SourceFlags.Contains(TConversionFlag::cfSwapBytes), gammaLut_.data());
}

void TColorManager::LineRGBToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                 uint8_t mask) {
    ConvertRGBFamily(source, target, count, mask, false, true);
}

void TColorManager::LineRGBToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                 uint8_t mask) {
    ConvertRGBFamily(source, target, count, mask, false, false);
}

void TColorManager::LineBGRToBGR(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                 uint8_t mask) {
    ConvertRGBFamily(source, target, count, mask, true, true);
}

void TColorManager::LineBGRToRGB(std::span<const void* const> source, uint8_t* target, uint32_t count,
                                 uint8_t mask) {
    ConvertRGBFamily(source, target, count, mask, true, false);
}

void TColorManager::LineGray(std::span<const void* const> source, uint8_t* target, uint32_t count, uint8_t mask) {
    if (!ColorDepthsHandled(sourceSampleBits_, targetSampleBits_)) return;
    const bool sourceWide = sourceSampleBits_ == 16, targetWide = targetSampleBits_ == 16;
    const bool swap = SourceFlags.Contains(TConversionFlag::cfSwapBytes);
    // The alpha sample that follows each grey one is skipped.
    const size_t sourceStride = (sourceHasAlpha_ ? 2 : 1) * (sourceWide ? 2 : 1);
    const auto* in = static_cast<const uint8_t*>(source[0]);
    if (!sourceWide && !targetWide) CopyGrayRow<false, false>(in, sourceStride, target, count, mask, SampleKeep8{});
    else if (!sourceWide)
        CopyGrayRow<false, true>(in, sourceStride, target, count, mask, WidenTo16<SampleKeep8>{});
    else if (!targetWide && swap)
        CopyGrayRow<true, false>(in, sourceStride, target, count, mask, SampleSwapScale16{});
    else if (!targetWide) CopyGrayRow<true, false>(in, sourceStride, target, count, mask, SampleScale16{});
    else if (swap) CopyGrayRow<true, true>(in, sourceStride, target, count, mask, SampleSwap16{});
    else CopyGrayRow<true, true>(in, sourceStride, target, count, mask, SampleKeep16{});
}

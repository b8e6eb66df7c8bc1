// Rendering a frame's colour indexes into its bitmap, once, on first use:
// a plain copy of the indexes with the frame's palette, or Floyd-Steinberg
// dithered to the 216-colour cube; and the 1-bit mask of its transparent
// pixels.
//
// Rendering reads only the frame and sets its bitmap and mask at the end; it
// takes no lock. Where two threads might render one frame, one lock per
// picture held around EnsureBitmap guards it; it must not be the Painters()
// lock, which Draw holds while it waits for a painter's first frame.

#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "GIFColorLookups.h"
#include "GIFDIB.h"
#include "GIFFrameRender.h"
#include "GIFPicture.h"

namespace {

// The 1-bit mask being collected: bit 1 for a transparent pixel, the most
// significant bit leftmost, rows padded to 16 bits as device bitmaps want.
class MaskRows {
public:
    MaskRows(int width, int height)
        : stride_(size_t((width + 15) / 16) * 2), bits_(stride_ * size_t(height), 0) {}
    uint8_t* Row(int y) { return bits_.data() + stride_ * size_t(y); }
    void Mark(uint8_t* row, int x) {
        row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        anyTransparent_ = true;
    }
    bool AnyTransparent() const { return anyTransparent_; }
    const uint8_t* Bits() const { return bits_.data(); }

private:
    size_t stride_;
    std::vector<uint8_t> bits_;
    bool anyTransparent_ = false;
};

class FrameRenderer {
public:
    // Renders the frame's part on the logical screen: its top left
    // width x height pixels.
    FrameRenderer(TGIFSubImage& frame, int width, int height)
        : frame_(frame), image_(frame.OwnerImage()), width_(width), height_(height) {}

    std::unique_ptr<TBitmap> Render(bool dithered) {
        auto bitmap = std::make_unique<TBitmap>();
        if (uint32_t(width_) * uint32_t(height_) > LargeFramePixels)
            SetBitmapPixelFormat(*bitmap, TPixelFormat::pf1bit);
        if (frame_.IsEmpty()) {
            bitmap->SetSize(width_, height_);
            if (HPALETTE palette = frame_.FramePalette()) bitmap->SetPalette(CopyPalette(palette));
            return bitmap;
        }
        // The mask is kept pending until a rendering succeeds, so that a
        // failed one does not leave a transparent frame drawn opaque.
        const bool buildMask = frame_.MaskPending() && frame_.IsTransparent() && !frame_.MaskHandle();
        if (buildMask) {
            transparentIndex_ = frame_.ControlExtension() ? frame_.ControlExtension()->TransparentIndex() : 0;
            mask_.emplace(width_, height_);
        }
        {
            TDIBWriter writer(*bitmap, TPixelFormat::pf8bit, width_, height_, frame_.FramePalette());
            if (dithered) RenderDithered(writer);
            else RenderIndexed(writer);
            writer.CommitDIB();
        }
        if (frame_.MaskPending() && frame_.IsTransparent()) {
            HBITMAP mask = nullptr;
            if (mask_ && mask_->AnyTransparent())
                mask = CheckGDIHandle(CreateBitmap(width_, height_, 1, 1, mask_->Bits()));
            // A transparent frame whose transparent index occurs nowhere has
            // no mask and is drawn opaque.
            if (mask) frame_.SetMaskHandle(mask);
            frame_.SetMaskPending(false);
        }
        return bitmap;
    }

private:
    void ReportRow(int y) {
        if (image_ && y % 32 == 0)
            image_->Progress(&frame_, TProgressStage::psRunning, uint8_t(MulDiv(y, 100, height_)), false, TRect{},
                             gif_messages::ProgressRendering);
    }

    const uint8_t* SourceRow(int y) const {
        return std::as_const(frame_).Pixels() + size_t(y) * size_t(frame_.Width());
    }

    // The indexes as they are; indexes beyond the palette show black, as
    // the colour table is black past the palette's entries.
    void RenderIndexed(TDIBWriter& writer) {
        for (int y = 0; y < height_; ++y) {
            ReportRow(y);
            const uint8_t* source = SourceRow(y);
            std::memcpy(writer.RowPointer(y), source, size_t(width_));
            if (mask_ && std::memchr(source, transparentIndex_, size_t(width_))) {
                uint8_t* maskRow = mask_->Row(y);
                for (int x = 0; x < width_; ++x)
                    if (source[x] == transparentIndex_) mask_->Mark(maskRow, x);
            }
        }
    }

    // The serpentine walk; transparent pixels are skipped, with no colour
    // chosen and no error read or spread, and keep the fill index.
    void RenderDithered(TDIBWriter& writer) {
        TNetscapeColorLookup lookup;
        TFloydSteinbergDitherer ditherer(width_, &lookup);
        // Every byte has a colour: indexes beyond the map are black.
        const std::array<TGIFColorTriple, 256> colors = frame_.ActiveColorMap().PaddedTriples();
        uint8_t fill = 0;
        uint8_t red, green, blue;
        if (mask_) {
            // The cube's own colour for the transparent one, which shows
            // where the frame is drawn without its mask.
            const TGIFColorTriple& transparent = colors[transparentIndex_];
            fill = lookup.NearestIndex(transparent.Red, transparent.Green, transparent.Blue, red, green, blue);
        }
        for (int y = 0; y < height_; ++y) {
            ReportRow(y);
            const uint8_t* source = SourceRow(y);
            auto* target = static_cast<uint8_t*>(writer.RowPointer(y));
            uint8_t* maskRow = nullptr;
            if (mask_) {
                std::memset(target, fill, size_t(width_));
                maskRow = mask_->Row(y);
            }
            for (int x = ditherer.Column(); x >= 0 && x < width_; x = ditherer.Column()) {
                const uint8_t index = source[x];
                if (maskRow && index == transparentIndex_) {
                    mask_->Mark(maskRow, x);
                    ditherer.SkipPixel();
                    continue;
                }
                const TGIFColorTriple& color = colors[index];
                target[x] = ditherer.DitherPixel(color.Red, color.Green, color.Blue, red, green, blue);
            }
            ditherer.StartNextRow();
        }
    }

    TGIFSubImage& frame_;
    TGIFPicture* image_;
    int width_;
    int height_;
    uint8_t transparentIndex_ = 0;
    std::optional<MaskRows> mask_;
};

// The source pixel that the platform's nearest-neighbour stretch reads for
// destination pixel `i` of `count`, out of `sourceCount`: the one under the
// destination pixel's centre.
int StretchSource(int i, int count, int sourceCount) {
    return count == sourceCount ? i : int((2 * int64_t(i) + 1) * sourceCount / (2 * int64_t(count)));
}

}  // namespace

std::unique_ptr<TBitmap> RenderSampled(TGIFSubImage& frame, int width, int height) {
    const int sourceWidth = frame.VisibleWidth(), sourceHeight = frame.VisibleHeight();
    if (frame.IsEmpty() || sourceWidth == 0 || sourceHeight == 0) return nullptr;
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) columns[size_t(x)] = StretchSource(x, width, sourceWidth);
    const uint8_t* pixels = std::as_const(frame).Pixels();
    // The format and colours a rendering commits, straight into the rows.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf8bit);
    bitmap->SetPalette(CreateColorTablePalette(frame.FramePalette()));
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = pixels + size_t(StretchSource(y, height, sourceHeight)) * size_t(frame.Width());
        auto* target = static_cast<uint8_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < width; ++x) target[x] = source[columns[size_t(x)]];
    }
    return bitmap;
}

TBitmap* TGIFSubImage::EnsureBitmap() {
    const int width = VisibleWidth(), height = VisibleHeight();
    if (frameBitmap_) {
        if (frameBitmap_->Width() == width && frameBitmap_->Height() == height) return frameBitmap_.get();
        // The frame's part on the screen has changed since it was rendered.
        ReleaseFrameBitmap();
        ReleaseMask();
    }
    if (IsEmpty() || width == 0 || height == 0) return nullptr;
    TGIFPicture* image = OwnerImage();
    auto finish = [&](uint8_t percent) {
        if (!image) return;
        const bool redraw = image->PaletteModified();
        image->Progress(this, TProgressStage::psEnding, percent, redraw, TRect{}, gif_messages::ProgressRendering);
        if (redraw) image->Changed(this);
    };
    try {
        if (image)
            image->Progress(this, TProgressStage::psStarting, 0, false, TRect{}, gif_messages::ProgressRendering);
        std::unique_ptr<TBitmap> rendered;
        try {
            rendered = FrameRenderer(*this, width, height).Render(image && image->UsesCubePalette());
        } catch (...) {
            finish(0);
            throw;
        }
        finish(100);
        frameBitmap_ = std::move(rendered);
    } catch (const EAbort&) {
        return nullptr;
    }
    return frameBitmap_.get();
}

bool TGIFSubImage::MaskAvailable() {
    if (maskPending_ && isTransparent_) ReleaseFrameBitmap();
    // Renders when there is no bitmap, or none that fits the screen.
    EnsureBitmap();
    return maskHandle_ != nullptr;
}

// The optimiser's two frame operations: cropping a frame's transparent
// border, and making transparent the pixels that repeat what the previous
// frame left on the screen.

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "GIFPicture.h"

bool ContainsIndex(const uint8_t* bytes, int count, uint8_t value) {
    return bytes && count > 0 && std::memchr(bytes, value, size_t(count)) != nullptr;
}

namespace {

// The transparent index a frame that was opaque can take, and the colour map
// that must grow for it (none when an index is reused); -1 when there is none
// the frame does not draw itself.
struct TransparentChoice {
    int Index = -1;
    TGIFColorMap* GrowingMap = nullptr;
};

TransparentChoice ChooseTransparentIndex(TGIFSubImage& frame) {
    TGIFPicture* image = frame.OwnerImage();
    TGIFColorMap* map = &frame.LocalColorMap();
    if (map->ColorCount() == 0 && image) map = &image->Header().GlobalColorMap();
    if (map->ColorCount() < 1 || map->ColorCount() >= 256) return {};
    const auto drawsItself = [&](int index) { return ContainsIndex(std::as_const(frame).Pixels(), frame.PixelCount(), uint8_t(index)); };
    if (map == &frame.LocalColorMap() || !image) {
        if (drawsItself(map->ColorCount())) return {};
        return {map->ColorCount(), map};
    }
    // A frame on the global map may share the transparent colour of another
    // frame on it, unless it draws that index itself.
    for (int i = 0; i < image->Frames().ItemCount(); ++i) {
        TGIFSubImage* other = image->Frame(i);
        if (other == &frame || !other->IsTransparent() || !other->ControlExtension() ||
            other->LocalColorMap().ColorCount() > 0)
            continue;
        const int index = other->ControlExtension()->TransparentIndex();
        if (index < map->ColorCount() && !drawsItself(index)) return {index, nullptr};
        break;
    }
    if (drawsItself(map->ColorCount())) return {};
    return {map->ColorCount(), map};
}

}  // namespace

void TGIFSubImage::TrimTransparentBorder() {
    if (IsEmpty() || !IsTransparent() || !ControlExtension()) return;
    const uint8_t transparent = ControlExtension()->TransparentIndex();
    const int width = Width(), height = Height();
    // One pass: the extremes of the pixels other than the transparent one.
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = Pixels() + int64_t(y) * width;
        int first = 0;
        while (first < width && row[first] == transparent) ++first;
        if (first == width) continue;
        int last = width - 1;
        while (row[last] == transparent) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0) top = y;
        bottom = y;
    }
    if (left > right || top < 0) {
        ClearFrame();
        return;
    }
    if (right - left + 1 == width && bottom - top + 1 == height) return;
    CropTo(left, top, right - left + 1, bottom - top + 1);
}

void TGIFSubImage::CropTo(int left, int top, int width, int height) {
    TGIFPixelBuffer kept;
    kept.Allocate(size_t(width) * size_t(height), false);
    for (int y = 0; y < height; ++y)
        std::copy_n(std::as_const(*this).Pixels() + int64_t(top + y) * Width() + left, width,
                    kept.get() + size_t(y) * size_t(width));
    ReleasePixels();
    if (OwnerImage()) OwnerImage()->ReservePixelBytes(int64_t(width) * height);
    pixels_ = std::move(kept);
    pixelCount_ = width * height;
    descriptor_.Left = uint16_t(descriptor_.Left + left);
    descriptor_.Top = uint16_t(descriptor_.Top + top);
    descriptor_.Width = uint16_t(width);
    descriptor_.Height = uint16_t(height);
    ReleaseFrameBitmap();
    ReleaseMask();
}

void TGIFSubImage::MergeWithPrevious(TGIFSubImage* previous) {
    if (IsEmpty() || !previous || previous->IsEmpty()) return;
    const int previousDisposal = DisposalOf(*previous);
    // What the previous frame restores is not what it shows.
    if (previousDisposal == TGIFGraphicControlExtension::DisposalBackground || previousDisposal == TGIFGraphicControlExtension::DisposalPrevious) return;
    TRect overlap;
    if (!IntersectRect(overlap, FrameRect(), previous->FrameRect())) return;

    const bool transparent = IsTransparent() && ControlExtension();
    TransparentChoice choice;
    if (transparent)
        choice.Index = ControlExtension()->TransparentIndex();
    else
        choice = ChooseTransparentIndex(*this);
    // A transparent index outside the frame's colours (one no pixel used,
    // dropped when the map was sorted) cannot be written into the pixels.
    if (choice.Index < 0 || (transparent && choice.Index >= ActiveColorMap().ColorCount())) return;
    const bool previousTransparent = previous->IsTransparent() && previous->ControlExtension();
    const int previousIndex = previousTransparent ? previous->ControlExtension()->TransparentIndex() : -1;

    // Colours as they are before a colour is added; an index beyond its map
    // never matches.
    TGIFColorMap& map = ActiveColorMap();
    TGIFColorMap& previousMap = previous->ActiveColorMap();
    const bool sameMap = &map == &previousMap;
    const int colorCount = map.ColorCount(), previousCount = previousMap.ColorCount();
    const auto colors = map.PaddedTriples(), previousColors = previousMap.PaddedTriples();

    bool merged = false;
    for (int y = overlap.Top; y < overlap.Bottom; ++y) {
        uint8_t* row = PixelRow(y - Top()) + (overlap.Left - Left());
        const uint8_t* previousRow = std::as_const(*previous).Pixels() +
                                     int64_t(y - previous->Top()) * previous->Width() + (overlap.Left - previous->Left());
        for (int x = 0; x < overlap.Width(); ++x) {
            const uint8_t mine = row[x], theirs = previousRow[x];
            if (transparent && mine == choice.Index) continue;
            if (theirs == previousIndex) continue;
            // An index beyond its map has no colour to compare, but the same
            // index of the same map shows the same whatever a decoder makes
            // of it.
            const bool sameIndex = sameMap && mine == theirs;
            if (!sameIndex && (mine >= colorCount || theirs >= previousCount)) continue;
            if (sameIndex || colors[mine] == previousColors[theirs]) {
                row[x] = uint8_t(choice.Index);
                merged = true;
            }
        }
    }
    if (!merged) return;
    if (!transparent) {
        if (choice.GrowingMap) choice.GrowingMap->AddColor(clBlack);
        TGIFGraphicControlExtension* control = ControlExtension();
        if (!control) {
            auto created = std::make_unique<TGIFGraphicControlExtension>(this);
            control = created.get();
            ExtensionList().AddItem(created.release());
        }
        control->SetTransparencyFlag(true);
        control->SetTransparentIndex(choice.Index);
    }
    ReleaseFrameBitmap();
    ReleaseMask();
}

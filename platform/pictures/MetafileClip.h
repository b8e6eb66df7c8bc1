#pragma once
// The clip of metafile playback, kept in the device context's own clip (a
// rectangle, and a mask where the clip is no rectangle) so that SaveDC and
// RestoreDC keep it with the rest of the state. Every region is held only
// within the part of the device that the picture can be seen in.

#include <memory>
#include <vector>

#include "gdi/GdiObjects.h"
#include "gdi/PixelCodec.h"

// The ways a region combines with the clip, as ExtSelectClipRgn's.
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };

class MetafileClip {
public:
    // `visible`: the device pixels the picture can reach; the context's
    // clip when playback starts is the clip a reset returns to.
    MetafileClip(DeviceContext& dc, const RECT& visible);

    void IntersectRect(const RECT& box);
    // Costs the rectangle's pixels, and a copy of the mask when a saved
    // state shares it.
    void ExcludeRect(const RECT& box);
    // Combines the region filled by the polygons (device points) with the clip.
    void Combine(const std::vector<std::vector<POINT>>& polygons, int fillMode, int mode);
    void CombineRects(const std::vector<RECT>& rects, int mode);
    void Offset(int dx, int dy);
    void Reset();

    // Runs a drawing that does not honour the mask (the blits), then puts
    // back the pixels of `box` that the mask leaves out.
    template <class Draw>
    void Masked(const RECT& box, Draw draw) {
        if (!dc_.state.clipMask) {
            draw();
            return;
        }
        Snapshot saved = Save(box);
        draw();
        Restore(saved);
    }

private:
    struct Snapshot {
        RECT box{};
        std::vector<uint8_t> pixels;
    };
    // The clip as one byte a pixel of `visible_`.
    std::vector<uint8_t> Current() const;
    void Store(std::vector<uint8_t> inside);
    Snapshot Save(const RECT& box) const;
    void Restore(const Snapshot& saved) const;

    DeviceContext& dc_;
    RECT visible_;
    std::optional<RECT> initial_;
};

// Marks the pixels whose centres the polygons fill, in a mask of `box`.
void FillPolygonMask(std::vector<uint8_t>& mask, const RECT& box, const std::vector<std::vector<POINT>>& polygons,
                     int fillMode);

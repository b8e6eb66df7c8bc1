#pragma once
// The metafile player's own types, shared by the files that hold its parts:
// MetafilePlayer.cpp (coordinates, state, objects), MetafileShapes.cpp
// (lines, shapes, paths, text), MetafileRegions.cpp (clipping and regions)
// and MetafileBitmaps.cpp (bitmaps, pattern fills, gradients).

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "MetafileClip.h"
#include "MetafileGeometry.h"
#include "MetafileRecords.h"
#include "PackedDib.h"

namespace metafile_player {

enum : int { MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7 };
enum : int { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4 };
enum : int { AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2 };
enum : int { PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6 };
enum : int { PS_STYLE_MASK = 0x0F, PS_USERSTYLE = 7, PS_ALTERNATE = 8 };
enum : int { PS_ENDCAP_MASK = 0x0F00, PS_ENDCAP_SQUARE = 0x0100, PS_ENDCAP_FLAT = 0x0200 };
enum : int { PS_JOIN_MASK = 0xF000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000 };
enum : int { GRADIENT_FILL_RECT_H = 0, GRADIENT_FILL_RECT_V = 1, GRADIENT_FILL_TRIANGLE = 2 };
enum : int { AC_SRC_ALPHA = 1 };

// Keeps mapped coordinates far from the limits of int arithmetic.
constexpr double CoordinateLimit = 1 << 24;
// Wide pens cost their width for every pixel of their length.
constexpr int MaxPenWidth = 1024;

inline int Clamp(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::floor(std::clamp(value, -CoordinateLimit, CoordinateLimit) + 0.5));
}

inline COLORREF Color(int32_t value) { return static_cast<COLORREF>(value) & 0x00FFFFFFu; }

struct Mapping {
    int mode = MM_TEXT;
    double windowX = 0, windowY = 0, windowWidth = 1, windowHeight = 1;
    double viewportX = 0, viewportY = 0, viewportWidth = 1, viewportHeight = 1;
};

struct LogicalPen {
    int style = PS_SOLID;
    double width = 0;  // logical units; 0 draws one pixel wide
    COLORREF color = 0;
    std::vector<double> dashes;  // of a user style, logical units
};

struct LogicalFont {
    int height = 0, width = 0, escapement = 0, weight = FW_NORMAL;
    bool italic = false, underline = false, strikeOut = false;
};

// A pattern brush's cells, tiled from the device's origin; a monochrome
// one's dark cells take the text colour and its light ones the background's.
struct BrushCells {
    int width = 0, height = 0;
    std::vector<COLORREF> colors;
    bool monochrome = false;
};

struct PlayerObject {
    enum class Kind { pen, brush, font, region, palette, other };
    Kind kind = Kind::other;
    LogicalPen pen;
    HGDIOBJ brush = nullptr;
    COLORREF brushColor = 0;
    std::shared_ptr<const BrushCells> cells;
    LogicalFont font;
    std::vector<TPoint> rects;
    std::shared_ptr<const std::vector<int32_t>> palette;
};

// What SaveDC keeps beside the device context's own state.
struct PlayState {
    Mapping mapping;
    Affine world;
    LogicalPen pen;
    LogicalFont font;
    COLORREF brushColor = RGB(255, 255, 255);
    std::shared_ptr<const BrushCells> cells;  // of the selected pattern brush
    int textAlign = 0;
    int charExtra = 0;
    double miterLimit = 10;
    int stretchMode = BLACKONWHITE;
    TPoint brushOrigin{0, 0};  // of the reference device
    std::shared_ptr<const std::vector<int32_t>> palette;  // the selected one's colours
    int arcDirection = AD_COUNTERCLOCKWISE;
    PointD position{0, 0};
};

class MetafilePlayer {
public:
    // `visible` is the part of the canvas that the picture can reach.
    MetafilePlayer(const MetafileRecords& records, HDC dc, const TRect& rect, const TRect& visible);
    ~MetafilePlayer();
    MetafilePlayer(const MetafilePlayer&) = delete;
    MetafilePlayer& operator=(const MetafilePlayer&) = delete;

    void Play();

private:
    void Execute(const MetaRecord& record);
    bool ExecuteMapping(const MetaRecord& record);
    bool ExecuteState(const MetaRecord& record);
    bool ExecuteShape(const MetaRecord& record);
    bool ExecutePath(const MetaRecord& record);
    bool ExecuteClip(const MetaRecord& record);
    bool ExecuteObject(const MetaRecord& record);

    // Coordinates
    void UpdateTransform();
    void SetWindow(double x, double y, double width, double height);
    PointD Device(double x, double y) const { return PointD{full_.X(x, y), full_.Y(x, y)}; }
    PointD Device(const TPoint& p) const { return Device(p.X, p.Y); }
    static POINT Round(const PointD& p) { return POINT{Clamp(p.x), Clamp(p.y)}; }
    std::vector<POINT> Round(const std::vector<PointD>& points) const;
    RECT DeviceBox(double left, double top, double right, double bottom) const;
    RECT DeviceBox(const int32_t* v) const { return DeviceBox(v[0], v[1], v[2], v[3]); }
    std::vector<PointD> DeviceRing(const std::vector<PointD>& logical) const;
    double Scale() const { return full_.LengthScale(); }
    bool Upright() const { return full_.AxisAligned() && !inPath_ && !state_.cells; }

    // Drawing: figures of device points, filled and outlined, or added to
    // the path while one is being recorded.
    void Shape(std::vector<Figure> figures, bool fill, bool stroke);
    void FillFigures(const std::vector<Figure>& figures);
    void StrokeFigures(const std::vector<Figure>& figures);
    void RealizePen();
    void RealizeFont();
    bool Inside(const POINT& point) const;
    void DrawSegment(POINT from, POINT to);
    void DrawPolyline(const std::vector<POINT>& points, bool closed);
    RECT ClampToReach(RECT box) const;
    void AddToFigure(std::vector<PointD> points, bool startsAtPosition);
    void CurveFigure(const MetaRecord& record);
    void PolyDraw(const MetaRecord& record);
    void ArcRecord(const MetaRecord& record);
    void Text(const MetaRecord& record);
    void DrawBitmap(const MetaRecord& record);
    void DrawAlphaBitmap(const MetaRecord& record);
    // `map` takes logical units to device pixels; the bitmap covers the box
    // of `left`, `top`, `width` and `height` in them. `smooth` averages the
    // source pixels under each device pixel.
    void DrawSampledBitmap(const MetaRecord& record, const PackedDib& dib, const Affine& map, double left,
                           double top, double width, double height, bool smooth);
    void Gradient(const MetaRecord& record);
    void Region(const MetaRecord& record);
    std::vector<RECT> RegionRects(const MetaRecord& record) const;
    std::vector<RECT> FrameSpans(const std::vector<RECT>& rects, int frameX, int frameY) const;

    // Objects
    void Own(int32_t slot, PlayerObject object);
    // A record's colour: an RGB value, or an entry of the selected palette.
    COLORREF Colour(int32_t value) const;
    void Select(int32_t slot);
    void SelectStock(int32_t stock);
    std::shared_ptr<const BrushCells> PatternCells(const MetaRecord& record);
    void FillWithCells(const std::vector<std::vector<POINT>>& polygons, const BrushCells& cells, int fillMode);
    void Restore(int32_t level);

    const MetafileRecords& records_;
    HDC dc_;
    std::shared_ptr<DeviceContext> context_;
    RECT visible_, reach_;
    MetafileClip clip_;
    PlayState state_;
    // Applied after the metafile's own mapping: picture space into the rectangle.
    Affine outer_, page_, full_;
    // A Windows metafile's window, until it first draws, only says which
    // units its box counts in; after that its changes move the drawing.
    bool drawn_ = false;
    int outerSave_ = 0;
    std::vector<std::pair<int, PlayState>> saved_;
    std::map<int32_t, PlayerObject> table_;
    // Every object made during playback, freed only once the device context
    // no longer holds any of them.
    std::vector<HGDIOBJ> owned_;
    HGDIOBJ originalPen_, originalBrush_, originalFont_;
    // The pen last made for the drawing calls, and what it was made from.
    HPEN realizedPen_ = nullptr;
    int realizedStyle_ = -1, realizedWidth_ = -1;
    int penWidth_ = 1;  // of the pen last realized, in device pixels
    COLORREF realizedColor_ = 0;
    bool inPath_ = false;
    bool widened_ = false;
    std::vector<Figure> path_;
};

}  // namespace metafile_player

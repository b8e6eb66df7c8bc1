// Text on device contexts and canvases, drawn with Qt's fonts into the pixel
// buffer. Glyphs are rendered without anti-aliasing into a coverage image
// and then written in the text colour like any other drawing, so every pixel
// format, the clip and the coordinate mapping apply as they do to shapes.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <climits>

#include "QtBridge.h"
#include "TextRun.h"
#include "gdi/GdiObjects.h"
#include "gdi/ShapeDrawer.h"

namespace forms {

bool FontsAvailable() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QColor ToQColor(TColor color) {
    COLORREF rgb = static_cast<COLORREF>(ColorToRGB(color)) & 0xFFFFFFu;
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QFont FontOf(const LOGFONTA& font, int pixelHeight) {
    // Whatever face the font names, the text is drawn in the platform's one
    // family, hinted alike whatever the machine's font settings say.
    QFont result(QString::fromLatin1(PlatformFontFamily));
    result.setHintingPreference(QFont::PreferFullHinting);
    result.setPixelSize(std::max(pixelHeight, 1));
    result.setBold(font.lfWeight >= FW_BOLD);
    result.setItalic(font.lfItalic != 0);
    result.setUnderline(font.lfUnderline != 0);
    result.setStrikeOut(font.lfStrikeOut != 0);
    result.setStyleStrategy(QFont::NoAntialias);
    return result;
}

namespace {

constexpr int kDefaultPixelHeight = 13;

int ClampToInt(int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// The character height of a logical font height (negative: the character
// height; positive: the cell height, of which characters take about 80%).
int PixelHeightOf(int logicalHeight) {
    if (logicalHeight < 0) return logicalHeight == INT_MIN ? INT_MAX : -logicalHeight;
    if (logicalHeight > 0) return std::max(1, logicalHeight * 4 / 5);
    return kDefaultPixelHeight;
}

LOGFONTA LogFontOf(HFONT handle) {
    if (auto object = gdi::FindObjectOf<gdi::FontObject>(handle, OBJ_FONT)) return object->font;
    LOGFONTA font{};
    font.lfWeight = FW_NORMAL;
    return font;
}

}  // namespace

QFont FontOf(TFont& font) { return FontOf(LogFontOf(font.Handle()), PixelHeightOf(font.Height())); }

void MeasureText(TFont& font, const std::string& text, int& width, int& height) {
    width = height = 0;
    if (!FontsAvailable()) return;
    TextRun run(FontOf(font), ToQString(text));
    width = ClampToInt(run.Advance());
    height = ClampToInt(run.Height());
}

}  // namespace forms

namespace {

// Text is UTF-8; bytes that are not (old ANSI text in pictures) are read as
// Latin-1.
QString DecodeText(const char* text, int length) {
    QString decoded = QString::fromUtf8(text, length);
    if (decoded.contains(QChar::ReplacementCharacter) &&
        std::string_view(text, size_t(length)).find("\xEF\xBF\xBD") == std::string_view::npos)
        return QString::fromLatin1(text, length);
    return decoded;
}

QFont FontOfContext(const DeviceContext& dc) {
    LOGFONTA font = forms::LogFontOf(dc.state.fontHandle);
    if (dc.state.font && dc.state.font->type == OBJ_FONT)
        font = static_cast<const gdi::FontObject&>(*dc.state.font).font;
    int height = forms::PixelHeightOf(font.lfHeight);
    if (font.lfHeight != 0) height = std::abs(dc.state.mapping.Height(font.lfHeight < 0 ? -height : height));
    return forms::FontOf(font, height);
}

bool MeasureOn(HDC dc, const std::string& text, int& width, int& height) {
    width = height = 0;
    auto context = gdi::FindDC(dc);
    if (!context || !forms::FontsAvailable()) return false;
    forms::TextRun run(FontOfContext(*context), DecodeText(text.data(), static_cast<int>(text.size())));
    width = forms::ClampToInt(run.Advance());
    height = forms::ClampToInt(run.Height());
    return true;
}

}  // namespace

BOOL TextOutA(HDC dc, int x, int y, const char* text, int length) {
    auto context = gdi::FindDC(dc);
    if (!context || text == nullptr || length < 0) return 0;
    if (length == 0) return 1;
    if (!forms::FontsAvailable()) return 0;
    gdi::ShapeDrawer drawer(*context);
    if (!drawer.Ready()) return context->screen ? 1 : 0;

    forms::TextRun run(FontOfContext(*context), DecodeText(text, length));
    const int64_t advance = run.Advance(), height = run.Height();
    if (advance <= 0 || height <= 0) return 1;

    // Only the part of the text box inside the drawable area is rendered, so
    // a long string or a huge font costs no more than the area itself. The
    // box reaches one text height to each side for italic overhang.
    const gdi::Mapping& map = context->state.mapping;
    const int64_t left = map.X(x), top = map.Y(y), margin = height;
    const RECT area = context->DrawableArea();
    const int64_t boxLeft = std::max<int64_t>(left - margin, area.left);
    const int64_t boxRight = std::min<int64_t>(left + advance + margin, area.right);
    const int64_t boxTop = std::max<int64_t>(top, area.top), boxBottom = std::min<int64_t>(top + height, area.bottom);
    if (boxLeft >= boxRight || boxTop >= boxBottom) return 1;

    if (context->state.bkMode == OPAQUE) {
        uint32_t background = drawer.Encode(context->state.bkColor);
        const int64_t from = std::max(left, boxLeft), to = std::min(left + advance, boxRight);
        for (int64_t row = boxTop; row < boxBottom; ++row)
            for (int64_t column = from; column < to; ++column)
                drawer.Plot(int(column), int(row), background);
    }

    QImage coverage(int(boxRight - boxLeft), int(boxBottom - boxTop), QImage::Format_ARGB32_Premultiplied);
    if (coverage.isNull()) return 0;
    coverage.fill(Qt::transparent);
    {
        QPainter glyphs(&coverage);
        glyphs.setPen(Qt::black);
        run.Draw(glyphs, left - boxLeft, top - boxTop, 0, coverage.width());
    }
    uint32_t foreground = drawer.Encode(context->state.textColor);
    for (int row = 0; row < coverage.height(); ++row) {
        const auto* pixels = reinterpret_cast<const QRgb*>(coverage.constScanLine(row));
        for (int column = 0; column < coverage.width(); ++column)
            if (qAlpha(pixels[column]) >= 128) drawer.Plot(int(boxLeft + column), int(boxTop + row), foreground);
    }
    return 1;
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    Changing();
    RequireHandle();
    SetTextColor(dc_, static_cast<COLORREF>(ColorToRGB(font_.Color())));
    SetBkColor(dc_, static_cast<COLORREF>(ColorToRGB(brush_.Color())));
    SetBkMode(dc_, brush_.Style() == TBrushStyle::bsClear ? TRANSPARENT : OPAQUE);
    TextOutA(dc_, x, y, text.data(), static_cast<int>(text.size()));
    penPos_ = TPoint{x + TextWidth(text), y};
    Changed();
}

int TCanvas::TextWidth(const std::string& text) {
    RequireHandle();
    int width = 0, height = 0;
    MeasureOn(dc_, text, width, height);
    return width;
}

int TCanvas::TextHeight(const std::string& text) {
    RequireHandle();
    int width = 0, height = 0;
    MeasureOn(dc_, text, width, height);
    return height;
}

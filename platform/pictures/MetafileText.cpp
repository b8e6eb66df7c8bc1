#include "MetafileText.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "forms/QtBridge.h"
#include "gdi/ShapeDrawer.h"

namespace {

int Clamp(double value) { return int(std::lround(std::clamp(value, -double(1 << 24), double(1 << 24)))); }

struct TextBox {
    double left, top, right, bottom;
};

// The run's box on its own baseline: x along it from the reference point,
// y downwards from it.
TextBox RunBox(const MetafileTextRun& run, const QFontMetricsF& metrics, double advance) {
    double left = 0;
    if ((run.align & TA_CENTER) == TA_CENTER) left = -advance / 2;
    else if (run.align & TA_RIGHT) left = -advance;
    double baseline = metrics.ascent();
    if ((run.align & TA_BASELINE) == TA_BASELINE) baseline = 0;
    else if (run.align & TA_BOTTOM) baseline = -metrics.descent();
    return TextBox{left, baseline - metrics.ascent(), left + advance, baseline + metrics.descent()};
}

}  // namespace

double DrawMetafileText(HDC dc, const MetafileTextRun& run) {
    auto context = gdi::FindDC(dc);
    if (!context || run.text.empty() || !forms::FontsAvailable()) return 0;
    gdi::ShapeDrawer drawer(*context);
    if (!drawer.Ready()) return 0;
    if (run.opaque) {
        const RECT reach = context->DrawableArea();
        uint32_t background = drawer.Encode(context->state.bkColor);
        for (int y = std::max(run.opaque->top, reach.top); y < std::min(run.opaque->bottom, reach.bottom); ++y)
            for (int x = std::max(run.opaque->left, reach.left); x < std::min(run.opaque->right, reach.right); ++x)
                drawer.Plot(x, y, background);
    }

    LOGFONTA logical{};
    logical.lfWeight = run.weight;
    logical.lfItalic = run.italic;
    logical.lfUnderline = run.underline;
    logical.lfStrikeOut = run.strikeOut;
    QFont font = forms::FontOf(logical, run.pixelHeight);
    if (run.charWidth > 0) {
        // A font of a given width is the platform's font stretched to it.
        const double natural = QFontMetricsF(font).averageCharWidth();
        if (natural > 0) font.setStretch(std::clamp(int(std::lround(100 * run.charWidth / natural)), 1, 4000));
    }
    const QFontMetricsF metrics(font);
    // Characters the platform's font has no glyph for (those of symbol
    // fonts, mostly) are left out rather than drawn as empty boxes; their
    // places are kept.
    QList<uint> codes = QString::fromUtf8(run.text.data(), qsizetype(run.text.size())).toUcs4();
    for (uint& code : codes)
        if (code > ' ' && !metrics.inFontUcs4(code)) code = ' ';
    const QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.data()), codes.size());
    double advance = 0;
    std::vector<double> offsets;
    if (!run.advances.empty()) {
        for (double step : run.advances) {
            offsets.push_back(advance);
            advance += step;
        }
    } else if (run.extra != 0) {
        for (uint code : codes) {
            offsets.push_back(advance);
            char32_t c = char32_t(code);
            advance += metrics.horizontalAdvance(QString::fromUcs4(&c, 1)) + run.extra;
        }
    } else {
        advance = metrics.horizontalAdvance(text);
    }
    const TextBox box = RunBox(run, metrics, advance);
    if (run.angle == 0 && offsets.empty() && font.stretch() == QFont::AnyStretch) {
        // Level text placed by the font: the canvas's own text call draws it,
        // within the run's clip.
        const std::optional<RECT> clip = context->state.clip;
        if (run.clip) {
            RECT cut = clip.value_or(*run.clip);
            context->state.clip = RECT{std::max(cut.left, run.clip->left), std::max(cut.top, run.clip->top),
                                       std::min(cut.right, run.clip->right), std::min(cut.bottom, run.clip->bottom)};
        }
        logical.lfHeight = -run.pixelHeight;
        HFONT handle = CreateFontIndirectA(&logical);
        HGDIOBJ old = SelectObject(dc, handle);
        const QByteArray utf8 = text.toUtf8();
        TextOutA(dc, Clamp(run.x + box.left), Clamp(run.y + box.top), utf8.constData(), int(utf8.size()));
        SelectObject(dc, old);
        DeleteObject(handle);
        context->state.clip = clip;
        return advance;
    }
    const double c = std::cos(run.angle), s = std::sin(run.angle);
    auto deviceX = [&](double u, double v) { return run.x + u * c + v * s; };
    auto deviceY = [&](double u, double v) { return run.y - u * s + v * c; };

    // The device box of the run, with a height's room for overhangs, cut to
    // what can be drawn: the cost is that of the pixels it can reach.
    const double margin = metrics.height();
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (double u : {box.left - margin, box.right + margin})
        for (double v : {box.top - margin, box.bottom + margin}) {
            minX = std::min(minX, deviceX(u, v));
            maxX = std::max(maxX, deviceX(u, v));
            minY = std::min(minY, deviceY(u, v));
            maxY = std::max(maxY, deviceY(u, v));
        }
    RECT area = context->DrawableArea();
    if (run.clip) area = RECT{std::max(area.left, run.clip->left), std::max(area.top, run.clip->top),
                              std::min(area.right, run.clip->right), std::min(area.bottom, run.clip->bottom)};
    const int left = int(std::max<double>(area.left, std::floor(minX)));
    const int top = int(std::max<double>(area.top, std::floor(minY)));
    const int right = int(std::min<double>(area.right, std::ceil(maxX)));
    const int bottom = int(std::min<double>(area.bottom, std::ceil(maxY)));
    if (left >= right || top >= bottom) return advance;

    if (context->state.bkMode == OPAQUE) {
        // The text's own cell in the background colour.
        std::vector<POINT> cell;
        for (auto [u, v] : {std::pair{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom},
                            {box.left, box.bottom}})
            cell.push_back(POINT{LONG(std::lround(deviceX(u, v))), LONG(std::lround(deviceY(u, v)))});
        HBRUSH brush = CreateSolidBrush(context->state.bkColor);
        HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, cell.data(), int(cell.size()));
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }

    QImage coverage(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied);
    if (coverage.isNull()) return advance;
    coverage.fill(Qt::transparent);
    {
        QPainter glyphs(&coverage);
        glyphs.setPen(Qt::black);
        glyphs.setFont(font);
        glyphs.translate(run.x - left, run.y - top);
        // Level glyphs come from the glyph cache; turned ones are drawn as paths.
        if (run.angle != 0) glyphs.rotate(-run.angle * 180 / std::numbers::pi);
        const double baseline = box.top + metrics.ascent();
        if (offsets.empty()) {
            glyphs.drawText(QPointF(box.left, baseline), text);
        } else {
            // Characters one by one at their advances; those whose place is
            // out of sight are not laid out.
            const double reach = std::hypot(double(right - left), double(bottom - top)) + 2 * margin;
            const double centreU = (left + right) / 2.0 - run.x, centreV = (top + bottom) / 2.0 - run.y;
            const double along = centreU * c - centreV * s;
            // The font's glyphs placed at the advances in one run, without
            // shaping each character on its own.
            const QRawFont raw = QRawFont::fromFont(font);
            QList<quint32> indexes, found;
            QList<QPointF> positions;
            for (qsizetype i = 0; i < codes.size() && size_t(i) < offsets.size(); ++i) {
                const double u = box.left + offsets[size_t(i)];
                if (std::abs(u - along) > reach) continue;
                char32_t code = char32_t(codes[i]);
                found = raw.glyphIndexesForString(QString::fromUcs4(&code, 1));
                if (found.isEmpty()) continue;
                indexes.push_back(found.front());
                positions.push_back(QPointF(u, baseline));
            }
            QGlyphRun placed;
            placed.setRawFont(raw);
            placed.setGlyphIndexes(indexes);
            placed.setPositions(positions);
            placed.setUnderline(run.underline);
            placed.setStrikeOut(run.strikeOut);
            if (!indexes.isEmpty()) glyphs.drawGlyphRun(QPointF(0, 0), placed);
        }
    }
    uint32_t foreground = drawer.Encode(context->state.textColor);
    const int width = coverage.width(), height = coverage.height();
    for (int row = 0; row < height; ++row) {
        const auto* pixels = reinterpret_cast<const QRgb*>(coverage.constScanLine(row));
        for (int column = 0; column < width; ++column)
            if (qAlpha(pixels[column]) >= 128) drawer.Plot(left + column, top + row, foreground);
    }
    return advance;
}

void AppendUtf8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        // For example 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string AnsiToUtf8(const uint8_t* bytes, size_t count) {
    // Windows-1252 where it differs from Latin-1; its five unused places
    // stay as they are.
    static const uint16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) AppendUtf8(text, bytes[i] >= 0x80 && bytes[i] < 0xA0 ? high[bytes[i] - 0x80] : bytes[i]);
    return text;
}

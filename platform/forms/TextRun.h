#pragma once
// One line of text in one font, measured and drawn within the limits of
// Qt's text engine. Qt lays text out in 26.6 fixed point, so an advance past
// 2^25 pixels wraps (20000 letters of a 2000-pixel font measure negative),
// and its font engines give wrong metrics from about 17000 pixels up (a
// negative ascent) and a stand-in box font from 65536 up. A run therefore
// measures and draws a long string in pieces whose positions it keeps in 64
// bits, and a font taller than the engines handle at a size they do, scaled.
// A string that fits in those limits is measured and drawn whole, exactly as
// Qt lays it out.

#include <QFont>
#include <QString>
#include <cstdint>
#include <vector>

class QPainter;

namespace forms {

class TextRun {
public:
    // `font` at the pixel size the text is wanted in.
    TextRun(const QFont& font, const QString& text);

    int64_t Advance() const { return advance_; }
    int64_t Height() const { return height_; }

    // Draws the run with the top left of its box at (left, top) of the
    // painter's coordinates; only the pieces that can reach the columns
    // [visibleLeft, visibleRight) are laid out.
    void Draw(QPainter& painter, int64_t left, int64_t top, int64_t visibleLeft, int64_t visibleRight) const;

private:
    struct Piece {
        qsizetype from, length;
        int64_t left;  // from the run's start, in pixels of the wanted size
    };
    void SplitIntoPieces(qsizetype charactersPerPiece);

    QFont font_;  // at the size it is rendered at
    QString text_;
    double scale_ = 1;
    double ascent_ = 0;  // at the rendered size
    int64_t advance_ = 0, height_ = 0;
    std::vector<Piece> pieces_;
};

}  // namespace forms

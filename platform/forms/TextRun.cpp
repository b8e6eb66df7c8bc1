// Text measured and drawn in pieces that stay inside Qt's coordinate range.

#include "TextRun.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace forms {

namespace {

// The tallest font size Qt's engines measure correctly, with room to spare.
constexpr int kLargestRenderedPixels = 8192;
// The widest piece, in pixels of either size: half of the 2^25 pixels that
// 26.6 fixed point reaches.
constexpr int64_t kWidestPiece = int64_t(1) << 24;
// Pieces of a long string stay short, so drawing its visible part lays out
// only a few thousand letters.
constexpr int64_t kLongestPiece = 4096;

}  // namespace

TextRun::TextRun(const QFont& font, const QString& text) : font_(font), text_(text) {
    const int wanted = std::max(font.pixelSize(), 1);
    const int rendered = std::min(wanted, kLargestRenderedPixels);
    scale_ = double(wanted) / rendered;
    font_.setPixelSize(rendered);
    QFontMetrics metrics(font_);
    ascent_ = metrics.ascent();
    height_ = std::llround(metrics.height() * scale_);

    const int64_t widest = int64_t(std::max(metrics.maxWidth(), 1)) * int64_t(std::ceil(scale_));
    if (int64_t(text_.size()) * widest <= kWidestPiece) SplitIntoPieces(text_.size());
    else SplitIntoPieces(std::clamp<int64_t>(kWidestPiece / widest, 1, kLongestPiece));

    int64_t renderedLeft = 0;
    for (Piece& piece : pieces_) {
        piece.left = std::llround(double(renderedLeft) * scale_);
        renderedLeft += metrics.horizontalAdvance(text_.mid(piece.from, piece.length));
    }
    advance_ = std::llround(double(renderedLeft) * scale_);
}

void TextRun::SplitIntoPieces(qsizetype charactersPerPiece) {
    // Pieces end between graphemes, so no letter loses its accent.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text_);
    for (qsizetype from = 0; from < text_.size();) {
        qsizetype to = text_.size();
        if (text_.size() - from > charactersPerPiece) {
            graphemes.setPosition(from + charactersPerPiece);
            const qsizetype next = graphemes.isAtBoundary() ? graphemes.position() : graphemes.toNextBoundary();
            if (next > from) to = next;
        }
        pieces_.push_back(Piece{from, to - from, 0});
        from = to;
    }
}

void TextRun::Draw(QPainter& painter, int64_t left, int64_t top, int64_t visibleLeft, int64_t visibleRight) const {
    // Italic letters lean out of their advance by up to a text height.
    const int64_t overhang = height_;
    painter.setFont(font_);
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const int64_t from = left + pieces_[i].left;
        const int64_t to = left + (i + 1 < pieces_.size() ? pieces_[i + 1].left : advance_);
        if (to + overhang <= visibleLeft || from - overhang >= visibleRight) continue;
        painter.save();
        painter.translate(double(from), double(top));
        painter.scale(scale_, scale_);
        painter.drawText(QPointF(0, ascent_), text_.mid(pieces_[i].from, pieces_[i].length));
        painter.restore();
    }
}

}  // namespace forms

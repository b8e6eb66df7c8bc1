// The drawn samples: canvas text in the faces the windows and metafiles name,
// as rows of '#' (ink) and '.', and Qt's own controls as digests of their
// pixels.

#include "TextSamples.h"

#include <QCryptographicHash>
#include <QFontDatabase>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstring>

#include "Graphics.h"
#include "StdCtrls.h"

namespace {

// One font request. As usual in GDI, a negative height asks for a character height and a positive
// one for a cell height.
struct FontCase {
    const char* face;
    LONG height;
    LONG weight;
    BYTE italic, underline;
};

// Draws one line of text into a memory bitmap and returns a heading followed by 24 rows of 150
// characters, one per pixel.
std::string DrawOnCanvas(const FontCase& c) {
    constexpr int width = 150, height = 24;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(width, height, 1, 24, nullptr);
    // The previous object is kept because it must be selected again before the bitmap can be
    // deleted.
    HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
    // The new bitmap's contents are undefined, and the pixel test below takes everything that is
    // not exactly white for ink.
    PatBlt(dc, 0, 0, width, height, WHITENESS);
    LOGFONTA logFont{};
    logFont.lfHeight = c.height;
    logFont.lfWeight = c.weight;
    logFont.lfItalic = c.italic;
    logFont.lfUnderline = c.underline;
    // The structure starts zeroed and the last byte is not written, so a long face name is cut but
    // still terminated.
    std::strncpy(logFont.lfFaceName, c.face, sizeof logFont.lfFaceName - 1);
    HFONT font = CreateFontIndirectA(&logFont);
    HGDIOBJ previousFont = SelectObject(dc, font);
    // Keeps the text from painting its background box, so only the glyphs and the underline change
    // pixels.
    SetBkMode(dc, TRANSPARENT);
    const std::string text = "Wij Ag Quitter \xC3\xA9\xC3\xA0";
    TextOutA(dc, 2, 2, text.data(), int(text.size()));

    std::string rows = std::string(c.face) + " " + std::to_string(c.height) + (c.weight >= FW_BOLD ? " bold" : "") +
                       (c.italic ? " italic" : "") + (c.underline ? " underline" : "") + "\n";
    for (int y = 0; y < height; ++y) {
        // Any shade other than pure white counts as ink, including the grey edges of smoothed
        // text.
        for (int x = 0; x < width; ++x) rows += GetPixel(dc, x, y) == RGB(255, 255, 255) ? '.' : '#';
        rows += '\n';
    }
    // The font and the bitmap are deselected before they are deleted, since GDI objects must not
    // be deleted while selected into a context.
    SelectObject(dc, previousFont);
    DeleteObject(font);
    SelectObject(dc, previousBitmap);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return rows;
}

std::string Digest(QWidget* widget) {
    // A fixed format of four bytes per pixel leaves no row padding and makes the digest
    // independent of the format grab returns.
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// The bounds are fixed because a change of size would change the digest as much as a change of
// font. The controls have no parent and are destroyed on return.
std::string DrawControls() {
    std::string report;
    TListBox list(nullptr);
    list.SetBounds(0, 0, 172, 60);
    list.Items().Add("Alpes.bmp");
    list.Items().Add("caf\xC3\xA9.gif");
    report += "list " + Digest(list.Widget()) + "\n";
    TEdit edit(nullptr);
    edit.SetBounds(0, 0, 121, 21);
    edit.SetText("/home/moi/Images/Alpes.bmp");
    report += "edit " + Digest(edit.Widget()) + "\n";
    TButton button(nullptr);
    button.SetBounds(0, 0, 75, 25);
    button.SetCaption("Premier");
    report += "button " + Digest(button.Widget()) + "\n";
    return report;
}

}  // namespace

std::string DrawTextSamples() {
    std::string report;
    // All families go on the first line, the part that differs between machines and that SamplesOf
    // removes.
    for (const QString& family : QFontDatabase::families()) report += family.toStdString() + ";";
    report += "\n";
    const FontCase cases[] = {
        {"MS Sans Serif", -11, FW_NORMAL, 0, 0}, {"MS Sans Serif", -11, FW_BOLD, 0, 0},
        {"Arial", -13, FW_BOLD, 0, 1},           {"Arial", 16, FW_NORMAL, 1, 0},
        {"Times New Roman", -16, FW_BOLD, 1, 0}, {"Courier New", -12, FW_NORMAL, 0, 0},
    };
    for (const FontCase& c : cases) report += DrawOnCanvas(c);
    return report + DrawControls();
}

std::string SamplesOf(const std::string& report) {
    size_t end = report.find('\n');
    // For "A;B;\nrows" the result is "rows". A report without a line break has no samples and
    // gives an empty string.
    return end == std::string::npos ? std::string() : report.substr(end + 1);
}

#pragma once
// What the forms' sources share: conversions between the platform's values
// and Qt's, the register of running event loops, the event plumbing of
// control widgets and text measurement.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "Graphics.h"

class QEventLoop;
class TIcon;
class QListWidgetItem;
class QWidget;

namespace forms {

inline QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string FromQString(const QString& text) { return text.toUtf8().toStdString(); }
QColor ToQColor(TColor color);
// An icon's image with its transparency; a null icon for an empty one.
QIcon ToQIcon(const TIcon& icon);
// The icon that `icon` holds, made on first use with `changed` as its change
// handler.
TIcon& WatchedIcon(std::unique_ptr<TIcon>& icon, const std::function<void()>& changed);
// The one family the platform draws all text in, whatever face a font names,
// so that text has the same pixels on every machine: Arimo, from the Debian
// package fonts-croscore that scripts/install-deps.sh installs. It has the
// widths of Arial, which the windows' captions were laid out in, and its
// four styles in that one package.
inline constexpr const char* PlatformFontFamily = "Arimo";
// A list item shows its text decoded for display and keeps its exact bytes:
// a file name need not be UTF-8, and it is opened, previewed, attached and
// mailed by its own bytes.
void SetItemText(QListWidgetItem* item, const std::string& text);
std::string ItemText(const QListWidgetItem* item);
// A Qt font for a logical font of `pixelHeight` pixels (its character height).
QFont FontOf(const LOGFONTA& font, int pixelHeight);
QFont FontOf(TFont& font);
// False without a Qt application (no fonts then).
bool FontsAvailable();
// The size of `text` in `font`.
void MeasureText(TFont& font, const std::string& text, int& width, int& height);

// Event loops that a quit or Terminate must end.
class LoopRegistration {
public:
    explicit LoopRegistration(QEventLoop* loop);
    ~LoopRegistration();
    LoopRegistration(const LoopRegistration&) = delete;
    LoopRegistration& operator=(const LoopRegistration&) = delete;

private:
    QEventLoop* loop_;
};
void QuitRunningLoops();

// Routes the widget's wheel, context-menu, double-click, enter and leave
// events to its control; for a scroll area its viewport too.
void InstallControlEvents(QWidget* widget);

}  // namespace forms

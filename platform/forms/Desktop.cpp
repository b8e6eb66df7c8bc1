// The desktop: opening links, the windows that can be found by class name.

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "QtBridge.h"
#include "ShellApi.h"
#include "SysUtils.h"

namespace {

// Stand-ins for the two windows that exist on every desktop of the original
// platform and that callers look for; only their addresses matter.
char desktopWindow;
char threadWindow;

HWND DesktopHandle() { return reinterpret_cast<HWND>(&desktopWindow); }
HWND ThreadWindowHandle() { return reinterpret_cast<HWND>(&threadWindow); }

// The function-local static is built on first use, so a handler can be installed even while other
// globals are still being initialised. Returning a reference lets SetShellOpenHandler replace it
// in place.
std::function<bool(const std::string&)>& OpenHandler() {
    static std::function<bool(const std::string&)> handler;
    return handler;
}

HINSTANCE ShellResult(intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

}  // namespace

HWND GetDesktopWindow() { return DesktopHandle(); }

HWND FindWindowA(const char* className, const char* windowName) {
    (void)windowName;
    if (className != nullptr && SameText(className, "TThreadWindow")) return ThreadWindowHandle();
    return nullptr;
}

// Nothing is shown or hidden. The result only tells whether the handle is the desktop's, so the
// thread window's handle gets 0, as null does.
BOOL ShowWindow(HWND window, int command) {
    (void)command;
    return window == DesktopHandle() ? 1 : 0;
}

// Setting an empty function removes the handler and gives links back to Qt.
void SetShellOpenHandler(std::function<bool(const std::string& link)> open) { OpenHandler() = std::move(open); }

HINSTANCE ShellExecuteA(HWND parent, const char* operation, const char* file, const char* parameters,
                        const char* directory, int showCommand) {
    (void)parent;
    (void)parameters;
    (void)directory;
    (void)showCommand;
    // A null or empty operation counts as "open". Another verb, such as "print", is refused before
    // the file argument is looked at.
    if (operation != nullptr && *operation != '\0' && !SameText(operation, "open"))
        return ShellResult(SE_ERR_ACCESSDENIED);
    if (file == nullptr || *file == '\0') return ShellResult(SE_ERR_FNF);
    std::string link = file;
    bool opened = false;
    // An installed handler takes over completely: Qt is not tried when it returns false. It also
    // works in a process without a GUI application, where a link would otherwise count as not
    // opened.
    if (OpenHandler()) {
        opened = OpenHandler()(link);
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        // fromUserInput accepts what a person would type, so a bare host name or an absolute local
        // path also becomes a full URL.
        opened = QDesktopServices::openUrl(QUrl::fromUserInput(forms::ToQString(link)));
    }
    // By the Win32 convention callers test for a result above 32. 42 is simply such a value; the
    // SE_ERR codes lie below the limit.
    return ShellResult(opened ? 42 : SE_ERR_NOASSOC);
}

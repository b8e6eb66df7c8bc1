// The icons that windows show in their frame, the task bar and the window
// switcher.

#include <QImage>
#include <QPixmap>

#include "Icon.h"
#include "QtBridge.h"
#include "pictures/IconHandle.h"

namespace forms {

// The colour image's alpha decides where it has one; otherwise the AND mask
// does, as where the icon is drawn on a canvas.
QIcon ToQIcon(const TIcon& icon) {
    const HICON__* handle = icon.Handle();
    if (handle == nullptr) return {};
    QImage image(handle->Width(), handle->Height(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* colors = static_cast<const uint32_t*>(handle->color.ScanLine(y));
        auto* mask = static_cast<const uint8_t*>(handle->mask.ScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            bool transparent = (mask[x >> 3] & (0x80 >> (x & 7))) != 0;
            uint32_t alpha = handle->hasAlpha ? colors[x] >> 24 : (transparent ? 0 : 255);
            out[x] = (alpha << 24) | (colors[x] & 0x00FFFFFFu);
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

TIcon& WatchedIcon(std::unique_ptr<TIcon>& icon, const std::function<void()>& changed) {
    if (!icon) {
        icon = std::make_unique<TIcon>();
        icon->OnChange = [changed](TObject*) { changed(); };
    }
    return *icon;
}

}  // namespace forms

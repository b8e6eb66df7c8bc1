// The drive list: the roots of the mounted volumes.

#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FileCtrl.h"
#include "QtBridge.h"

#include "Paths.h"

namespace {

// Mount tables write blanks and backslashes in names as octal escapes.
std::string Unescape(const std::string& field) {
    std::string result;
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape is a backslash and three octal digits: "\040" is octal 40, or 32, a blank, so
        // "My\040Disk" becomes "My Disk". A backslash without three such digits is copied as it
        // stands.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + long(i) + 1, field.begin() + long(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            result += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            // Skips the three digits; the loop's own step moves past the backslash.
            i += 3;
        } else {
            result += field[i];
        }
    }
    return result;
}

// The added slash makes the match end at a whole folder name, so "/media/usb2" is not within
// "/media/usb". The folder must not be "/", as that would look for a leading "//".
bool Within(const std::string& path, const std::string& folder) {
    return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// A volume a user would browse: a device's file system on a folder, not the
// system's own pseudo file systems, images or single bound files.
bool IsUserVolume(const std::string& device, const std::string& mountPoint, const std::string& type) {
    // The root counts whatever device or file system type it has.
    if (mountPoint == "/") return true;
    if (device.compare(0, 5, "/dev/") != 0 || type == "squashfs") return false;
    for (const char* system : {"/proc", "/sys", "/dev", "/snap", "/boot"})
        if (Within(mountPoint, system)) return false;
    // Below /run only /run/media is kept, where desktops mount removable volumes.
    if (Within(mountPoint, "/run") && !Within(mountPoint, "/run/media")) return false;
    std::error_code error;
    // Rejects a single file that is mounted on its own, and a mount point that cannot be examined.
    return std::filesystem::is_directory(mountPoint, error);
}

}  // namespace

std::vector<std::string> TDriveComboBox::MountedVolumes(const std::string& mountTable) {
    // The root is put in first, so the result is never empty, even when the mount table cannot be
    // opened.
    std::vector<std::string> volumes{"/"};
    std::ifstream table(mountTable);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        // The line is split before unescaping, since a decoded blank would otherwise cut a name in
        // two. Lines with fewer than three fields are skipped, and further fields are ignored.
        if (!(fields >> device >> mountPoint >> type)) continue;
        mountPoint = Unescape(mountPoint);
        if (IsUserVolume(Unescape(device), mountPoint, type) &&
            std::find(volumes.begin(), volumes.end(), mountPoint) == volumes.end())
            volumes.push_back(mountPoint);
    }
    // Sorting starts after the first entry to keep the root on top.
    std::sort(volumes.begin() + 1, volumes.end());
    return volumes;
}

TDriveComboBox::TDriveComboBox(TComponent* owner) : TComboBox(owner) {
    SetStyle(csDropDownList);
    UpdateDrives();
    // QComboBox emits activated only for a choice made by the user, so setting the index in code
    // does not reach DriveChanged.
    QObject::connect(ComboWidget(), &QComboBox::activated, [this] { CallGuarded(this, [this] { DriveChanged(); }); });
}

// Refills the list and selects the volume that holds the current folder, which is the one with the
// longest matching mount point. For "/media/usb/docs" among "/", "/media" and "/media/usb" the
// lengths are 1, 6 and 10, so the third is chosen.
void TDriveComboBox::UpdateDrives() {
    std::string current = forms::CurrentFolder();
    std::vector<std::string> volumes = MountedVolumes();
    int selected = 0;
    size_t longest = 0;
    QSignalBlocker block(ComboWidget());
    Items().Clear();
    for (size_t i = 0; i < volumes.size(); ++i) {
        Items().Add(volumes[i]);
        // The root holds every folder and is tested apart, because Within cannot take it.
        bool holds = volumes[i] == "/" || Within(current, volumes[i]);
        if (holds && volumes[i].size() >= longest) {
            longest = volumes[i].size();
            selected = static_cast<int>(i);
        }
    }
    SetItemIndex(selected);
}

std::string TDriveComboBox::Drive() const { return Text(); }

// A root that is not in the list is ignored, as is the one already selected. DriveChanged has to
// be called here, since the index change alone does not trigger it.
void TDriveComboBox::SetDrive(const std::string& root) {
    int index = Items().IndexOf(root);
    if (index < 0 || index == ItemIndex()) return;
    SetItemIndex(index);
    DriveChanged();
}

void TDriveComboBox::DriveChanged() {
    if (dirList_ != nullptr) dirList_->SetDirectory(Drive());
}

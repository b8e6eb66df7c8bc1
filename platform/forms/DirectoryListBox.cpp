// The folder list: the path from the root down, then the subfolders.

#include <QApplication>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <filesystem>

#include "FileCtrl.h"
#include "QtBridge.h"

namespace fs = std::filesystem;

#include "Paths.h"

// directory_ must be set before Fill, which reads it. Opening a row goes through CallGuarded
// because it runs straight from a Qt signal.
TDirectoryListBox::TDirectoryListBox(TComponent* owner) : TListBox(owner), directory_(forms::CurrentFolder()) {
    Fill();
    QObject::connect(ListWidget(), &QListWidget::itemActivated,
                     [this] { CallGuarded(this, [this] { OpenCurrent(); }); });
}

// The folder is stored before the rows are rebuilt, and OnChange comes last, so its handler finds
// the list, the file list and the label already updated. An unchanged folder, or a path that is
// not a readable directory, leaves everything as it was and raises no event.
void TDirectoryListBox::SetDirectory(const std::string& directory) {
    std::string normal = forms::NormalFolder(directory);
    std::error_code error;
    if (normal == directory_ || !fs::is_directory(normal, error)) return;
    directory_ = normal;
    Fill();
    if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
    if (dirLabel_ != nullptr) dirLabel_->SetCaption(directory_);
    if (OnChange) OnChange(this);
}

// The attached list is brought to the current folder at once, since SetDirectory passes on only
// later changes. Null detaches it.
void TDirectoryListBox::SetFileList(TFileListBox* fileList) {
    fileList_ = fileList;
    if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
}

void TDirectoryListBox::SetDirLabel(TLabel* label) {
    dirLabel_ = label;
    if (dirLabel_ != nullptr) dirLabel_->SetCaption(directory_);
}

std::string TDirectoryListBox::GetItemPath(int index) const {
    if (index < 0 || index >= static_cast<int>(itemPaths_.size())) return "";
    return itemPaths_[index];
}

// Safe to run twice for one double click: after the first, the opened folder is the selected row,
// so SetDirectory sees no change and returns.
void TDirectoryListBox::OpenCurrent() {
    int index = ItemIndex();
    if (index >= 0) SetDirectory(GetItemPath(index));
}

void TDirectoryListBox::DblClick() {
    TListBox::DblClick();
    OpenCurrent();
}

// Rebuilds the rows and itemPaths_ in step: row i of the widget must correspond to itemPaths_[i],
// which OpenCurrent relies on. For "/usr/share" the rows start with "/", "usr", "share" and the
// paths with "/", "/usr", "/usr/share"; the subfolders follow.
void TDirectoryListBox::Fill() {
    itemPaths_.clear();
    std::vector<std::string> names;
    // The levels: "/", then each folder down to the current one.
    std::string level = "/";
    itemPaths_.push_back(level);
    names.push_back("/");
    // relative_path leaves out the root, which was added above. For "/" itself the loop does not
    // run.
    for (const fs::path& part : fs::path(directory_).relative_path()) {
        level = forms::JoinPath(level, part.string());
        itemPaths_.push_back(level);
        names.push_back(part.string());
    }
    // Taken before the subfolders are appended, so it is the row of the current folder: 2 for
    // "/usr/share".
    size_t current = itemPaths_.size() - 1;
    std::vector<std::string> subfolders;
    std::error_code error;
    // The error_code overloads keep an unreadable folder from throwing; the listing just ends
    // there. Each entry has its own typeError, so one bad entry does not stop the rest.
    for (fs::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!name.empty() && name[0] != '.' && it->is_directory(typeError)) subfolders.push_back(std::move(name));
    }
    std::sort(subfolders.begin(), subfolders.end(), forms::NameBefore);
    for (const std::string& name : subfolders) {
        itemPaths_.push_back(forms::JoinPath(directory_, name));
        names.push_back(name);
    }

    QListWidget* list = ListWidget();
    // Holds back the widget's selection signals while the rows are replaced, and until the new
    // current row is set at the end.
    QSignalBlocker block(list);
    list->clear();
    QIcon open = qApp != nullptr ? qApp->style()->standardIcon(QStyle::SP_DirOpenIcon) : QIcon();
    QIcon closed = qApp != nullptr ? qApp->style()->standardIcon(QStyle::SP_DirIcon) : QIcon();
    for (size_t i = 0; i < names.size(); ++i) {
        auto* item = new QListWidgetItem(i <= current ? open : closed, QString());
        forms::SetItemText(item, names[i]);
        list->addItem(item);
    }
    SetItemIndex(static_cast<int>(current));
}

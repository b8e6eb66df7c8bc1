// The file, folder and drive lists on real folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QComboBox>
#include <QListWidget>

#include "FileCtrl.h"
#include "Forms.h"

namespace fs = std::filesystem;

namespace {

class FileCtrlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        InitializeFormsUnit();
    }
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folders.
        // The remove_all that follows clears what an interrupted run with the same id may have
        // left.
        root_ = fs::temp_directory_path() / ("filectrl-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "Pictures" / "old");
        fs::create_directories(root_ / "archive");
        fs::create_directories(root_ / "folder.bmp");  // a folder is never a file entry
        // The names mix upper and lower case, a hidden file and a non-picture. "a.bmp" and "A.BMP"
        // are two files only on a case-sensitive file system.
        for (const char* name : {"b.JPG", "a.bmp", "C.gif", "notes.txt", ".hidden.bmp", "scan.Tif", "A.BMP"})
            std::ofstream(root_ / name) << "x";
        std::ofstream(root_ / "Pictures" / "inside.png") << "x";
    }
    void TearDown() override { fs::remove_all(root_); }
    static std::vector<std::string> ItemsOf(TListBox& list) {
        std::vector<std::string> items;
        for (int i = 0; i < list.Items().Count(); ++i) items.push_back(list.Items().Get(i));
        return items;
    }
    fs::path root_;
};

TEST(MaskTest, PatternsMatchWithoutRegardToCase) {
    // The blank before the last pattern is deliberate: "y.jpg" must match in spite of it.
    const std::string mask = "*.BMP;*.GIF; *.JPG";
    struct Case {
        const char* name;
        bool matches;
    } cases[] = {
        {"photo.bmp", true},  {"PHOTO.BMP", true}, {"x.Gif", true},     {"y.jpg", true},
        {"y.jpeg", false},    {"bmp", false},      {"a.bmp.txt", false}, {"a.txt.bmp", true},
    };
    // A pattern has to cover the whole name: "a.bmp.txt" fails because text follows the extension,
    // and "bmp" fails because it has no dot.
    for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, mask), c.matches) << c.name;
    // Read literally, "*.*" would ask for a dot. As on Windows it takes names without one too.
    EXPECT_TRUE(MatchesMask("README", "*.*"));
    EXPECT_TRUE(MatchesMask("a1.png", "a?.PNG"));
    // The question mark stands for a single character, and here two lie between the "a" and the
    // dot.
    EXPECT_FALSE(MatchesMask("ab1.png", "a?.PNG"));
    // An empty mask matches nothing, not everything.
    EXPECT_FALSE(MatchesMask("anything", ""));
}

TEST_F(FileCtrlTest, FileListShowsMatchingFilesSortedWithoutRegardToCase) {
    TFileListBox list(nullptr);
    list.SetMask("*.BMP;*.GIF;*.JPG;*.TIF");
    // The folder is stored in its plain form without the trailing "/./", which matters because
    // FileName joins folder and entry with a slash of its own.
    list.SetDirectory(root_.string() + "/./");
    EXPECT_EQ(list.Directory(), root_.string());
    // The two names that differ only in case stand side by side, capitals first. The hidden file,
    // the text file and the folder named like a picture are left out.
    EXPECT_EQ(ItemsOf(list), (std::vector<std::string>{"A.BMP", "a.bmp", "b.JPG", "C.gif", "scan.Tif"}));
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.FileName(), "");
    list.SetItemIndex(2);
    EXPECT_EQ(list.FileName(), root_.string() + "/b.JPG");
    list.SetItemIndex(99);  // out of range: no selection, as on the original platform
    EXPECT_EQ(list.ItemIndex(), -1);
}

TEST_F(FileCtrlTest, SelectingByCodeRunsNoClickButTheUsersSelectionDoes) {
    TFileListBox list(nullptr);
    list.SetDirectory(root_.string());
    int clicks = 0;
    list.OnClick = [&](TObject*) { ++clicks; };
    list.SetItemIndex(0);
    list.Update();
    EXPECT_EQ(clicks, 0);
    // Row 0 is the one selected above, and Qt signals a change of the current row only when the
    // row differs, so the test moves to another one.
    list.ListWidget()->setCurrentRow(1);  // what a click on the second row does
    EXPECT_EQ(clicks, 1);
}

TEST_F(FileCtrlTest, FolderChangeUpdatesFileListAndLabelBeforeOnChange) {
    TFileListBox files(nullptr);
    TLabel label(nullptr);
    TDirectoryListBox folders(nullptr);
    files.SetMask("*.PNG");
    folders.SetDirectory(root_.string());
    // Linking passes on the folder that is already open: the file list has it before the folder
    // list changes again.
    folders.SetFileList(&files);
    folders.SetDirLabel(&label);
    EXPECT_EQ(files.Directory(), root_.string());

    std::vector<std::string> seenFiles;
    std::string seenLabel;
    int changes = 0;
    // The handler copies the file list and the label as they are at the moment of the call.
    // Reading them after SetDirectory would not show whether they were updated before or after the
    // event.
    folders.OnChange = [&](TObject*) {
        ++changes;
        seenFiles = ItemsOf(files);
        seenLabel = label.Caption();
    };
    std::string pictures = (root_ / "Pictures").string();
    folders.SetDirectory(pictures);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(seenFiles, std::vector<std::string>{"inside.png"});
    EXPECT_EQ(seenLabel, pictures);
    folders.SetDirectory(pictures + "/");  // the same folder: no change
    // A folder that does not exist is refused quietly: the old one stays open and OnChange does
    // not run.
    folders.SetDirectory((root_ / "missing").string());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(folders.Directory(), pictures);
}

TEST_F(FileCtrlTest, FolderListShowsPathFromRootThenSubfolders) {
    TDirectoryListBox folders(nullptr);
    folders.SetDirectory(root_.string());
    std::vector<std::string> items = ItemsOf(folders);
    fs::path below = root_.relative_path();
    // One entry per folder name on the path, plus one for "/". For a root_ of /tmp/filectrl-42
    // that is 2 + 1 = 3 levels: the open folder has index 2 and its three subfolders have 3 to 5.
    size_t levels = std::distance(below.begin(), below.end()) + 1;
    ASSERT_EQ(items.size(), levels + 3);
    EXPECT_EQ(items[0], "/");
    EXPECT_EQ(folders.GetItemPath(0), "/");
    EXPECT_EQ(folders.GetItemPath(int(levels) - 1), root_.string());
    EXPECT_EQ(folders.ItemIndex(), int(levels) - 1);
    // Case is ignored here as well; plain byte order would put "Pictures" first. Its own subfolder
    // "old" is absent, since the list goes one level below the open folder.
    EXPECT_EQ(std::vector<std::string>(items.end() - 3, items.end()),
              (std::vector<std::string>{"archive", "folder.bmp", "Pictures"}));

    // The last item, "Pictures": levels - 1 is the open folder and three subfolders follow it.
    // Selecting alone opens nothing, which is left to DblClick or OpenCurrent.
    folders.SetItemIndex(int(levels) + 2);
    folders.DblClick();  // opens the folder of the item
    EXPECT_EQ(folders.Directory(), (root_ / "Pictures").string());
    folders.SetItemIndex(0);
    folders.OpenCurrent();
    EXPECT_EQ(folders.Directory(), "/");
    EXPECT_EQ(folders.GetItemPath(1).substr(0, 1), "/");
    EXPECT_NE(folders.GetItemPath(1).substr(1, 1), "/");  // the root ends in "/" already
}

TEST_F(FileCtrlTest, DriveListTakesRealVolumesOfTheMountTable) {
    fs::path spaced = root_ / "my disk";
    fs::create_directories(spaced);
    fs::path table = root_ / "mounts";
    // The rows left out are proc, tmpfs, the squashfs image on a loop device, and the mount point
    // that is a file instead of a folder. The table writes a blank in a path as \040, its octal
    // code, which has to be decoded before the folder can be found. The repeated last row must not
    // list its volume twice.
    std::ofstream(table) << "proc /proc proc rw 0 0\n"
                         << "/dev/sda1 / ext4 rw 0 0\n"
                         << "tmpfs /tmp tmpfs rw 0 0\n"
                         << "/dev/sdb1 " << root_.string() << "/my\\040disk vfat rw 0 0\n"
                         << "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                         << "/dev/sda1 " << root_.string() << "/notes.txt ext4 rw 0 0\n"
                         << "/dev/sdb1 " << root_.string() << "/my\\040disk vfat rw 0 0\n";
    EXPECT_EQ(TDriveComboBox::MountedVolumes(table.string()),
              (std::vector<std::string>{"/", spaced.string()}));
}

TEST_F(FileCtrlTest, PickingADriveOpensItsRootInTheFolderList) {
    TDirectoryListBox folders(nullptr);
    TDriveComboBox drives(nullptr);
    drives.SetDirList(&folders);
    // This list comes from the machine's own mount table, so the test counts on no more than the
    // root, which stands first.
    ASSERT_GE(drives.Items().Count(), 1);
    EXPECT_EQ(drives.Items().Get(0), "/");
    // The folder list is moved away from "/" first, so that arriving there can only be the work of
    // the pick.
    folders.SetDirectory(root_.string());
    drives.SetItemIndex(0);
    // Qt emits activated for a user's choice and not for an index set from code, so the test emits
    // the signal itself.
    drives.ComboWidget()->activated(0);  // the user picks the first volume
    EXPECT_EQ(drives.Drive(), "/");
    EXPECT_EQ(folders.Directory(), "/");
}

}  // namespace

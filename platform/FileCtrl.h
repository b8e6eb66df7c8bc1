#pragma once
// The file, folder and drive lists. Paths are POSIX ones: "/" joins a folder
// and a name, and the root "/" already ends in one. The drive list shows the
// mounted volumes' roots. File masks match without regard to letter case.

#include <string>
#include <vector>

#include "StdCtrls.h"

class TLabel;
class TDirectoryListBox;

// Splits a mask such as "*.BMP;*.GIF" at its semicolons and tells whether a
// file name matches one of the patterns (* and ?, letter case ignored).
bool MatchesMask(const std::string& fileName, const std::string& mask);

// The files of one folder that match the mask, sorted by name without regard
// to letter case; folders and hidden files (names starting with a dot) are
// not listed.
class TFileListBox : public TListBox {
public:
    explicit TFileListBox(TComponent* owner);
    std::string ClassName() const override { return "TFileListBox"; }

    // "*.*" by default; several patterns are separated by semicolons.
    const std::string& Mask() const { return mask_; }
    void SetMask(const std::string& mask);
    // The process's current folder at first.
    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& directory);
    bool ShowGlyphs() const { return showGlyphs_; }
    void SetShowGlyphs(bool show);
    // The folder and the selected name joined; empty without a selection.
    std::string FileName() const;
    // Reads the folder again.
    void Update();

private:
    std::string mask_ = "*.*";
    std::string directory_;
    bool showGlyphs_ = false;
};

// The path from the root down to the current folder, one item per level,
// then the current folder's subfolders. A double-click (or Enter) on an item
// opens that folder.
class TDirectoryListBox : public TListBox {
public:
    explicit TDirectoryListBox(TComponent* owner);
    std::string ClassName() const override { return "TDirectoryListBox"; }

    // The process's current folder at first. Setting a folder that does not
    // exist changes nothing. A change updates the bound file list, then the
    // bound label, then runs OnChange.
    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& directory);
    TFileListBox* FileList() const { return fileList_; }
    void SetFileList(TFileListBox* fileList);
    TLabel* DirLabel() const { return dirLabel_; }
    void SetDirLabel(TLabel* label);
    // The folder item `index` stands for.
    std::string GetItemPath(int index) const;
    // Opens the folder of the selected item.
    void OpenCurrent();
    // Runs OnDblClick, then opens the selected item's folder.
    void DblClick() override;

    TNotifyEvent OnChange;

private:
    void Fill();
    std::string directory_;
    std::vector<std::string> itemPaths_;
    TFileListBox* fileList_ = nullptr;
    TLabel* dirLabel_ = nullptr;
};

// The roots of the mounted volumes; picking one opens it in the bound folder
// list. The volume holding the current folder is selected at first.
class TDriveComboBox : public TComboBox {
public:
    explicit TDriveComboBox(TComponent* owner);
    std::string ClassName() const override { return "TDriveComboBox"; }

    // The selected volume's root.
    std::string Drive() const;
    void SetDrive(const std::string& root);
    TDirectoryListBox* DirList() const { return dirList_; }
    void SetDirList(TDirectoryListBox* dirList) { dirList_ = dirList; }
    // Reads the mount table again.
    void UpdateDrives();

    // The mount points of real volumes in the mount table, "/" first.
    static std::vector<std::string> MountedVolumes(const std::string& mountTable = "/proc/self/mounts");

private:
    void DriveChanged();
    TDirectoryListBox* dirList_ = nullptr;
};

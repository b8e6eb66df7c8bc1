#pragma once
// The picture just loaded from a file, kept so that loading the same file
// again (same path, size and modification time) copies it instead of
// decoding it once more. Copies share their pixels until one side writes, so
// the picture kept here never changes behind its copies, nor they behind it.

#include <string>

class TGraphic;

namespace picture_cache {

// A file's size and modification time, with its inode and change time,
// which tell a file replaced or rewritten within one tick of the clock;
// not valid when it cannot be read.
struct FileStamp {
    bool valid = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0;
    long long modifiedSeconds = 0, modifiedNanoseconds = 0;
    long long changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& fileName);

// Fills `graphic` from the picture kept for this file when it is of the same
// class and the file's stamp is the same; false otherwise.
bool Reuse(TGraphic& graphic, const std::string& fileName, const FileStamp& stamp);
// Keeps a copy of `graphic`, just loaded from the file whose stamp before
// the load was `stamp`, in place of the picture kept so far.
void Keep(const TGraphic& graphic, const std::string& fileName, const FileStamp& stamp);
// Lets go of the kept picture.
void Clear();

}  // namespace picture_cache

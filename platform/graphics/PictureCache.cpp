// One picture is kept: the windows load the picture they have just shown
// (the start-up three times, a double-click once for the preview and once for
// the thumbnail), so the last one is the one asked for again.

#include "PictureCache.h"

#include <sys/stat.h>

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "Graphics.h"

namespace picture_cache {

namespace {

struct KeptPicture {
    std::mutex mutex;
    std::string fileName;
    FileStamp stamp;
    std::shared_ptr<const TGraphic> picture;
};

KeptPicture& Kept() {
    // Never destroyed: pictures hold GDI objects, whose table may already be
    // gone when static objects are destroyed at exit.
    static KeptPicture* kept = new KeptPicture;
    return *kept;
}

}  // namespace

FileStamp StampOf(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return FileStamp{};
    FileStamp stamp;
    stamp.valid = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedSeconds = info.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
    stamp.changedSeconds = info.st_ctim.tv_sec;
    stamp.changedNanoseconds = info.st_ctim.tv_nsec;
    return stamp;
}

bool Reuse(TGraphic& graphic, const std::string& fileName, const FileStamp& stamp) {
    if (!stamp.valid) return false;
    std::shared_ptr<const TGraphic> picture;
    {
        KeptPicture& kept = Kept();
        std::lock_guard lock(kept.mutex);
        if (kept.fileName != fileName || !(kept.stamp == stamp)) return false;
        picture = kept.picture;
    }
    if (!picture || &picture->ClassType() != &graphic.ClassType()) return false;
    graphic.Assign(picture.get());
    return true;
}

void Keep(const TGraphic& graphic, const std::string& fileName, const FileStamp& stamp) {
    std::shared_ptr<TGraphic> copy;
    if (stamp.valid) {
        try {
            copy.reset(graphic.ClassType().Create());
            copy->Assign(&graphic);
        } catch (const std::exception&) {
            // A picture that cannot be copied is simply not kept: the load
            // that made it has succeeded all the same.
            copy.reset();
        }
    }
    std::shared_ptr<const TGraphic> dropped;  // let go of outside the lock
    KeptPicture& kept = Kept();
    std::lock_guard lock(kept.mutex);
    kept.fileName = stamp.valid ? fileName : std::string();
    kept.stamp = stamp;
    dropped = std::exchange(kept.picture, std::move(copy));
}

void Clear() {
    std::shared_ptr<const TGraphic> dropped;  // let go of outside the lock
    KeptPicture& kept = Kept();
    std::lock_guard lock(kept.mutex);
    kept.fileName.clear();
    kept.stamp = FileStamp{};
    dropped = std::move(kept.picture);
}

}  // namespace picture_cache

#include "StoredPictures.h"

#include <algorithm>
#include <cstring>

#include "SysUtils.h"

// Written by the build from the files in resources/; ends with a null name.
extern const TStoredPicture StoredPictureTable[];

namespace {

// Reads embedded bytes in place; the program's resources cannot be written.
class TStoredPictureStream : public TStream {
public:
    explicit TStoredPictureStream(const TStoredPicture& picture) : picture_(picture) {}
    std::string ClassName() const override { return "TStoredPictureStream"; }

    int64_t Read(void* buffer, int64_t count) override {
        int64_t size = static_cast<int64_t>(picture_.Size);
        // Clamped at both ends: with 100 bytes, position 90 and a count of 20, 10 are read. A
        // position past the end or a negative count gives 0.
        int64_t available = std::clamp<int64_t>(size - position_, 0, std::max<int64_t>(count, 0));
        if (available > 0) std::memcpy(buffer, picture_.Data + position_, static_cast<size_t>(available));
        position_ += available;
        return available;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        int64_t base = origin == TSeekOrigin::soBeginning ? 0
                       : origin == TSeekOrigin::soCurrent ? position_
                                                          : static_cast<int64_t>(picture_.Size);
        // Stops at 0 but not at the end; Read then returns 0 there.
        position_ = std::max<int64_t>(base + offset, 0);
        return position_;
    }
    int64_t Size() override { return static_cast<int64_t>(picture_.Size); }

private:
    const TStoredPicture& picture_;
    int64_t position_ = 0;
};

}  // namespace

const TStoredPicture* FindStoredPicture(const std::string& name) {
    // The null name is the only end mark, so it must be tested before the comparison.
    for (const TStoredPicture* entry = StoredPictureTable; entry->Name != nullptr; ++entry)
        if (name == entry->Name) return entry;
    return nullptr;
}

void LoadStoredPicture(TPicture& picture, const std::string& name) {
    const TStoredPicture* stored = FindStoredPicture(name);
    if (stored == nullptr) throw Exception(Format("Ressource %s introuvable", {name}));
    TStoredPictureStream stream(*stored);
    picture.ReadData(stream);
}

void LoadStoredIcon(TIcon& icon, const std::string& name) {
    TPicture picture;
    LoadStoredPicture(picture, name);
    icon.Assign(picture.Graphic());
}

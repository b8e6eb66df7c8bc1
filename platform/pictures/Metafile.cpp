#include "Metafile.h"

#include <cstring>

#include "MetafileRecords.h"
#include "PictureMessages.h"
#include "ReaderErrors.h"
#include "StreamBytes.h"

GRAPHIC_CLASS_IMPLEMENTATION(TMetafile, TGraphic)

namespace {

// The clipboard's metafile formats, carrying the file's bytes.
enum : WORD { CF_METAFILEPICT = 3, CF_ENHMETAFILE = 14 };

std::shared_ptr<const MetafileRecords> ReadMetafile(TZeroedBytes file) {
    auto records = std::make_shared<MetafileRecords>();
    WithReaderErrors(picture_messages::InvalidMetafile, [&] {
        records->file = std::move(file);
        if (IsEnhancedMetafile(records->file.data(), records->file.size())) ReadEnhancedMetafile(*records);
        else ReadWindowsMetafile(*records);
    });
    return records;
}

// The metafile's own bytes from the stream, never the rest of the stream.
TZeroedBytes ReadMetafileFile(TStream& stream) {
    TZeroedBytes file;
    WithReaderErrors(picture_messages::InvalidMetafile, [&] {
        TStreamBytes bytes(stream);
        const bool enhanced = bytes.Reach(0, 44) && IsEnhancedMetafile(bytes.Data(), bytes.Size());
        file = bytes.Take(enhanced ? EnhancedMetafileExtent(bytes) : WindowsMetafileExtent(bytes));
    });
    return file;
}

}  // namespace

// It paints only its own pixels: the canvas shows through the rest.
TMetafile::TMetafile() {
    SetTransparent(true);
    SetModified(false);
}
TMetafile::~TMetafile() = default;

void TMetafile::Assign(const TPersistent* source) {
    if (source == nullptr) {
        records_.reset();
        width_ = height_ = 0;
        Changed(this);
    } else if (auto* metafile = dynamic_cast<const TMetafile*>(source)) {
        if (metafile != this) {
            // Sharing the pointer is enough, since the records are const and resizing one picture
            // changes only its own two numbers.
            records_ = metafile->records_;
            width_ = metafile->width_;
            height_ = metafile->height_;
        }
        Changed(this);
    } else {
        TGraphic::Assign(source);
    }
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
    if (records_) PlayMetafile(*records_, canvas, rect);
}

bool TMetafile::GetEmpty() const { return !records_; }
int TMetafile::GetWidth() const { return width_; }
int TMetafile::GetHeight() const { return height_; }
bool TMetafile::Enhanced() const { return records_ && records_->enhanced; }

// The size is where the picture draws itself by default; the records keep
// their own frame and are scaled into it.
void TMetafile::SetWidth(int width) {
    // Width and height change independently: a 200 by 100 picture set to width 100 becomes 100 by
    // 100.
    if (width == width_) return;
    width_ = width;
    Changed(this);
}
void TMetafile::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    Changed(this);
}

void TMetafile::LoadFromStream(TStream& stream) {
    // An exception while reading or parsing comes before the assignment, so the old picture and
    // its size survive.
    records_ = ReadMetafile(ReadMetafileFile(stream));
    width_ = records_->width;
    height_ = records_->height;
    Changed(this);
}

void TMetafile::SaveToStream(TStream& stream) {
    // A size set by hand is not written, so loading the saved bytes again brings back the records'
    // own size.
    if (records_) stream.WriteBuffer(records_->file.data(), static_cast<int64_t>(records_->file.size()));
}

void TMetafile::LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE) {
    if ((format != CF_ENHMETAFILE && format != CF_METAFILEPICT) || data == nullptr)
        throw EInvalidGraphic(picture_messages::MetafileClipboard);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(data));
    TZeroedBytes file(bytes, bytes + (bytes != nullptr ? GlobalSize(data) : 0));
    GlobalUnlock(data);
    records_ = ReadMetafile(std::move(file));
    width_ = records_->width;
    height_ = records_->height;
    Changed(this);
}

void TMetafile::SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) {
    if (!records_) throw EInvalidGraphic(picture_messages::MetafileClipboard);
    data = GlobalAlloc(GMEM_MOVEABLE, records_->file.size());
    void* target = GlobalLock(data);
    std::memcpy(target, records_->file.data(), records_->file.size());
    GlobalUnlock(data);
    // The loaded bytes decide the format, not the one passed in.
    format = records_->enhanced ? CF_ENHMETAFILE : CF_METAFILEPICT;
    palette = nullptr;
}

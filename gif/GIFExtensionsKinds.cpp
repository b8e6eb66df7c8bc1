// The graphic control, plain text and comment extensions.

#include <algorithm>

#include "GIFPicture.h"

template <class T>
static TGIFExtension* CreateExtension(TGIFSubImage* frame) {
    return new T(frame);
}

template <class T>
static const TGIFExtensionClass* ResolveToSelf(TStream&) {
    return &T::StaticClass();
}

#define GIF_EXTENSION_CLASS_IMPLEMENTATION(Name)                                                      \
    const TGIFExtensionClass& Name::StaticClass() {                                                  \
        static const TGIFExtensionClass metaclass{#Name, &CreateExtension<Name>, &ResolveToSelf<Name>}; \
        return metaclass;                                                                            \
    }

GIF_EXTENSION_CLASS_IMPLEMENTATION(TGIFGraphicControlExtension)
GIF_EXTENSION_CLASS_IMPLEMENTATION(TGIFTextExtension)
GIF_EXTENSION_CLASS_IMPLEMENTATION(TGIFCommentExtension)

// ---------------------------------------------------------------- graphic control

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* frame) : TGIFExtension(frame) {
    // The first graphic control extension of a frame is the one it uses.
    if (frame && !frame->ControlExtension()) frame->SetControlExtension(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    TGIFSubImage* frame = OwnerFrame();
    if (!frame) return;
    if (TransparencyFlag()) frame->SetIsTransparent(false);
    if (frame->ControlExtension() == this) frame->SetControlExtension(nullptr);
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    stream.WriteBuffer(controlBlock_.data(), 6);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    // The block is read by its own size; a block cut short keeps what was
    // read, with a warning.
    controlBlock_.fill(0);
    const int64_t got = stream.Read(controlBlock_.data(), 1);
    const int size = got == 1 ? controlBlock_[0] : 0;
    if (got == 1 && size == 4) {
        if (stream.Read(controlBlock_.data() + 1, 5) != 5) {
            RelayWarning(GIFWarningSeverity, gif_messages::PrematureEndOfData);
            return;
        }
        if (controlBlock_[5] != 0) {
            // The terminator is the size of further sub-blocks: pass them over.
            stream.Seek(-1, TSeekOrigin::soCurrent);
            SkipSubBlocks(stream);
            controlBlock_[5] = 0;
        }
    } else {
        const int wanted = std::min(size, 4);
        if (got != 1 || stream.Read(controlBlock_.data() + 1, wanted) != wanted) {
            RelayWarning(GIFWarningSeverity, gif_messages::PrematureEndOfData);
            return;
        }
        // A size of 0 was itself the terminator.
        if (size > 0) {
            stream.Seek(size - wanted, TSeekOrigin::soCurrent);
            SkipSubBlocks(stream);
        }
        // Written back as the standard block of four bytes.
        controlBlock_[0] = 4;
        controlBlock_[5] = 0;
    }
    if (TransparencyFlag() && OwnerFrame()) OwnerFrame()->SetIsTransparent(true);
}

void TGIFGraphicControlExtension::SetTransparencyFlag(bool value) {
    if (OwnerFrame()) OwnerFrame()->SetIsTransparent(value);
    controlBlock_[1] = uint8_t(value ? controlBlock_[1] | 0x01 : controlBlock_[1] & ~0x01);
}

void TGIFGraphicControlExtension::SetTransparentIndex(int value) {
    if (OwnerFrame()) {
        const int count = OwnerFrame()->ActiveColorMap().ColorCount();
        if (count > 0 && value >= count) {
            RelayWarning(GIFWarningSeverity, gif_messages::InvalidColorIndex);
            value = 0;
        }
    }
    controlBlock_[4] = uint8_t(value);
}

void TGIFGraphicControlExtension::SetDelayTime(uint16_t value) {
    controlBlock_[2] = uint8_t(value);
    controlBlock_[3] = uint8_t(value >> 8);
}

void TGIFGraphicControlExtension::SetDisposalMethod(int value) {
    controlBlock_[1] = uint8_t((controlBlock_[1] & 0xE3) | ((value * 4) & 0x1C));
}

// ---------------------------------------------------------------- plain text

TGIFTextExtension::TGIFTextExtension(TGIFSubImage* frame) : TGIFExtension(frame) {}

void TGIFTextExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    stream.WriteBuffer(textBlock_.data(), textBlock_.size());
    WriteSubBlockStrings(stream, textLines_);
}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    ReadExact(stream, textBlock_.data(), textBlock_.size());
    ReadSubBlockStrings(stream, textLines_);
}

// ---------------------------------------------------------------- comment

void TGIFCommentExtension::SaveToStream(TStream& stream) {
    // A comment without text would be the bytes 21 FE 00, whose terminator
    // giflib takes for a first sub-block, losing the rest of the file: such
    // a comment is not written at all.
    const TStringList& lines = CommentLines();
    bool hasText = false;
    for (int i = 0; i < lines.Count() && !hasText; ++i) hasText = !lines.Get(i).empty();
    if (!hasText) return;
    TGIFExtension::SaveToStream(stream);
    WriteSubBlockStrings(stream, lines);
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    commentLines_.Clear();
    readLines_.clear();
    ReadSubBlockLines(stream, readLines_);
}

TStringList& TGIFCommentExtension::CommentLines() {
    if (readLines_.empty()) return commentLines_;
    const std::string lines = std::move(readLines_);
    readLines_.clear();
    for (size_t start = 0; start < lines.size();) {
        const size_t end = lines.find('\0', start);
        commentLines_.Add(lines.substr(start, end - start));
        start = end + 1;
    }
    return commentLines_;
}

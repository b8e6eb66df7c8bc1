// The header: signature, version, logical screen descriptor and the global
// colour table.

#include <cctype>

#include "GIFPicture.h"

// Reads and writes the fixed start of a GIF file: six signature and version bytes, seven bytes of
// screen descriptor, then the global colour table if the packed byte announces one. Loading takes
// the packed byte as it stands; saving first rebuilds it from the picture and the map, so that the
// flag, the size bits and the colours that follow agree. The header owns the map, which lives as
// long as it does.
TGIFHeader::TGIFHeader(TGIFPicture* owner)
    : TGIFItem(owner), globalColorMap_(std::make_unique<TGIFGlobalColorMap>(this)) {
    ResetHeader();
}

TGIFHeader::~TGIFHeader() = default;

void TGIFHeader::ResetHeader() {
    globalColorMap_->ClearColors();
    screenDescriptor_ = TGIFScreenDescriptor{};
}

void TGIFHeader::Assign(const TPersistent* source) {
    if (auto header = dynamic_cast<const TGIFHeader*>(source)) {
        if (header == this) return;
        globalColorMap_->Assign(header->globalColorMap_.get());
        screenDescriptor_ = header->screenDescriptor_;
    } else if (auto map = dynamic_cast<const TGIFColorMap*>(source)) {
        // A colour map as the source brings colours only, so the screen descriptor goes back to
        // its defaults.
        ResetHeader();
        globalColorMap_->Assign(map);
    } else {
        TGIFItem::Assign(source);
    }
}

// 2 stands for GIF89a: the sort flag and the aspect ratio came with that version.
int TGIFHeader::RequiredVersion() const {
    return globalColorMap_->Sorted() || screenDescriptor_.AspectRatio != 0 ? 2 : 1;
}

void TGIFHeader::BuildPackedFields() {
    TGIFPicture* image = OwnerImage();
    const bool hasColors = globalColorMap_->ColorCount() > 0;
    const int resolution = image ? image->ImageColorResolution() : ColorResolution();
    uint8_t packed = uint8_t((resolution << 4) & 0x70);
    if (hasColors) {
        packed |= 0x80;
        if (globalColorMap_->Sorted()) packed |= 0x08;
        // The size is stored as its exponent less one: 3 index bits give 2, which the loader turns
        // into 2 << 2 = 8 colours.
        packed |= uint8_t((globalColorMap_->IndexBits() - 1) & 7);
    } else {
        const int bits = image ? image->ImageBitsPerPixel() : IndexBits();
        packed |= uint8_t((bits - 1) & 7);
    }
    screenDescriptor_.PackedFields = packed;
}

TColor TGIFHeader::BackgroundColor() { return globalColorMap_->ColorAt(screenDescriptor_.BackgroundIndex); }

// The first three bytes, cut at a zero byte and upper-cased, spell "GIF".
static bool IsGIFSignature(const uint8_t* bytes) {
    static const char expected[] = "GIF";
    for (int i = 0; i < 3; ++i) {
        if (bytes[i] == 0) return false;
        if (std::toupper(bytes[i]) != expected[i]) return false;
    }
    return true;
}

void TGIFHeader::LoadFromStream(TStream& stream) {
    // Kept because the second try is measured from where the header began, which need not be 0,
    // and six bytes have been read by then.
    const int64_t start = stream.Position();
    uint8_t signature[6];
    ReadExact(stream, signature, 6);
    if (!IsGIFSignature(signature)) {
        // A 4-byte prefix in front of the signature is accepted.
        stream.SetPosition(start + 4);
        ReadExact(stream, signature, 6);
        if (!IsGIFSignature(signature)) RaiseGIFError(gif_messages::InvalidSignature);
    }
    uint8_t bytes[7];
    ReadExact(stream, bytes, 7);
    // Both sizes are little-endian: the bytes 0x40, 0x01 give 320.
    screenDescriptor_.ScreenWidth = uint16_t(bytes[0] | (bytes[1] << 8));
    screenDescriptor_.ScreenHeight = uint16_t(bytes[2] | (bytes[3] << 8));
    screenDescriptor_.PackedFields = bytes[4];
    screenDescriptor_.BackgroundIndex = bytes[5];
    screenDescriptor_.AspectRatio = bytes[6];
    if (screenDescriptor_.PackedFields & 0x80)
        globalColorMap_->LoadFromStream(stream, 2 << (screenDescriptor_.PackedFields & 7));
    else
        globalColorMap_->ClearColors();
}

void TGIFHeader::SaveToStream(TStream& stream) {
    TGIFPicture* image = OwnerImage();
    // Without a picture the version is 0, so the error comes before any byte is written.
    const int version = image ? image->ImageVersion() : 0;
    if (version == 0) RaiseGIFError(gif_messages::UnsupportedVersion);
    stream.WriteBuffer(version == 1 ? "GIF87a" : "GIF89a", 6);
    BuildPackedFields();
    const TGIFScreenDescriptor& d = screenDescriptor_;
    const uint8_t bytes[7] = {uint8_t(d.ScreenWidth), uint8_t(d.ScreenWidth >> 8), uint8_t(d.ScreenHeight),
                              uint8_t(d.ScreenHeight >> 8), d.PackedFields, d.BackgroundIndex, d.AspectRatio};
    stream.WriteBuffer(bytes, 7);
    if (d.PackedFields & 0x80) globalColorMap_->SaveToStream(stream);
}

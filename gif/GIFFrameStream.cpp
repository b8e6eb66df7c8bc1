// Reading and writing one frame: its extensions, image descriptor, local
// colour table and image data.

#include "GIFPicture.h"

// Converts a frame between its bytes and the descriptor, colour map and pixel buffer it holds.
// Loading relies on the order of its steps: the control extension supplies the fill index, and the
// colour table supplies the count that bounds the decoded indexes, so both must be in place before
// ReadImageData runs. ReadDescriptor joins two-byte values low byte first, so 0x2C, 0x01 gives
// 300, and SaveToStream splits them the same way.
void TGIFSubImage::ReadDescriptor(TStream& stream) {
    uint8_t bytes[10];
    ReadExact(stream, bytes, 10);
    descriptor_.Separator = bytes[0];
    descriptor_.Left = uint16_t(bytes[1] | (bytes[2] << 8));
    descriptor_.Top = uint16_t(bytes[3] | (bytes[4] << 8));
    descriptor_.Width = uint16_t(bytes[5] | (bytes[6] << 8));
    descriptor_.Height = uint16_t(bytes[7] | (bytes[8] << 8));
    // Bit 0x80 announces a local colour table and the low three bits its size: 0x87 gives 2 << 7 =
    // 256 entries.
    descriptor_.PackedFields = bytes[9];
}

namespace {

// From this size up the allocator maps fresh pages for a block, and they are
// zero already: a frame whose fill is 0 costs then only the rows its data
// reach, however large its descriptor says it is. Smaller frames are written
// whole instead, which costs less than clearing them first.
constexpr int64_t ZeroedFrameBytes = int64_t(32) << 20;

}  // namespace

void TGIFSubImage::LoadFromStream(TStream& stream) {
    ClearFrame();
    extensionList_.FetchItems(stream, this);
    uint8_t next = 0;
    if (!TryReadByte(stream, next)) return;
    stream.Seek(-1, TSeekOrigin::soCurrent);
    if (next == 0x3B || next == 0) return;

    ReadDescriptor(stream);
    TGIFPicture* image = OwnerImage();
    if (descriptor_.Width == 0 || descriptor_.Height == 0) {
        descriptor_.Width = uint16_t(image ? image->Width() : 0);
        descriptor_.Height = uint16_t(image ? image->Height() : 0);
        RelayWarning(GIFWarningSeverity, gif_messages::ExceedsLogicalScreen);
    }
    // The bounds are not compared with the logical screen: a frame may lie
    // partly or wholly outside it, and only its part on the screen is shown.
    if (descriptor_.PackedFields & 0x80) localColorMap_.LoadFromStream(stream, 2 << (descriptor_.PackedFields & 7));

    const uint8_t fill = isTransparent_ && controlExtension_ ? controlExtension_->TransparentIndex() : 0;
    const bool prefilled = fill == 0 && int64_t(descriptor_.Width) * descriptor_.Height >= ZeroedFrameBytes;
    AllocatePixelBuffer(prefilled);
    ReadImageData(stream, pixels_.get(), descriptor_.Width, descriptor_.Height, InterlaceFlag(), fill,
                  ActiveColorMap().ColorCount(),
                  [this](int severity, const std::string& message) { RelayWarning(severity, message); }, prefilled);
}

void TGIFSubImage::SaveToStream(TStream& stream) {
    extensionList_.StoreItems(stream);
    if (IsEmpty()) return;
    BuildPackedFields();
    const TGIFImageDescriptor& d = descriptor_;
    const uint8_t bytes[10] = {d.Separator,        uint8_t(d.Left),  uint8_t(d.Left >> 8),   uint8_t(d.Top),
                               uint8_t(d.Top >> 8), uint8_t(d.Width), uint8_t(d.Width >> 8), uint8_t(d.Height),
                               uint8_t(d.Height >> 8), d.PackedFields};
    stream.WriteBuffer(bytes, 10);
    localColorMap_.SaveToStream(stream);

    int colorCount, bits;
    if (localColorMap_.ColorCount() > 0) {
        colorCount = localColorMap_.ColorCount();
        bits = localColorMap_.IndexBits();
    } else {
        bits = OwnerImage() ? OwnerImage()->ImageBitsPerPixel() : 0;
        colorCount = 1 << bits;
    }
    const TGIFCompressionKind compression =
        OwnerImage() ? OwnerImage()->CompressionKind() : TGIFCompressionKind::gckLZW;
    WriteImageData(stream, pixels_.get(), d.Width, d.Height, InterlaceFlag(), colorCount, bits, compression);
}

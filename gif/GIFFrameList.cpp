// The block sequence after the header: the frames up to the trailer, and the
// trailer byte itself.

#include <cmath>

#include "GIFPicture.h"

// Loads the frames by peeking at one byte, putting it back, and letting a new TGIFSubImage read
// itself from there. FetchItems returns with the trailer byte still unread, so TGIFTrailer has to
// load after it, and saving needs StoreItems before the trailer in the same way. PercentOf turns
// the stream position or the frame count into the progress shown.
TGIFSubImage* TGIFFrameList::ItemAt(int index) const {
    return static_cast<TGIFSubImage*>(TGIFList::ItemAt(index));
}

static uint8_t PercentOf(int64_t part, int64_t whole) {
    // An empty total counts as finished, which also avoids dividing by zero; 1 of 3 gives 33.
    if (whole <= 0) return 100;
    return uint8_t(std::clamp<int64_t>(Round(double(part) * 100.0 / double(whole)), 0, 100));
}

// Reads the next byte that is not 0; false at the end of the stream.
static bool NextBlockByte(TStream& stream, uint8_t& byte) {
    do {
        if (!TryReadByte(stream, byte)) return false;
    } while (byte == 0);
    return true;
}

void TGIFFrameList::FetchItems(TStream& stream, TObject* owner) {
    auto image = dynamic_cast<TGIFPicture*>(owner);
    if (!image) throw EConvertError(gif_messages::InvalidTypecast);
    uint8_t byte = 0;
    if (!NextBlockByte(stream, byte)) return;
    for (;;) {
        stream.Seek(-1, TSeekOrigin::soCurrent);
        if (byte == 0x3B) return;
        if (byte != 0x21 && byte != 0x2C) {
            RelayWarning(GIFWarningSeverity, gif_messages::UnknownBlockType);
            return;
        }
        // If LoadFromStream throws, this frame is freed while those already added stay in the
        // list.
        auto frame = std::make_unique<TGIFSubImage>(image);
        frame->LoadFromStream(stream);
        AddItem(frame.release());
        image->Progress(this, TProgressStage::psRunning, PercentOf(stream.Position(), stream.Size()),
                        DecodeWhileLoading, TRect{}, gif_messages::ProgressLoading);
        // Also steps over a zero byte at which the frame stopped after its extensions.
        if (!NextBlockByte(stream, byte)) return;
    }
}

void TGIFFrameList::StoreItems(TStream& stream) {
    const int count = ItemCount();
    for (int i = 0; i < count; ++i) {
        ItemAt(i)->SaveToStream(stream);
        if (OwnerImage())
            OwnerImage()->Progress(this, TProgressStage::psRunning, PercentOf(i + 1, count), false, TRect{},
                                   gif_messages::ProgressSaving);
    }
}

void TGIFTrailer::SaveToStream(TStream& stream) { WriteByte(stream, 0x3B); }

void TGIFTrailer::LoadFromStream(TStream& stream) {
    uint8_t byte = 0;
    // A stream that ends without a trailer passes silently; a different byte warns and is
    // consumed.
    if (TryReadByte(stream, byte) && byte != 0x3B) RelayWarning(GIFWarningSeverity, gif_messages::InvalidTrailer);
}

// Application extensions: the identifier block, the loop extension and the
// raw keeper of unknown applications.

#include "GIFPicture.h"

// Looks at the identifier block once: a known identifier gives its class,
// anything else the raw keeper, which also raises the errors of a block that
// is too small or cut short.
static const TGIFExtensionClass* ResolveApplicationClass(TStream& stream) {
    uint8_t size = 0;
    if (!TryReadByte(stream, size)) return nullptr;
    TGIFApplicationIdentifier identifier{};
    if (size == 11 && stream.Read(identifier.data(), 11) == 11)
        if (const TGIFExtensionClass* known = LookupIdentifier(identifier)) return known;
    return &TGIFUnknownAppExtension::StaticClass();
}

const TGIFExtensionClass& TGIFApplicationExtension::StaticClass() {
    // Abstract: it only resolves to the class that reads the block.
    static const TGIFExtensionClass metaclass{"TGIFApplicationExtension", nullptr, &ResolveApplicationClass};
    return metaclass;
}

const TGIFExtensionClass& TGIFUnknownAppExtension::StaticClass() {
    static const TGIFExtensionClass metaclass{
        "TGIFUnknownAppExtension", [](TGIFSubImage* frame) -> TGIFExtension* { return new TGIFUnknownAppExtension(frame); },
        &ResolveApplicationClass};
    return metaclass;
}

const TGIFExtensionClass& TGIFAppExtNSLoop::StaticClass() {
    static const TGIFExtensionClass metaclass{
        "TGIFAppExtNSLoop", [](TGIFSubImage* frame) -> TGIFExtension* { return new TGIFAppExtNSLoop(frame); },
        &ResolveApplicationClass};
    return metaclass;
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    WriteByte(stream, 11);
    stream.WriteBuffer(identifier_.data(), identifier_.size());
    SaveData(stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    const uint8_t size = ReadByte(stream);
    if (size < 10) {
        // Too short to hold an identifier: no application can read it, and
        // the picture does without it. A size of 0 is itself the terminator.
        RelayWarning(GIFWarningSeverity, gif_messages::UnsupportedAppBlockSize);
        if (size > 0) {
            stream.Seek(size, TSeekOrigin::soCurrent);
            SkipSubBlocks(stream);
        }
        Discard();
        return;
    }
    identifier_.fill(0);
    if (size == 10) {
        ReadExact(stream, identifier_.data(), 10);
    } else {
        ReadExact(stream, identifier_.data(), 11);
        if (size > 11) stream.Seek(size - 11, TSeekOrigin::soCurrent);
    }
    LoadData(stream);
}

// ---------------------------------------------------------------- sub-blocks

void TGIFBlock::WriteBlock(TStream& stream) const {
    WriteByte(stream, byteCount_);
    stream.WriteBuffer(bytes_.data(), byteCount_);
}

void TGIFBlock::ReadBlock(TStream& stream) { ReadExact(stream, bytes_.data(), byteCount_); }

void TGIFUnknownAppExtension::SaveData(TStream& stream) {
    for (const auto& block : rawBlocks_) block->WriteBlock(stream);
    WriteByte(stream, 0);
}

void TGIFUnknownAppExtension::LoadData(TStream& stream) {
    rawBlocks_.clear();
    uint8_t size = 0;
    if (!TryReadByte(stream, size)) return;
    while (size != 0) {
        auto block = std::make_unique<TGIFBlock>(size);
        block->ReadBlock(stream);
        rawBlocks_.push_back(std::move(block));
        if (!TryReadByte(stream, size)) return;
    }
}

// ---------------------------------------------------------------- loop extension

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* frame) : TGIFApplicationExtension(frame) {
    static const char id[] = "NETSCAPE2.0";
    std::copy(id, id + 11, Identifier().begin());
}

void TGIFAppExtNSLoop::SaveData(TStream& stream) {
    const uint8_t loop[4] = {3, 1, uint8_t(repeatCount_), uint8_t(repeatCount_ >> 8)};
    stream.WriteBuffer(loop, 4);
    if (bufferBytes_ != 0) {
        const uint8_t buffer[6] = {5, 2, uint8_t(bufferBytes_), uint8_t(bufferBytes_ >> 8), uint8_t(bufferBytes_ >> 16),
                                   uint8_t(bufferBytes_ >> 24)};
        stream.WriteBuffer(buffer, 6);
    }
    WriteByte(stream, 0);
}

void TGIFAppExtNSLoop::LoadData(TStream& stream) {
    uint8_t size = ReadByte(stream);
    while (size != 0) {
        const uint8_t id = ReadByte(stream);
        int rest = size - 1;
        if (((id & 7) == 1 && size < 3) || ((id & 7) == 2 && size < 5)) {
            // A loop or buffer sub-block too short for its number: the
            // extension says nothing reliable and is passed over whole, so
            // the frames play as if it were not there.
            RelayWarning(GIFWarningSeverity, gif_messages::InvalidGIFData);
            if (rest > 0) stream.Seek(rest, TSeekOrigin::soCurrent);
            SkipSubBlocks(stream);
            Discard();
            return;
        }
        if ((id & 7) == 1) {
            uint8_t bytes[2];
            ReadExact(stream, bytes, 2);
            repeatCount_ = uint16_t(bytes[0] | (bytes[1] << 8));
            rest = size - 3;
        } else if ((id & 7) == 2) {
            uint8_t bytes[4];
            ReadExact(stream, bytes, 4);
            bufferBytes_ = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                           (uint32_t(bytes[3]) << 24);
            rest = size - 5;
        }
        if (rest > 0) stream.Seek(rest, TSeekOrigin::soCurrent);
        size = ReadByte(stream);
    }
}

// The clipboard format "GIF Image": the GIF file's bytes in a global memory
// block.

#include <cstring>

#include "GIFPicture.h"

// Carries a picture over the clipboard as the complete bytes of a GIF file, going through the same
// stream methods as files do. Loading copies the block into a memory stream and also accepts
// CF_BITMAP, which becomes a one-frame picture.
void TGIFPicture::LoadFromGlobalMemory(HGLOBAL data) {
    const void* bytes = GlobalLock(data);
    struct Unlock {
        HGLOBAL block;
        ~Unlock() { GlobalUnlock(block); }
    } unlock{data};
    TMemoryStream stream;
    const size_t size = GlobalSize(data);
    if (bytes && size > 0) stream.WriteBuffer(bytes, int64_t(size));
    stream.SetPosition(0);
    LoadFromStream(stream);
}

void TGIFPicture::LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE palette) {
    if (!data) data = GetClipboardData(format);
    // A format id of 0 is ruled out first, so it can never match a format argument of 0.
    if (data && GIFClipboardFormat() != 0 && format == GIFClipboardFormat()) {
        LoadFromGlobalMemory(data);
        return;
    }
    if (!data || format != CF_BITMAP) RaiseGIFError(gif_messages::ClipboardFormatUnsupported);
    TBitmap bitmap;
    bitmap.LoadFromClipboardFormat(format, data, palette);
    Assign(&bitmap);
}

void TGIFPicture::SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) {
    if (GetEmpty()) return;
    // The bitmap rendering goes back to the caller, who places it.
    if (TBitmap* composed = ComposedBitmap()) composed->SaveToClipboardFormat(format, data, palette);
    TMemoryStream stream;
    SaveToStream(stream);
    // SetClipboardData requires memory allocated as moveable.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size_t(stream.Size()));
    if (!block) return;
    if (void* bytes = GlobalLock(block)) {
        std::memcpy(bytes, stream.Memory(), size_t(stream.Size()));
        GlobalUnlock(block);
    }
    // Once this succeeds the system owns the block, so it is freed here only on failure.
    if (!SetClipboardData(GIFClipboardFormat(), block)) {
        GlobalFree(block);
        RaiseGIFError(gif_messages::ClipboardStoreFailed);
    }
}

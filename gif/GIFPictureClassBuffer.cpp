// The buffer bitmap of logical-screen size: the composed first frame, or the
// blank picture the draw painter paints the animation into.

#include "GIFPicture.h"

std::unique_ptr<TBitmap> TGIFPicture::NewBuffer() {
    // A logical screen of any size loads; only a bitmap of its size has to
    // stay within the ceiling (at the deepest format it may be drawn in).
    if (!FitsBitmapCeiling(GetWidth(), GetHeight(), 32)) RaiseGIFError(gif_messages::PictureTooLarge);
    auto buffer = std::make_unique<TBitmap>();
    // Whatever is painted into the buffer makes the picture's owner repaint.
    buffer->OnChange = [this](TObject* sender) { Changed(sender); };
    return buffer;
}

TBitmap* TGIFPicture::ComposedBitmap() {
    if (GetEmpty()) return nullptr;
    if (bufferBitmap_) return bufferBitmap_.get();
    auto buffer = NewBuffer();
    TGIFSubImage* first = Frame(0);
    // A first frame that covers the whole screen is the composed picture.
    if (first->Left() == 0 && first->Top() == 0 && first->Width() == GetWidth() && first->Height() == GetHeight()) {
        if (TBitmap* rendered = first->EnsureBitmap()) buffer->Assign(rendered);
    } else {
        buffer->SetPalette(CopyPalette(GetPalette()));
        buffer->SetHeight(GetHeight());
        buffer->SetWidth(GetWidth());
        first->PaintTo(buffer->Canvas(), buffer->Canvas().ClipRect(), false, false);
    }
    bufferBitmap_ = std::move(buffer);
    return bufferBitmap_.get();
}

TBitmap* TGIFPicture::NeedBuffer() {
    if (bufferBitmap_) return bufferBitmap_.get();
    auto buffer = NewBuffer();
    buffer->SetPalette(CopyPalette(GetPalette()));
    buffer->SetHeight(GetHeight());
    buffer->SetWidth(GetWidth());
    bufferBitmap_ = std::move(buffer);
    return bufferBitmap_.get();
}

void TGIFPicture::AssignTo(TPersistent* dest) const {
    if (auto bitmap = dynamic_cast<TBitmap*>(dest)) {
        // Composing keeps the result in the picture's buffer.
        bitmap->Assign(const_cast<TGIFPicture*>(this)->ComposedBitmap());
        return;
    }
    TGraphic::AssignTo(dest);
}

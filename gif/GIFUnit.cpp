// The unit's start-up and shutdown: the picture registration, the display
// depth test and the idle thread that keeps the synchronisation queue alive.

#include "GIFPicture.h"

namespace {

// A thread object that never runs.
class TDummyThread : public TThread {
public:
    TDummyThread() : TThread(true) {}
    std::string ClassName() const override { return "TDummyThread"; }

protected:
    void Execute() override {}
};

bool LowColorDisplayState = false;
WORD GIFClipboardFormatState = 0;
std::unique_ptr<TDummyThread> IdleThread;

}  // namespace

bool LowColorDisplay() { return LowColorDisplayState; }

WORD GIFClipboardFormat() { return GIFClipboardFormatState; }

void RegisterGIFGraphic() {
    TPicture::RegisterFileFormat("GIF", gif_messages::GIFImageDescription, TGIFPicture::StaticClass());
    GIFClipboardFormatState = WORD(RegisterClipboardFormatA(gif_messages::GIFImageDescription));
    TPicture::RegisterClipboardFormat(GIFClipboardFormatState, TGIFPicture::StaticClass());
    HDC screen = GetDC(nullptr);
    struct Release {
        HDC dc;
        ~Release() { ReleaseDC(nullptr, dc); }
    } release{screen};
    LowColorDisplayState = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) <= 8;
    IdleThread = std::make_unique<TDummyThread>();
}

void UnregisterGIFGraphic() {
    FreeExtensionRegistries();
    TPicture::UnregisterGraphicClass(TGIFPicture::StaticClass());
    IdleThread.reset();
}

void InitializeGIFPictureUnit() { RegisterGIFGraphic(); }

void FinalizeGIFPictureUnit() { UnregisterGIFGraphic(); }

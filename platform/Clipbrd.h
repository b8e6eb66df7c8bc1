#pragma once
// The clipboard object over the clipboard calls of Windows.h. On the desktop
// one entry carries every format set between an open and a close, each under
// the MIME type "application/x-tavrelin-clipboard;format=<name>" (the
// registered name, or CF_BITMAP, CF_DIB, CF_PALETTE, CF_<number>).

#include <string>

#include "Windows.h"

class TClipboard {
public:
    // Opens nest; the clipboard is closed by the last Close.
    void Open();
    void Close();
    // Empties the clipboard (opening it for the call when it is closed).
    void Clear();
    bool HasFormat(UINT format) const;
    // The clipboard takes the block. The first format set after Open
    // empties the clipboard, so one Open ... Close makes one entry.
    void SetAsHandle(UINT format, HGLOBAL data);
    // The clipboard's own block, or none.
    HGLOBAL GetAsHandle(UINT format);

private:
    int openCount_ = 0;
    bool emptied_ = false;
};

TClipboard& Clipboard();

// The MIME type that carries a format on the desktop's clipboard.
std::string ClipboardMimeType(UINT format);

// Frees the clipboard's blocks; the desktop keeps what was copied.
void FinalizeClipbrdUnit();

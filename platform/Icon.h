#pragma once
// The platform icon: ICO files with their colour images and AND masks.

#include "Graphics.h"

struct HICON__;
using HICON = HICON__*;

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot, yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
// Gives the caller its own copies of the icon's mask and colour bitmaps.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DestroyIcon(HICON icon);

class TIcon : public TGraphic {
    DECLARE_GRAPHIC_CLASS(TIcon)
public:
    TIcon();
    ~TIcon() override;

    void Assign(const TPersistent* source) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool GetEmpty() const override;
    int GetHeight() const override;
    int GetWidth() const override;
    void SetHeight(int height) override;
    void SetWidth(int width) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE palette) override;
    void SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) override;

    HICON Handle() const;
    void SetHandle(HICON icon);
    HICON ReleaseHandle();

private:
    struct Image;
    std::shared_ptr<Image> image_;
};

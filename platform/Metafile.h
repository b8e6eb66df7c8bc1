#pragma once
// The platform metafile: placeable and plain Windows metafiles and enhanced
// metafiles, played back onto a canvas.

#include "Graphics.h"

// The records of a loaded metafile, shared by its copies.
struct MetafileRecords;

class TMetafile : public TGraphic {
    DECLARE_GRAPHIC_CLASS(TMetafile)
public:
    TMetafile();
    ~TMetafile() override;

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

    // True for an enhanced metafile.
    bool Enhanced() const;

private:
    std::shared_ptr<const MetafileRecords> records_;
    int width_ = 0, height_ = 0;
};

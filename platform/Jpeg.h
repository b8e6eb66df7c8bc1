#pragma once
// The platform JPEG picture: baseline and progressive JPEG files, grey and
// colour, decoded by libjpeg into a bitmap when loaded.

#include <cstdint>
#include <memory>
#include <vector>

#include "Graphics.h"

class TJPEGImage : public TGraphic {
    DECLARE_GRAPHIC_CLASS(TJPEGImage)
public:
    TJPEGImage();
    ~TJPEGImage() override;

    // Copies another JPEG picture (sharing its data); nullptr empties this one.
    void Assign(const TPersistent* source) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool GetEmpty() const override;
    int GetHeight() const override;
    int GetWidth() const override;
    HPALETTE GetPalette() const override;
    // The size is the file's: a different one raises EInvalidGraphicOperation.
    void SetHeight(int height) override;
    void SetWidth(int width) override;
    // Reads the rest of the stream as one JPEG file. A damaged file raises
    // EInvalidGraphic, one cut short EReadError; this picture then keeps
    // what it held before.
    void LoadFromStream(TStream& stream) override;
    // Writes the file's bytes as they were read.
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE palette) override;
    // Puts the decoded bitmap on the clipboard.
    void SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) override;

    // The decoded picture: 24-bit B,G,R rows, or 8-bit with a grey palette
    // for a grey file. Empty for an empty picture.
    const TBitmap& Bitmap() const;
    bool Grayscale() const;

protected:
    // A bitmap is given a copy of the decoded picture.
    void AssignTo(TPersistent* dest) const override;

private:
    struct Data;
    std::shared_ptr<const Data> data_;
    TBitmap emptyBitmap_;
};

// Registers "jpeg" and "jpg" with the platform's picture registry.
void InitializeJpegUnit();
// Removes the JPEG class's rows again.
void FinalizeJpegUnit();

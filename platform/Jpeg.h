#pragma once
// The platform JPEG picture: baseline and progressive JPEG files, grey and
// colour, decoded by libjpeg. A camera picture is mostly drawn much smaller
// than it is, so it is decoded at the scale its drawing needs: reduced by
// libjpeg's DCT scaling when the target is several times smaller, whole when
// its pixels are asked for or it is drawn near its size.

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
    // Draws the decode whose scale fits the rectangle (ScaleFor).
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool GetEmpty() const override;
    int GetHeight() const override;
    int GetWidth() const override;
    HPALETTE GetPalette() const override;
    // The size is the file's: a different one raises EInvalidGraphicOperation.
    void SetHeight(int height) override;
    void SetWidth(int width) override;
    // The decode that Draw would take for this size, stretched to it.
    std::unique_ptr<TGraphic> ReducedCopy(int width, int height) override;
    // Reads the rest of the stream as one JPEG file. The file is decoded at
    // its smallest scale at once, which reads all of its data: a damaged
    // file raises EInvalidGraphic, one cut short EReadError, and this picture
    // then keeps what it held before.
    void LoadFromStream(TStream& stream) override;
    // Writes the file's bytes as they were read.
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE palette) override;
    // Puts the decoded bitmap on the clipboard.
    void SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) override;

    // The decoded picture at full size: 24-bit B,G,R rows, or 8-bit with a
    // grey palette for a grey file. Empty for an empty picture.
    const TBitmap& Bitmap() const;
    // The decode at 1/`scale` (1, 2, 4 or 8) of the file's size, rounded up.
    const TBitmap& ScaledBitmap(int scale) const;
    // The scale at which a picture of this size is drawn into a rectangle of
    // `width` x `height`: the smallest of 1/2, 1/4 and 1/8 that still leaves
    // the picture at least twice the rectangle's size each way, else 1.
    static int ScaleFor(int pictureWidth, int pictureHeight, int width, int height);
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

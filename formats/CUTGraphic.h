#pragma once
// The Dr. Halo CUT reader: 8-bit palette indexes, run-length encoded line by
// line, with the colours in a palette file of the same name beside it.

#include <string>

#include "ReaderBase.h"

class TCUTGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TCUTGraphic)
public:
    // Notes the palette file beside the picture, then loads it.
    void LoadFromFile(const std::string& fileName) override;
    // The format has no signature: never True.
    bool RecognizeStream(TStream& stream) const override;
    // Reads width and height; the picture index is not used.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;

    const std::string& PaletteFileName() const { return paletteFileName_; }

protected:
    const char* FormatName() const override;
    // A zero side loads an empty picture, without an error.
    bool ZeroSideLoadsEmpty() override { return true; }
    const char* FirstStage() const override;
    // Reads the encoded lines.
    std::unique_ptr<TLoadContext> BeginLoad(TStream& stream) override;
    // The palette file's colours, or the grey ramp without one.
    HPALETTE BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) override;
    void TransferRows(TStream& stream, TLoadContext* context) override;

private:
    struct TEncodedLines;

    std::string paletteFileName_;
};

// The palette file of a CUT picture: its name with the extension ".pal" in
// the picture's letter case, then ".pal", then ".PAL", then any file of the
// folder whose name matches without regard to case; "" when there is none.
std::string FindCUTPaletteFile(const std::string& pictureName);

#pragma once
// The picture of a DOS binary EPS file: its TIFF preview section, loaded as a
// TIFF file of its own.

#include "TIFFGraphic.h"

class TEPSGraphic : public TTIFFGraphic {
    DECLARE_GRAPHIC_CLASS(TEPSGraphic)
public:
    // True when more than 30 bytes remain, the EPS signature stands first and
    // the header names a TIFF section after itself, of a length above 0.
    bool RecognizeStream(TStream& stream) const override;
    // Checks the signature only, then loads the TIFF section from where the
    // header says it starts; the section's length is not looked at.
    void LoadFromStream(TStream& stream) override;
};

#pragma once
// The windows' decorative pictures and the program's icon, embedded in the
// program the way the picture holder stores a picture: the class name as a
// length-prefixed string, then the picture's own data (a GIF file's bytes
// for "TGIFPicture", an ICO file's for "TIcon", a byte count and a BMP file
// for "TBitmap").

#include <cstddef>
#include <cstdint>
#include <string>

#include "Graphics.h"
#include "Icon.h"

struct TStoredPicture {
    const char* Name;
    const uint8_t* Data;
    size_t Size;
};

// The embedded picture named after its file (e.g. "Band.gif"); nullptr when
// there is none.
const TStoredPicture* FindStoredPicture(const std::string& name);

// Reads the embedded picture into `picture` through TPicture::ReadData. A
// picture whose class is not registered leaves `picture` empty without an
// error; a name that is not embedded raises Exception "Ressource %s
// introuvable".
void LoadStoredPicture(TPicture& picture, const std::string& name);

// The program's icon, as every window shows it.
inline constexpr const char* ProgramIconName = "Tavrelin.ico";
// Reads an embedded icon into `icon` as LoadStoredPicture does.
void LoadStoredIcon(TIcon& icon, const std::string& name);

#pragma once
// The GIF unit's exception class, its raising routine and the texts raised or
// relayed while image data is read and written.

#include <string>

#include "SysUtils.h"

// A fatal problem of a GIF picture; a descendant of the platform's
// invalid-graphic exception, so callers treat it as a picture that cannot be read.
class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

[[noreturn]] inline void RaiseGIFError(const std::string& message) { throw GIFException(message); }

namespace gif_messages {
inline constexpr const char* PrematureEndOfData = "Premature end of data";
inline constexpr const char* DecoderBitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* ColorNotInColorTable = "Color not in color table";
inline constexpr const char* InvalidStreamOperation = "Invalid stream operation";
inline constexpr const char* InvalidGIFData = "Invalid GIF data";
inline constexpr const char* InvalidColorIndex = "Invalid color index";
}  // namespace gif_messages

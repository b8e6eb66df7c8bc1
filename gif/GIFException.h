#pragma once
// The GIF unit's exception class and its raising routine, with the unit's
// texts.

#include <string>

#include "GIFStrings.h"
#include "SysUtils.h"

// A fatal problem of a GIF picture; a descendant of the platform's
// invalid-graphic exception, so callers treat it as a picture that cannot be read.
class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

[[noreturn]] inline void RaiseGIFError(const std::string& message) { throw GIFException(message); }

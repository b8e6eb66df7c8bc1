#pragma once
// Text records of metafiles: their runs drawn in the platform's one font,
// at any angle, aligned on their reference point as Windows aligns them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Windows.h"

// Text alignment flags.
enum : int { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
// Text output options.
enum : int { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };

struct MetafileTextRun {
    std::string text;  // UTF-8
    double x = 0, y = 0;  // the reference point in device pixels
    int pixelHeight = 13;  // the characters' height
    int weight = 400;
    double charWidth = 0;  // the average character width wanted; 0 the font's own
    double extra = 0;      // space added after each character
    bool italic = false, underline = false, strikeOut = false;
    double angle = 0;  // of the baseline, counter-clockwise, in radians
    int align = 0;
    // The device advance of each character along the baseline; empty when
    // the font's own advances place them.
    std::vector<double> advances;
    // With ETO_OPAQUE, filled with the background colour; with
    // ETO_CLIPPED, the text's clip. Device pixels.
    std::optional<RECT> opaque, clip;
};

// Draws the run with the context's text and background colours and mode,
// within its clip. Gives the advance of the whole run in device pixels.
double DrawMetafileText(HDC dc, const MetafileTextRun& run);

// Appends one code point to UTF-8 text.
void AppendUtf8(std::string& text, uint32_t code);
// Single-byte text of the files' character set, taken as Windows' Western
// code page (1252).
std::string AnsiToUtf8(const uint8_t* bytes, size_t count);

#pragma once
// The format table: one row per reader (and per group of the platform's own
// extensions), walked by the unit's start-up to register and by its shutdown
// to remove. A new reader is its own files plus one row here.

#include <cstdint>
#include <vector>

#include "Graphics.h"

// Kind flags stored with each extension.
inline constexpr uint8_t RasterKind = 8, MetafileKind = 16;
inline constexpr uint8_t TIFFKinds = 12, PhotoshopKinds = 10, PaintShopProKinds = 24;

struct TFormatExtension {
    const char* Ext;
    const char* CommonDescription;      // "" for none
    const char* IndividualDescription;  // "" for none
    uint8_t Kinds;
};

// How the unit's shutdown takes a row's extensions away.
enum class TFormatRemoval : uint8_t {
    AtClearAll,     // left to the registry's final ClearAll
    WholeClass,     // every extension of the class at once
    EachExtension,  // the row's own extensions, one by one
};

struct TFormatRow {
    const TGraphicClass& (*PictureClass)();
    std::vector<TFormatExtension> Extensions;  // in the order of registration
    TFormatRemoval Removal;
    int RemovalRank;  // rows removed at shutdown go in rising rank
};

// Every row, in the order of registration.
const std::vector<TFormatRow>& FormatTable();

#pragma once
// The GIF unit's start-up and shutdown: all the program's entry needs of it.

#include "Windows.h"

// Registers "GIF" ("GIF Image") with the platform's picture registry and the
// clipboard format, and tests the display depth.
void RegisterGIFGraphic();
// Frees the extension registries and removes the picture class.
void UnregisterGIFGraphic();
void InitializeGIFPictureUnit();
void FinalizeGIFPictureUnit();

// Set by the unit's start-up.
bool LowColorDisplay();
WORD GIFClipboardFormat();

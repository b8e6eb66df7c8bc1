#pragma once
// The program's start-up and shutdown around its message loop, shared by the
// program's entry and by what measures its start-up, so that both run the
// very same steps.

// The picture units' start-up: JPEG, the graphic formats, GIF.
void InitializeUnits();
// The application object, its title and icon, and the three windows.
void CreateProgramWindows();
// The windows, then the picture units in reverse order.
void FinalizeUnits();

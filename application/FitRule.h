#pragma once
// The rule that sizes and places a picture control in its box, shared by the
// main window's preview and the zoom window.

#include "Graphics.h"

// The bounds, in the box's coordinates, of the control that shows a
// `pictureWidth` x `pictureHeight` picture (0 x 0 when empty). A picture
// larger than the fit box on either side is scaled by the factor that brings
// its longer side to that side's limit; one that fits keeps its own size.
// The control is centred in the whole box, which may give negative offsets.
TRect FitPictureBounds(double pictureWidth, double pictureHeight, double maxWidth, double maxHeight, int boxWidth,
                       int boxHeight);

#include "FitRule.h"

#include "SysUtils.h"

TRect FitPictureBounds(double pictureWidth, double pictureHeight, double maxWidth, double maxHeight, int boxWidth,
                       int boxHeight) {
    // The factor follows the longer side alone, while the decision to scale
    // looks at both: the shorter side may still exceed its limit.
    double factor = 1;
    if (pictureWidth > pictureHeight) factor = maxWidth / pictureWidth;
    else if (pictureWidth != 0) factor = maxHeight / pictureHeight;
    if (factor == 0) factor = 1;
    if (!(pictureWidth > maxWidth) && !(pictureHeight > maxHeight)) factor = 1;
    int width = static_cast<int>(Round(pictureWidth * factor));
    int height = static_cast<int>(Round(pictureHeight * factor));
    return Bounds((boxWidth - width) / 2, (boxHeight - height) / 2, width, height);
}

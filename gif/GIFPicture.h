#pragma once
// The GIF picture unit: the picture class TGIFPicture and the object tree it
// holds (header with the logical screen and global colour map, frames with
// their local colour maps, extensions and pixels, the trailer), the animation
// painter, and the unit's start-up and shutdown.

#include "GIFObjectModel.h"
#include "GIFExtensions.h"
#include "GIFFrame.h"
#include "GIFPictureClass.h"
#include "GIFPainter.h"
#include "GIFUnit.h"

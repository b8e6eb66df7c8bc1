#pragma once
// The multi-format picture unit: the format registry and the readers.
//
// InitializeGraphicFormatsUnit registers the readers and the platform's own
// picture classes under their extensions, mirroring every row into the
// platform's picture registry; FinalizeGraphicFormatsUnit removes them again.

#include "FileFormatList.h"
#include "ReaderBase.h"

// Each reader has a header of its own.
#include "AutodeskGraphic.h"
#include "CUTGraphic.h"
#include "EPSGraphic.h"
#include "PCDGraphic.h"
#include "PCXGraphic.h"
#include "PNGGraphic.h"
#include "PPMGraphic.h"
#include "PSDGraphic.h"
#include "PSPGraphic.h"
#include "RLAGraphic.h"
#include "SGIGraphic.h"
#include "TIFFGraphic.h"
#include "TargaGraphic.h"

// The unit's one table; nullptr outside initialisation and finalisation.
TFileFormatList* FormatRegistry();

void InitializeGraphicFormatsUnit();
void FinalizeGraphicFormatsUnit();

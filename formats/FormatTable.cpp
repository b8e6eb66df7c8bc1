// The rows of the format table, in the order of registration: the platform's
// classes, Targa, TIFF, EPS, PCX, RLA, SGI, Photoshop, portable maps,
// Autodesk, Photo CD, CUT, Paint Shop Pro, then PNG.
//
// Shutdown ranks: Paint Shop Pro 1, Photoshop 2, Targa 3, TIFF 4, SGI 5,
// PCX 6, Autodesk 7, Photo CD 8, portable maps 9, CUT 10, RLA 11, the "rle"
// and "dib" bitmaps 12, PNG 13; EPS and the platform's own classes stay
// until the registry's final ClearAll.

#include "FormatTable.h"

#include "AutodeskGraphic.h"
#include "CUTGraphic.h"
#include "EPSGraphic.h"
#include "GraphicStrings.h"
#include "Jpeg.h"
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

using namespace GraphicStrings;

// Builds the list that ties each picture class to its file extensions, description texts, kind
// flags and the way it is taken away at shutdown. The list is constructed on the first call, and
// later calls hand back the same read-only object, so start-up and shutdown work from identical
// rows. Each row holds the address of a StaticClass function rather than its result, so building
// the table calls none of them; whoever walks the rows does. Nothing is registered or removed
// here: position in the list sets the order of registration, while RemovalRank separately sets the
// order of removal.
const std::vector<TFormatRow>& FormatTable() {
    using R = TFormatRemoval;
    // TBitmap has two rows because its extensions leave at different times. The "rle" and "dib"
    // row must use EachExtension: WholeClass would also take "bmp", which has to last until
    // ClearAll. Removing the two singly brings the class from three extensions to one, so it stays
    // registered. An extension may appear only once in the table, since AddFormat raises on a
    // second registration unless told to replace. An empty common description leaves the class's
    // text as it was, so the first extension of a row supplies it: "tif" and "fax" keep the one
    // given with "tiff". Rows marked AtClearAll carry rank 0, which orders nothing; the others use
    // distinct ranks.
    static const std::vector<TFormatRow> rows = {
        {&TBitmap::StaticClass, {{"bmp", DescriptionBitmaps, "", RasterKind}}, R::AtClearAll, 0},
        {&TIcon::StaticClass, {{"ico", DescriptionIcons, "", RasterKind}}, R::AtClearAll, 0},
        {&TMetafile::StaticClass,
         {{"wmf", DescriptionMetafiles, "", MetafileKind},
          {"emf", DescriptionMetafiles, DescriptionEnhancedMetafiles, MetafileKind}},
         R::AtClearAll, 0},
        {&TJPEGImage::StaticClass,
         {{"jfif", DescriptionJPG, DescriptionJFIF, RasterKind},
          {"jpg", "", DescriptionJPG, RasterKind},
          {"jpe", "", DescriptionJPE, RasterKind},
          {"jpeg", "", DescriptionJPEG, RasterKind}},
         R::AtClearAll, 0},
        {&TBitmap::StaticClass,
         {{"rle", DescriptionBitmaps, DescriptionRLEBitmaps, RasterKind},
          {"dib", "", DescriptionDIBBitmaps, RasterKind}},
         R::EachExtension, 12},
        {&TTargaGraphic::StaticClass,
         {{"win", DescriptionTruevision, "", RasterKind},
          {"vst", "", "", RasterKind},
          {"vda", "", "", RasterKind},
          {"tga", "", "", RasterKind},
          {"icb", "", "", RasterKind}},
         R::WholeClass, 3},
        {&TTIFFGraphic::StaticClass,
         {{"tiff", DescriptionTIFF, DescriptionMacTIFF, TIFFKinds},
          {"tif", "", DescriptionPCTIF, TIFFKinds},
          {"fax", "", DescriptionGFIFax, TIFFKinds}},
         R::WholeClass, 4},
        {&TEPSGraphic::StaticClass, {{"eps", DescriptionEPS, "", RasterKind}}, R::AtClearAll, 0},
        {&TPCXGraphic::StaticClass,
         {{"pcx", DescriptionPCX, "", RasterKind},
          {"pcc", "", "", RasterKind},
          {"scr", "", DescriptionWordScreenCapture, RasterKind}},
         R::WholeClass, 6},
        {&TRLAGraphic::StaticClass,
         {{"rpf", DescriptionAliasWavefront, "", RasterKind}, {"rla", "", "", RasterKind}},
         R::WholeClass, 11},
        {&TSGIGraphic::StaticClass,
         {{"sgi", DescriptionSGI, DescriptionSGITrueColor, RasterKind},
          {"rgba", "", DescriptionSGITrueColorAlpha, RasterKind},
          {"rgb", "", DescriptionSGITrueColor, RasterKind},
          {"bw", "", DescriptionSGIMono, RasterKind}},
         R::WholeClass, 5},
        {&TPSDGraphic::StaticClass,
         {{"psd", DescriptionPhotoshop, "", PhotoshopKinds}, {"pdd", "", "", PhotoshopKinds}},
         R::WholeClass, 2},
        {&TPPMGraphic::StaticClass,
         {{"ppm", DescriptionPortableMaps, DescriptionPortablePixmap, RasterKind},
          {"pgm", "", DescriptionPortableGraymap, RasterKind},
          {"pbm", "", DescriptionPortableBitmap, RasterKind}},
         R::WholeClass, 9},
        {&TAutodeskGraphic::StaticClass,
         {{"cel", DescriptionAutodesk, "", RasterKind}, {"pic", DescriptionAutodesk, "", RasterKind}},
         R::WholeClass, 7},
        {&TPCDGraphic::StaticClass, {{"pcd", DescriptionPhotoCD, "", RasterKind}}, R::WholeClass, 8},
        {&TCUTGraphic::StaticClass, {{"cut", DescriptionDrHalo, "", RasterKind}}, R::WholeClass, 10},
        {&TPSPGraphic::StaticClass, {{"psp", DescriptionPaintShopPro, "", PaintShopProKinds}}, R::WholeClass, 1},
        {&TPNGGraphic::StaticClass, {{"png", DescriptionPNG, "", RasterKind}}, R::WholeClass, 13},
    };
    // Returned by reference to the function's static, so rows and their text pointers stay valid
    // between calls and callers need no copy.
    return rows;
}

#pragma once
// The English texts of the picture-reader family: error messages, stage texts
// of the progress reports, format descriptions for the registry and the format
// names that fill the messages' placeholders. Every text is stored exactly as
// shown to the user, spelling included.

namespace GraphicStrings {

// ---------------------------------------------------------------- progress stages
inline constexpr const char* Preparing = "Preparing...";
inline constexpr const char* LoadingData = "Loading data...";
inline constexpr const char* Upsampling = "Upsampling...";
inline constexpr const char* Transfering = "Transfering...";

// ---------------------------------------------------------------- reader errors
// Placeholder: a format name below.
inline constexpr const char* InvalidImage = "Cannot load image. Invalid or unexpected %s image format.";
// A header whose picture would pass the bitmap ceiling. Placeholder: a
// format name below.
inline constexpr const char* ImageTooLarge = "Cannot load image. The %s image is too large.";

// Features a file may use that its reader does not decode. Placeholders: the
// feature, one of the texts below it, and a format name.
inline constexpr const char* UnsupportedFeature = "Cannot load image. %s not supported for %s files.";
inline constexpr const char* CompressionSchemeIs = "The compression scheme is";
inline constexpr const char* TiledImagesAre = "Tiled images are";

// Damaged files. Placeholder: a format name below.
inline constexpr const char* InvalidColorFormat = "Invalid color format in %s file.";
inline constexpr const char* InvalidPalette = "Cannot load image. Palette in %s file is invalid.";
inline constexpr const char* InvalidCRC = "Cannot load image. CRC error found in %s file.";
inline constexpr const char* CompressionError = "Cannot load image. Compression error found in %s file.";
inline constexpr const char* ExtraCompressedData = "Cannot load image. Extra compressed data found in %s file.";
inline constexpr const char* UnknownCriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";
inline constexpr const char* StreamReadError = "Stream read error in %s file.";

// ---------------------------------------------------------------- writer and registry errors
// A side beyond the format's 16-bit fields. Placeholder: a format name below.
inline constexpr const char* PictureTooLargeToSave = "Cannot save image. %s files hold at most 65535 pixels per side.";
// Placeholder: the extension as given.
inline constexpr const char* RegisteredTwice = "Attempt to register %s twice.";

// ---------------------------------------------------------------- colour manager errors
inline constexpr const char* IndexedNotSupported =
    "Conversion between indexed and non-indexed pixel formats is not supported.";
inline constexpr const char* ConversionUnsupported = "Color conversion failed. Could not find a proper method.";
inline constexpr const char* InvalidSampleDepth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
inline constexpr const char* InvalidSampleCount =
    "Sample count per pixel does not correspond to the given color scheme.";
inline constexpr const char* InvalidSubsampling = "Subsampling value is invalid. Allowed are 1, 2 and 4.";
inline constexpr const char* VerticalSubsamplingError =
    "Vertical subsampling value must be <= horizontal subsampling value.";
// A file's luminance weights that would divide by zero (green weight 0) or
// are not numbers.
inline constexpr const char* InvalidLumaWeights = "Color conversion failed. Luminance weights are invalid.";

// ---------------------------------------------------------------- decompressor errors
inline constexpr const char* LZ77Error = "LZ77 decompression error.";
inline constexpr const char* JPEGBogusTables = "Bogus JPEG tables field.";
inline constexpr const char* JPEGStripSize = "Improper JPEG strip/tile size.";
inline constexpr const char* JPEGComponentCount = "Improper JPEG component count.";
inline constexpr const char* JPEGDataPrecision = "Improper JPEG data precision.";
inline constexpr const char* JPEGSamplingFactors = "Improper JPEG sampling factors.";
inline constexpr const char* JPEGFractionalLine = "Fractional JPEG scanline unsupported.";
// Placeholder: libjpeg's message number.
inline constexpr const char* JPEGError = "JPEG error #%d";
inline constexpr const char* JPEGEndOfInput = "JPEG decompression error. Unexpected end of input.";
// Caption of the JPEG warning boxes.
inline constexpr const char* Warning = "Warning";

// ---------------------------------------------------------------- format names in messages
inline constexpr const char* FormatTIFF = "TIF/TIFF";
inline constexpr const char* FormatEPS = "EPS";
inline constexpr const char* FormatPNG = "PNG";
inline constexpr const char* FormatTarga = "TGA";
inline constexpr const char* FormatPCXOrSCR = "PCX or SCR";
inline constexpr const char* FormatPCX = "PCX";
inline constexpr const char* FormatPSDOrPDD = "PSD or PDD";
inline constexpr const char* FormatPSP = "PSP";
inline constexpr const char* FormatPortableMaps = "PBM, PGM or PPM";
inline constexpr const char* FormatPPM = "PPM";
inline constexpr const char* FormatAutodesk = "Autodesk";
inline constexpr const char* FormatSGI = "sgi, bw or rgb(a)";
// Names of the formats whose readers leave an unknown header empty without a
// message, for their other refusals.
inline constexpr const char* FormatCUT = "Dr. Halo CUT";
inline constexpr const char* FormatRLA = "Alias/Wavefront RLA";
inline constexpr const char* FormatPCD = "PCD";

// ---------------------------------------------------------------- registry descriptions
inline constexpr const char* DescriptionBitmaps = "Windows bitmaps";
inline constexpr const char* DescriptionRLEBitmaps = "Run length encoded Windows bitmaps";
inline constexpr const char* DescriptionDIBBitmaps = "Device independant Windows bitmaps";
inline constexpr const char* DescriptionIcons = "Windows icons";
inline constexpr const char* DescriptionMetafiles = "Windows metafiles";
inline constexpr const char* DescriptionEnhancedMetafiles = "Windows enhanced meta files";
inline constexpr const char* DescriptionJPG = "JPG images";
inline constexpr const char* DescriptionJFIF = "JFIF images";
inline constexpr const char* DescriptionJPE = "JPE images";
inline constexpr const char* DescriptionJPEG = "JPEG images";
inline constexpr const char* DescriptionTruevision = "Truevision images";
inline constexpr const char* DescriptionTIFF = "Tagged image file format images";
inline constexpr const char* DescriptionMacTIFF = "Macintosh TIFF images";
inline constexpr const char* DescriptionPCTIF = "PC TIF images";
inline constexpr const char* DescriptionGFIFax = "GFI fax images";
inline constexpr const char* DescriptionEPS = "Encapsulated Postscript images";
inline constexpr const char* DescriptionPCX = "ZSoft Paintbrush images";
inline constexpr const char* DescriptionWordScreenCapture = "Word 5.x screen capture images";
inline constexpr const char* DescriptionAliasWavefront = "Alias/Wavefront images";
inline constexpr const char* DescriptionSGI = "SGI images";
inline constexpr const char* DescriptionSGITrueColor = "SGI true color images";
inline constexpr const char* DescriptionSGITrueColorAlpha = "SGI true color images with alpha";
inline constexpr const char* DescriptionSGIMono = "SGI black/white images";
inline constexpr const char* DescriptionPhotoshop = "Photoshop images";
inline constexpr const char* DescriptionPortableMaps = "Portable map images";
inline constexpr const char* DescriptionPortablePixmap = "Portable pixel map images";
inline constexpr const char* DescriptionPortableGraymap = "Portable gray map images";
inline constexpr const char* DescriptionPortableBitmap = "Portable bitmap images";
inline constexpr const char* DescriptionAutodesk = "Autodesk images";
inline constexpr const char* DescriptionPhotoCD = "Kodak Photo-CD images";
inline constexpr const char* DescriptionDrHalo = "Dr. Halo images";
inline constexpr const char* DescriptionPaintShopPro = "Paintshop Pro images";
inline constexpr const char* DescriptionPNG = "Portable network graphic images";

}  // namespace GraphicStrings

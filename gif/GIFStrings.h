#pragma once
// The GIF unit's texts, raised as GIFException, relayed as warnings or shown
// as progress.

namespace gif_messages {

// ---- reading and writing files
inline constexpr const char* PrematureEndOfData = "Premature end of data";
inline constexpr const char* DecoderBitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* ColorNotInColorTable = "Color not in color table";
inline constexpr const char* InvalidStreamOperation = "Invalid stream operation";
inline constexpr const char* InvalidGIFData = "Invalid GIF data";
inline constexpr const char* InvalidColorIndex = "Invalid color index";
inline constexpr const char* InvalidSignature = "Invalid GIF signature";
inline constexpr const char* UnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* ColorTableOverflow = "Color table overflow";
inline constexpr const char* ColorTableEmpty = "Color table is empty";
inline constexpr const char* UnknownBlockType = "Unknown GIF block type";
inline constexpr const char* InvalidTrailer = "Invalid Image trailer";
inline constexpr const char* InvalidExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* UnknownExtensionType = "Unknown extension type";
inline constexpr const char* ExtensionLabelMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* UnsupportedAppBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* ExceedsLogicalScreen = "Image exceeds Logical Screen size";
inline constexpr const char* WidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* HeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* InvalidPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* ImageIsEmpty = "Image is empty";
inline constexpr const char* InvalidImageDimensions = "Invalid image dimensions";
// Beyond the platform's bitmap ceiling: raised where such a bitmap or pixel
// buffer would be made, not while a logical screen is only read.
inline constexpr const char* PictureTooLarge = "Invalid image dimensions: the picture is too large";
inline constexpr const char* NoColorTable = "No global or local color table defined";

// ---- bitmaps and colour reduction
inline constexpr const char* UnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* ImageHasNoDIB = "Image has no DIB";
inline constexpr const char* DIBAllocationFailed = "Failed to allocate memory for GIF DIB";
inline constexpr const char* InvalidReductionMethod = "Invalid reduction method";

// ---- the picture class and the clipboard
inline constexpr const char* UnsupportedObject = "Object type not supported for operation";
inline constexpr const char* ClipboardStoreFailed = "Failed to store GIF on clipboard";
inline constexpr const char* ClipboardFormatUnsupported = "Format de Presse-papiers non supporté";
inline constexpr const char* InvalidTypecast = "Transtypage incorrect";
inline constexpr const char* GIFImageDescription = "GIF Image";

// ---- progress
inline constexpr const char* ProgressLoading = "Loading...";
inline constexpr const char* ProgressSaving = "Saving...";
inline constexpr const char* ProgressCopying = "Copying...";
inline constexpr const char* ProgressRendering = "Rendering...";
inline constexpr const char* ProgressConverting = "Converting...";
inline constexpr const char* ProgressOptimizing = "Optimizing...";

}  // namespace gif_messages

#pragma once
// The picture class TGIFPicture: its settings, frames and header, drawing
// through the animation painter, and the optimiser.

#include <cstdint>
#include <memory>
#include <string>

#include "CheckedSize.h"
#include "GIFFrame.h"
#include "GIFImageData.h"
#include "GIFUnit.h"
#include "Threads.h"

// ---------------------------------------------------------------- the picture class

enum TGIFDrawOption : uint16_t {
    dfThreaded = 1 << 0,
    dfTransparent = 1 << 1,
    dfAnimate = 1 << 2,
    dfRepeat = 1 << 3,
    dfRepeatForever = 1 << 4,
    dfCheckCanvas = 1 << 5,
    dfPaintInPlace = 1 << 6,
    dfClearEachLoop = 1 << 7,
    dfTile = 1 << 8,
    dfCubePalette = 1 << 9,
    dfCubePaletteOnLowColor = 1 << 10,
};
using TGIFDrawFlags = uint16_t;

enum class TReductionKind : uint8_t {
    rkNone, rkSystem20, rkHalftone256, rkGray4, rkMonochrome, rkGray256, rkCube216, rkOctree,
    rkOctreeKeepSystem, rkCustomPalette
};
enum class TDitherKind : uint8_t {
    dkNearest, dkFloydSteinberg, dkStucki, dkSierra, dkJarvisJudiceNinke, dkStevensonArce, dkBurkes
};

// What OptimizeFrames does, a set held in one byte.
enum TFrameOptimization : uint8_t {
    foCropBorders = 1 << 0,    // crop transparent borders; remove frames that become empty
    foMergeFrames = 1 << 1,    // make pixels that repeat the previous frame transparent
    foTidyUp = 1 << 2,         // drop what carries nothing for display
    foSortColorMaps = 1 << 3,  // sort the colour maps by use
    foReducePalette = 1 << 4,  // accepted; reduces nothing
};
using TFrameOptimizations = uint8_t;

// Whether `value` occurs among the first `count` bytes.
bool ContainsIndex(const uint8_t* bytes, int count, uint8_t value);

// The settings every new picture starts with.
struct TGIFPictureSettings {
    TGIFDrawFlags DrawFlags = 0x060F;
    TReductionKind ReductionKind = TReductionKind::rkCube216;
    int ReductionColorBits = 8;
    TDitherKind DitherKind = TDitherKind::dkNearest;
    TGIFCompressionKind CompressionKind = TGIFCompressionKind::gckLZW;
    TThreadPriority PainterPriority = TThreadPriority::tpNormal;
    int AnimationPercent = 100;
};
inline const TGIFPictureSettings GIFDefaultSettings{};

// Unit-level settings that the program never changes.
inline constexpr bool DecodeWhileLoading = false;
inline constexpr bool OptimizeOnWriteData = false;
inline constexpr int FrameDelayUnitMs = 12;
inline constexpr int DefaultFrameDelay = 10;
inline constexpr int MinimumFrameDelay = 3;
inline constexpr int MaximumFrameDelay = 1000;

class TGIFPicture : public TGraphic {
    DECLARE_GRAPHIC_CLASS(TGIFPicture)
public:
    TGIFPicture();
    ~TGIFPicture() override;
    TGIFPicture(const TGIFPicture&) = delete;
    TGIFPicture& operator=(const TGIFPicture&) = delete;

    void Assign(const TPersistent* source) override;
    // Defined with the animation painter.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // The first frame's bitmap reduced, when the picture is drawn as that
    // one frame, opaque and covering the logical screen; none otherwise.
    std::unique_ptr<TGraphic> ReducedCopy(int width, int height) override;
    bool Equals(const TGraphic* graphic) const override { return graphic == this; }
    bool GetEmpty() const override { return frames_->ItemCount() == 0; }
    int GetHeight() const override { return header_->ScreenDescriptor().ScreenHeight; }
    HPALETTE GetPalette() const override;
    int GetWidth() const override { return header_->ScreenDescriptor().ScreenWidth; }
    void SetHeight(int height) override;
    void SetPalette(HPALETTE palette) override;
    void SetWidth(int width) override;
    void WriteData(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE palette) override;
    void SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) override;
    virtual void ReportWarning(TObject* sender, int severity, const std::string& message);

    void ResetImage();
    int ImageVersion() const;
    int ImageColorResolution() const;
    int ImageBitsPerPixel() const;
    TColor BackgroundColor() { return header_->BackgroundColor(); }
    bool UsesCubePalette() const;
    int AddFrame(TPersistent* source);
    // The picture of logical-screen size with the first frame painted in;
    // none for an empty picture.
    TBitmap* ComposedBitmap();
    // The buffer the draw painter paints into, blank when new.
    TBitmap* NeedBuffer();
    // Frees the buffer bitmap that animations are painted into.
    void ReleaseBuffer();
    // Rewrites the frames to store less while showing the same animation
    // (GIFOptimizer.cpp). The dither kind and bits are not used.
    void OptimizeFrames(TFrameOptimizations options, TReductionKind reduction, TDitherKind dither, int bits);

    TGIFFrameList& Frames() { return *frames_; }
    const TGIFFrameList& Frames() const { return *frames_; }
    TGIFHeader& Header() { return *header_; }
    const TGIFHeader& Header() const { return *header_; }
    TGIFSubImage* Frame(int index) const { return frames_->ItemAt(index); }
    TBitmap* BufferBitmap() const { return bufferBitmap_.get(); }
    TThreadList<TGIFPainter*>& Painters() { return painters_; }
    TGIFPainter* DrawPainter() const { return drawPainter_; }
    void SetDrawPainter(TGIFPainter* painter) { drawPainter_ = painter; }
    bool InDraw() const { return inDraw_; }
    void SetInDraw(bool value) { inDraw_ = value; }

    TGIFDrawFlags DrawFlags() const { return drawFlags_; }
    void SetDrawFlags(TGIFDrawFlags flags) { drawFlags_ = flags; }
    TReductionKind ReductionKind() const { return reductionKind_; }
    void SetReductionKind(TReductionKind kind) { reductionKind_ = kind; }
    int ReductionColorBits() const { return reductionColorBits_; }
    void SetReductionColorBits(int bits) { reductionColorBits_ = bits; }
    TDitherKind DitherKind() const { return ditherKind_; }
    void SetDitherKind(TDitherKind kind) { ditherKind_ = kind; }
    TGIFCompressionKind CompressionKind() const { return compressionKind_; }
    void SetCompressionKind(TGIFCompressionKind kind) { compressionKind_ = kind; }
    TThreadPriority PainterPriority() const { return painterPriority_; }
    void SetPainterPriority(TThreadPriority priority) { painterPriority_ = priority; }
    int AnimationPercent() const { return animationPercent_; }
    void SetAnimationPercent(int percent) { animationPercent_ = percent; }
    TColor PaintBackground() const { return paintBackground_; }
    void SetPaintBackground(TColor color) { paintBackground_ = color; }

    // Bytes of frame pixels this picture holds; all its frames together stay
    // within the platform's bitmap ceiling.
    int64_t PixelBytes() const { return pixelBytes_; }
    void ReservePixelBytes(int64_t bytes);
    void ReturnPixelBytes(int64_t bytes) { pixelBytes_ -= bytes; }

    // ---- Draw and the painters: defined with the animation painter.
    // Creates and registers a painter; none when it does not start.
    TGIFPainter* StartPainter(TGIFPainter** slot, TCanvas& canvas, TGIFDrawFlags flags, const TRect& rect);
    // False when a quit request ended the wait (the buffer is then kept).
    bool StopDrawPainter();
    void StopAllPainters();
    void KillThreadedPainters();

    TGIFWarning OnGIFWarning;
    TNotifyEvent OnPaintStarting, OnFramePainting, OnFramePainted, OnLoopRestart, OnPaintFinished;

protected:
    // A TBitmap gets a copy of the composed bitmap.
    void AssignTo(TPersistent* dest) const override;

private:
    std::unique_ptr<TBitmap> NewBuffer();
    void AssignPicture(const TGIFPicture& source);
    void AssignGraphic(const TPersistent* source);
    void LoadFromGlobalMemory(HGLOBAL data);

    bool inDraw_ = false;
    mutable bool inGetPalette_ = false;
    std::unique_ptr<TGIFFrameList> frames_;
    std::unique_ptr<TGIFHeader> header_;
    mutable HPALETTE imagePalette_ = nullptr;
    TThreadList<TGIFPainter*> painters_;
    TGIFDrawFlags drawFlags_;
    TReductionKind reductionKind_;
    int reductionColorBits_;
    TDitherKind ditherKind_;
    TGIFCompressionKind compressionKind_;
    std::unique_ptr<TBitmap> bufferBitmap_;
    TGIFPainter* drawPainter_ = nullptr;
    TThreadPriority painterPriority_;
    int animationPercent_;
    TColor paintBackground_ = clNone;
    int64_t pixelBytes_ = 0;
};

#pragma once
// Colours, geometry, the abstract picture and its registry, the platform
// bitmap and the canvas.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CheckedSize.h"
#include "Classes.h"
#include "Windows.h"

// ---------------------------------------------------------------- colours

// 0x00BBGGRR; values with the high byte 0xFF are system colours.
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                        clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                        clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                        clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
inline constexpr TColor clScrollBar = static_cast<TColor>(0xFF000000), clBackground = static_cast<TColor>(0xFF000001),
                        clWindow = static_cast<TColor>(0xFF000005), clWindowText = static_cast<TColor>(0xFF000008),
                        clBtnFace = static_cast<TColor>(0xFF00000F), clBtnShadow = static_cast<TColor>(0xFF000010),
                        clBtnText = static_cast<TColor>(0xFF000012), clHighlight = static_cast<TColor>(0xFF00000D),
                        clHighlightText = static_cast<TColor>(0xFF00000E);

// A system colour becomes the RGB value this platform gives it; other values
// (clNone and clDefault included) are returned unchanged.
TColor ColorToRGB(TColor color);

// The 16-colour stock palette of the standard colours; never freed.
HPALETTE SystemPalette16();

// ---------------------------------------------------------------- geometry

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
    operator RECT() const { return RECT{Left, Top, Right, Bottom}; }
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) { return TRect{left, top, left + width, top + height}; }
inline TPoint Point(int x, int y) { return TPoint{x, y}; }
// False, with an empty `result`, when the two do not overlap.
bool IntersectRect(TRect& result, const TRect& a, const TRect& b);
bool UnionRect(TRect& result, const TRect& a, const TRect& b);
bool IsRectEmpty(const TRect& rect);
bool PtInRect(const TRect& rect, const TPoint& point);
void OffsetRect(TRect& rect, int dx, int dy);

// ---------------------------------------------------------------- picture classes

class TGraphic;

// The metaclass of a picture class: one static object per class, giving its
// name, its parent and its virtual constructor.
class TGraphicClass {
public:
    using Constructor = std::function<TGraphic*()>;
    TGraphicClass(std::string name, const TGraphicClass* parent, Constructor create)
        : name_(std::move(name)), parent_(parent), create_(std::move(create)) {}

    const std::string& ClassName() const { return name_; }
    const TGraphicClass* ClassParent() const { return parent_; }
    bool InheritsFrom(const TGraphicClass* other) const;
    TGraphic* Create() const { return create_(); }

private:
    std::string name_;
    const TGraphicClass* parent_;
    Constructor create_;
};

// Declares the metaclass of a picture class inside its class body; the
// matching GRAPHIC_CLASS_IMPLEMENTATION goes in one .cpp file.
#define DECLARE_GRAPHIC_CLASS(Name)                                      \
public:                                                                  \
    static const TGraphicClass& StaticClass();                           \
    const TGraphicClass& ClassType() const override { return StaticClass(); } \
    std::string ClassName() const override { return #Name; }

#define GRAPHIC_CLASS_IMPLEMENTATION(Name, Parent)                                               \
    const TGraphicClass& Name::StaticClass() {                                                   \
        static const TGraphicClass metaclass(#Name, &Parent::StaticClass(),                      \
                                             [] { return static_cast<TGraphic*>(new Name()); }); \
        return metaclass;                                                                        \
    }

// ---------------------------------------------------------------- the abstract picture

enum class TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent = std::function<void(TObject* sender, TProgressStage stage, uint8_t percentDone,
                                          bool redrawNow, const TRect& rect, const std::string& message)>;

class TCanvas;

class TGraphic : public TPersistent {
public:
    TGraphic() = default;
    ~TGraphic() override = default;
    static const TGraphicClass& StaticClass();
    virtual const TGraphicClass& ClassType() const;
    std::string ClassName() const override { return "TGraphic"; }

    // Virtual operations in the platform's slot order.
    void DefineProperties(TFiler& filer) override;
    void Assign(const TPersistent* source) override;
    virtual void Changed(TObject* sender);
    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
    virtual bool Equals(const TGraphic* graphic) const;
    virtual bool GetEmpty() const = 0;
    virtual int GetHeight() const = 0;
    virtual HPALETTE GetPalette() const { return nullptr; }
    virtual bool GetTransparent() const { return transparent_; }
    virtual int GetWidth() const = 0;
    virtual void ReadData(TStream& stream) { LoadFromStream(stream); }
    virtual void SetHeight(int height) = 0;
    virtual void SetPalette(HPALETTE palette) { (void)palette; }
    virtual void SetTransparent(bool transparent);
    virtual void SetWidth(int width) = 0;
    virtual void WriteData(TStream& stream) { SaveToStream(stream); }
    virtual void LoadFromFile(const std::string& fileName);
    virtual void SaveToFile(const std::string& fileName);
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE palette) = 0;
    virtual void SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) = 0;
    // A picture of `width` x `height` pixels that draws into a rectangle of
    // that size exactly as this one does, for a holder that shows it at that
    // size only (a thumbnail keeps it in place of a camera picture); null
    // when there is none, as for a picture that animates or lets what lies
    // beneath it show through.
    virtual std::unique_ptr<TGraphic> ReducedCopy(int width, int height);

    // Properties.
    bool Empty() const { return GetEmpty(); }
    int Width() const { return GetWidth(); }
    int Height() const { return GetHeight(); }
    HPALETTE Palette() const { return GetPalette(); }
    bool Transparent() const { return GetTransparent(); }
    bool Modified() const { return modified_; }
    void SetModified(bool modified);
    bool PaletteModified() const { return paletteModified_; }
    void SetPaletteModified(bool modified) { paletteModified_ = modified; }

    // Reports long work to OnProgress; an EAbort from the handler passes through.
    void Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& rect,
                  const std::string& message);

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

private:
    bool modified_ = false;
    bool paletteModified_ = false;
    bool transparent_ = false;
};

// ---------------------------------------------------------------- the picture holder

// One row of the picture registry.
struct TFileFormat {
    std::string Extension;    // as registered, without the dot; matched without regard to case
    std::string Description;
    const TGraphicClass* GraphicClass;
};

class TPicture : public TPersistent {
public:
    TPicture() = default;
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;
    std::string ClassName() const override { return "TPicture"; }

    TGraphic* Graphic() const { return graphic_.get(); }
    // Stores a copy made by the class's Assign; nullptr empties the picture.
    void SetGraphic(const TGraphic* graphic);
    int Width() const;
    int Height() const;

    // Raises EInvalidGraphic "Extension de fichier graphique inconnue (.%s)"
    // when no registered class reads the file's extension.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    void LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE palette);
    void SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette);
    void Assign(const TPersistent* source) override;

    // A stored picture is the class name (a length byte and its characters)
    // followed by what the graphic's WriteData writes; an unregistered class
    // name leaves the picture empty without an error.
    void DefineProperties(TFiler& filer) override;
    void ReadData(TStream& stream);
    void WriteData(TStream& stream);

    // The registry of picture classes, shared by the whole process.
    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   const TGraphicClass& graphicClass);
    static void RegisterClipboardFormat(WORD format, const TGraphicClass& graphicClass);
    // Removes the rows of the class and of every class that descends from it.
    static void UnregisterGraphicClass(const TGraphicClass& graphicClass);
    static bool SupportsClipboardFormat(WORD format);
    static std::vector<TFileFormat> FileFormats();
    static const TGraphicClass* FindClassByName(const std::string& className);

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

private:
    void Changed(TObject* sender);
    void TakeGraphic(std::unique_ptr<TGraphic> graphic);
    std::unique_ptr<TGraphic> graphic_;
};

// ---------------------------------------------------------------- bitmaps

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum class TBitmapHandleType { bmDIB, bmDDB };
enum class TTransparentMode { tmAuto, tmFixed };

// Bits per pixel of a format, 0 for pfDevice and pfCustom.
int BitsPerPixelOf(TPixelFormat format);
// Bytes of one row of `width` pixels of `bits` each, padded to `alignBits`.
int64_t AlignedRowSize(int64_t width, int bits, int alignBits = 32);

class TBitmapImage;  // the shared, copy-on-write image behind a TBitmap

class TBitmap : public TGraphic {
    DECLARE_GRAPHIC_CLASS(TBitmap)
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void Assign(const TPersistent* source) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool GetEmpty() const override;
    int GetHeight() const override;
    HPALETTE GetPalette() const override;
    int GetWidth() const override;
    void SetHeight(int height) override;
    // Takes ownership of the palette handle; nullptr drops the palette.
    void SetPalette(HPALETTE palette) override;
    void SetWidth(int width) override;
    // Windows BMP files: 1, 4, 8, 16, 24 and 32 bits, RLE4, RLE8 and bit
    // fields, rows bottom-up or top-down. A damaged file raises
    // EInvalidGraphic, a truncated one EReadError; an empty stream gives an
    // empty bitmap.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // Stored as data: a 32-bit byte count, then the BMP file.
    void ReadData(TStream& stream) override;
    void WriteData(TStream& stream) override;
    // CF_DIB and CF_BITMAP: a global block holding a packed device-independent
    // bitmap (the BMP file without its 14-byte file header).
    void LoadFromClipboardFormat(WORD format, HGLOBAL data, HPALETTE palette) override;
    void SaveToClipboardFormat(WORD& format, HGLOBAL& data, HPALETTE& palette) override;
    // The pixels that a stretch to that size keeps, in this bitmap's layout
    // and colours; none for a transparent bitmap.
    std::unique_ptr<TGraphic> ReducedCopy(int width, int height) override;

    // Negative sizes count as 0; the picture keeps its top-left part and new
    // pixels are zero. Beyond MaxBitmapBytes raises EOutOfMemory.
    void SetSize(int width, int height);
    // pfDevice until a format is set: pixels of the display's depth.
    TPixelFormat PixelFormat() const;
    // Converts the pixels, keeping size and palette: indexes stay when the new
    // depth holds them, other pixels take the nearest palette entry or their
    // colour. An indexed format without a palette gets the default one (black
    // and white, the 16 standard colours, the 256 halftone colours). pfCustom
    // or an impossible format raises EInvalidGraphic "Format de pixel incorrect".
    void SetPixelFormat(TPixelFormat format);
    // Row y from the top; raises EInvalidGraphicOperation "Indice ligne hors
    // limites". The writable row makes a shared image this bitmap's own and
    // turns a pfDevice bitmap into one of its concrete format.
    void* ScanLine(int row);
    const void* ScanLine(int row) const;
    TCanvas& Canvas();

    // The bitmap handle (none while empty); whoever holds it may draw through
    // it, so a shared image becomes this bitmap's own first.
    HBITMAP Handle() const;
    // Takes ownership; nullptr drops the image (PixelFormat then reads pfDevice).
    void SetHandle(HBITMAP handle);
    // Gives the caller the bitmap handle; the bitmap keeps a copy of the image.
    HBITMAP ReleaseHandle();
    HPALETTE ReleasePalette();
    // A monochrome mask, 1 where a pixel has TransparentColor, unless one was set.
    HBITMAP MaskHandle() const;
    void SetMaskHandle(HBITMAP mask);
    HBITMAP ReleaseMaskHandle();
    TBitmapHandleType HandleType() const;
    void SetHandleType(TBitmapHandleType type);
    bool Monochrome() const;
    void SetMonochrome(bool monochrome);
    // The colour set, or else the bottom-left pixel's (white when monochrome).
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode mode);
    bool IgnorePalette() const { return ignorePalette_; }
    void SetIgnorePalette(bool ignore) { ignorePalette_ = ignore; }
    // Pixels live in memory only: there are no device resources to give back.
    void Dormant();
    void FreeImage();
    // Turns the bitmap into its monochrome mask: 1 (white) where a pixel has
    // `transparentColor`, 0 (black) elsewhere.
    void Mask(TColor transparentColor);

protected:
    friend class TCanvas;
    // Makes this bitmap's image its own before a write (copy on write).
    void Unshare();
    void Changed(TObject* sender) override;
    std::shared_ptr<TBitmapImage> image_;

private:
    void ReplaceImage(std::shared_ptr<TBitmapImage> image);
    void ResizeImage(int width, int height);
    void DetachCanvas();
    std::unique_ptr<TCanvas> canvas_;
    TColor transparentColor_ = clDefault;
    TTransparentMode transparentMode_ = TTransparentMode::tmAuto;
    bool ignorePalette_ = false;
};

// ---------------------------------------------------------------- canvas

enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;
using TCopyMode = DWORD;

// A drawing tool whose change creates a new GDI object on next use.
class TGraphicsObject : public TPersistent {
public:
    TNotifyEvent OnChange;

protected:
    void Changed();
};

class TBrush : public TGraphicsObject {
public:
    ~TBrush() override;
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style);
    HBRUSH Handle();
    void Assign(const TPersistent* source) override;

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = TBrushStyle::bsSolid;
    HBRUSH handle_ = nullptr;
};

class TPen : public TGraphicsObject {
public:
    ~TPen() override;
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    void SetWidth(int width);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style);
    HPEN Handle();
    void Assign(const TPersistent* source) override;

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = TPenStyle::psSolid;
    HPEN handle_ = nullptr;
};

class TFont : public TGraphicsObject {
public:
    ~TFont() override;
    std::string Name() const { return name_; }
    void SetName(const std::string& name);
    // Points; a negative Height is the character height in pixels.
    int Size() const;
    void SetSize(int points);
    int Height() const { return height_; }
    void SetHeight(int height);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    HFONT Handle();
    void Assign(const TPersistent* source) override;

private:
    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontStyles style_ = 0;
    HFONT handle_ = nullptr;
};

class TCanvas : public TPersistent {
public:
    TCanvas();
    // A canvas over a bitmap follows the bitmap's image.
    explicit TCanvas(TBitmap* bitmap);
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // The device context, created on first use for a bitmap's canvas.
    HDC Handle();
    void SetHandle(HDC dc);
    TBrush& Brush() { return brush_; }
    TPen& Pen() { return pen_; }
    TFont& Font() { return font_; }
    TCopyMode CopyMode() const { return copyMode_; }
    void SetCopyMode(TCopyMode mode) { copyMode_ = mode; }
    TRect ClipRect();
    TPoint PenPos() const { return penPos_; }
    void SetPenPos(TPoint point);

    void FillRect(const TRect& rect);
    void FrameRect(const TRect& rect);
    void CopyRect(const TRect& dest, TCanvas& canvas, const TRect& source);
    void Draw(int x, int y, TGraphic* graphic);
    // Calls the graphic's Draw.
    void StretchDraw(const TRect& rect, TGraphic* graphic);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int left, int top, int right, int bottom);
    void Ellipse(int left, int top, int right, int bottom);
    void Polygon(const std::vector<TPoint>& points);
    void Polyline(const std::vector<TPoint>& points);
    TColor Pixels(int x, int y);
    void SetPixels(int x, int y, TColor color);
    void TextOut(int x, int y, const std::string& text);
    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);

    // Serialises drawing on this canvas across threads.
    void Lock();
    void Unlock();
    bool TryLock();

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void Changing();
    void Changed();

private:
    friend class TBitmap;
    void RequireHandle();
    // Gives the bitmap's pixels back to the bitmap (its image is about to be
    // shared or replaced); the next drawing selects them again.
    void ReleaseBitmap();
    void SelectTools();
    TBitmap* bitmap_ = nullptr;
    HDC dc_ = nullptr;
    bool ownsDC_ = false;
    TBrush brush_;
    TPen pen_;
    TFont font_;
    TCopyMode copyMode_ = SRCCOPY;
    TPoint penPos_;
    std::recursive_mutex lock_;
};

#include "Icon.h"
#include "Metafile.h"

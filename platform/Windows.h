#pragma once
// The Windows calls the system uses, done in software on this platform:
// GDI objects and device contexts over device-independent pixel buffers,
// palettes, blits and raster operations, kernel events and clocks, libraries
// loaded at run time, the clipboard's global memory. Pixel-exact and
// deterministic, so that tests compare pixels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using BOOL = int;
using COLORREF = uint32_t;  // 0x00BBGGRR

// Every GDI object (bitmap, palette, brush, pen, font) is reached through one
// handle type; the object behind it knows its kind (GetObjectType).
struct GdiObject;
using HGDIOBJ = GdiObject*;
using HBITMAP = HGDIOBJ;
using HPALETTE = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HPEN = HGDIOBJ;
using HFONT = HGDIOBJ;
using HRGN = HGDIOBJ;

struct DeviceContext;
using HDC = DeviceContext*;

struct KernelObject;
using HANDLE = KernelObject*;  // events
struct WindowObject;
using HWND = WindowObject*;
struct LoadedModule;
using HMODULE = LoadedModule*;
using HINSTANCE = HMODULE;
using FARPROC = void*;
struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }
// A colour that selects a palette entry (0x01000000 | index).
inline constexpr COLORREF PALETTEINDEX(WORD index) { return 0x01000000u | index; }
inline constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }

struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};

// ---------------------------------------------------------------- palettes

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};
inline constexpr BYTE PC_RESERVED = 0x01;
inline constexpr BYTE PC_EXPLICIT = 0x02;
inline constexpr BYTE PC_NOCOLLAPSE = 0x04;

// The logical-palette record: version 0x300 and up to 256 entries.
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[256];
};

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

HPALETTE CreatePalette(const LOGPALETTE* logPalette);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
// A palette of the same entries, owned by the caller.
HPALETTE CopyPalette(HPALETTE palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
HPALETTE CreateHalftonePalette(HDC dc);

// ---------------------------------------------------------------- objects

enum : int { WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
             WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, DEFAULT_PALETTE = 15 };
// Stock objects are never freed: DeleteObject on them does nothing.
HGDIOBJ GetStockObject(int object);

enum : DWORD { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_PAL = 5, OBJ_FONT = 6, OBJ_BITMAP = 7, OBJ_MEMDC = 10 };
// 0 for a handle that is not (or no longer) a live object.
DWORD GetObjectType(HGDIOBJ object);
// Device contexts have a handle type of their own: OBJ_DC or OBJ_MEMDC.
DWORD GetObjectType(HDC dc);
// A null handle names no object of either kind.
inline DWORD GetObjectType(std::nullptr_t) { return 0; }
// An object still selected into a device context stays usable there until
// it is deselected; its handle is invalid at once.
BOOL DeleteObject(HGDIOBJ object);

struct BITMAP {
    LONG bmType, bmWidth, bmHeight, bmWidthBytes;
    WORD bmPlanes, bmBitsPixel;
    void* bmBits;
};
// Fills a BITMAP record for a bitmap handle (rows top-down, padded to 32
// bits); for a palette writes its entry count as a WORD. Returns the bytes
// written, or 0.
int GetObject(HGDIOBJ object, int size, void* buffer);

// Rows in `bits` are padded to 16 bits, as device bitmaps require. A 1-bit
// bitmap is monochrome (see BitBlt). Sizes beyond MaxBitmapBytes fail with
// ERROR_NOT_ENOUGH_MEMORY.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// Like the bitmap selected into a memory context (monochrome while it holds
// only its first one-pixel bitmap); of the display's depth for the screen.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

enum : UINT { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2 };
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5, PS_INSIDEFRAME = 6 };
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    uintptr_t lbHatch;
};
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HPEN CreatePen(int style, int width, COLORREF color);

enum : LONG { FW_NORMAL = 400, FW_BOLD = 700 };
struct LOGFONTA {
    LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
    BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
    char lfFaceName[32];
};
HFONT CreateFontIndirectA(const LOGFONTA* font);

// ---------------------------------------------------------------- device contexts

// The screen's device context (dc 0 in the original calls) is GetDC(nullptr).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Returns the previously selected object of the same kind.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT kind);

enum : int { BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, SIZEPALETTE = 104, RASTERCAPS = 38, HORZRES = 8,
             VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90 };
inline constexpr int RC_PALETTE = 0x0100;
int GetDeviceCaps(HDC dc, int index);
// Tests set the depth the screen reports (BITSPIXEL); 32 by default.
void SetScreenBitsPerPixel(int bits);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF GetBkColor(HDC dc);
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
int SetBkMode(HDC dc, int mode);
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
int SetStretchBltMode(HDC dc, int mode);
BOOL GdiFlush();

// ---------------------------------------------------------------- raster operations

enum : DWORD {
    SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    SRCINVERT = 0x00660046,
    SRCERASE = 0x00440328,
    NOTSRCCOPY = 0x00330008,
    NOTSRCERASE = 0x001100A6,
    MERGEPAINT = 0x00BB0226,
    DSTINVERT = 0x00550009,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
    PATCOPY = 0x00F00021,
};
inline constexpr DWORD MakeROP4(DWORD fore, DWORD back) { return ((back << 8) & 0xFF000000u) | fore; }

// Raster operations work on the destination's own pixel values (palette
// indexes on indexed bitmaps). Monochrome sources take the destination's
// text colour for 0 bits and its background colour for 1 bits; colour
// sources onto monochrome targets give 1 where the pixel equals the source
// DC's background colour; other sources convert through their colours (the
// nearest entry on indexed targets). 1-bit bitmaps with a colour table of
// their own (a TBitmap of pf1bit) draw in their colours. Blits to the screen
// do nothing.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
// Nearest-neighbour stretching; a negative extent mirrors, running from its
// origin pixel backwards (x, x - 1, ...).
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);
// Where the mask bit is 1 the foreground raster operation applies, where it is
// 0 the background one (the high byte of a MakeROP4 code).
BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, HBITMAP mask,
             int maskX, int maskY, DWORD rop4);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// ---------------------------------------------------------------- drawing

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Polyline(HDC dc, const POINT* points, int count);
enum : int { ALTERNATE = 1, WINDING = 2 };
int SetPolyFillMode(HDC dc, int mode);
BOOL TextOutA(HDC dc, int x, int y, const char* text, int length);

// Coordinate mapping, as metafiles use it: logical to device through window
// origin and extent and viewport origin and extent.
enum : int { MM_TEXT = 1, MM_ANISOTROPIC = 8 };
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetWindowExtEx(HDC dc, int x, int y, POINT* previous);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetViewportExtEx(HDC dc, int x, int y, POINT* previous);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth, biHeight;
    WORD biPlanes, biBitCount;
    DWORD biCompression, biSizeImage;
    LONG biXPelsPerMeter, biYPelsPerMeter;
    DWORD biClrUsed, biClrImportant;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};
enum : DWORD { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };
enum : UINT { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };
// Copies entries of the colour table of the indexed device-independent bitmap
// selected into `dc`; returns how many were copied (0 without such a table).
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);
// Uncompressed bits only; a positive height means bottom-up rows, and then
// sourceY counts from the bottom. `bits` must hold all the header's rows.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// ---------------------------------------------------------------- kernel

enum : DWORD { INFINITE = 0xFFFFFFFFu, WAIT_OBJECT_0 = 0, WAIT_TIMEOUT = 258, WAIT_FAILED = 0xFFFFFFFFu };
// Only auto-reset or manual-reset events; `name` is ignored.
HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

// Milliseconds since an arbitrary start, wrapping at 32 bits.
DWORD timeGetTime();
// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);

// Tests replace the clock: timeGetTime() then returns what `source` gives,
// and Sleep calls `sleep`, which also stands for the time-out of a timed
// WaitForSingleObject on an unsignalled event (the wait then ends when
// `sleep` returns: signalled or WAIT_TIMEOUT). An empty function puts the
// system's clock or sleep back. Infinite waits always block.
void SetTimeSource(std::function<DWORD()> source);
void SetSleepFunction(std::function<void(DWORD milliseconds)> sleep);

enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_PROC_NOT_FOUND = 127,
};
// The calling thread's last error code.
DWORD GetLastError();
void SetLastError(DWORD error);
// The system's text for an error code, or "" when it has none.
std::string SysErrorMessage(DWORD error);

// "MAPI32.DLL" opens libmapi32.so: beside the program (the folder of
// /proc/self/exe) first, then on the library path. Any name ending in ".dll",
// or without an extension, maps to lib<lower-case name>.so the same way;
// other names (a path, "libc.so.6") go to the loader as given.
HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

// ---------------------------------------------------------------- global memory

enum : UINT { GMEM_FIXED = 0, GMEM_MOVEABLE = 2, GMEM_ZEROINIT = 0x40, GHND = 0x42, GMEM_DDESHARE = 0x2000 };
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);

// Standard clipboard formats of bitmaps.
enum : WORD { CF_BITMAP = 2, CF_DIB = 8, CF_PALETTE = 9 };

// ================================================================ windows, message boxes, clipboard
// (implemented with the forms, in platform/forms/)

// The desktop window; the parent of top-level windows.
HWND GetDesktopWindow();
// Finds a top-level window by class name. There is no task bar on this
// platform: "Shell_TrayWnd" finds none. "TThreadWindow", the hidden window
// of synchronised calls, always exists.
HWND FindWindowA(const char* className, const char* windowName);
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
             SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_RESTORE = 9 };
// Whether the window was visible before; FALSE for no window.
BOOL ShowWindow(HWND window, int command);

enum : UINT { MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_ABORTRETRYIGNORE = 0x02, MB_YESNOCANCEL = 0x03, MB_YESNO = 0x04,
              MB_RETRYCANCEL = 0x05, MB_ICONERROR = 0x10, MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10,
              MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONEXCLAMATION = 0x30,
              MB_ICONINFORMATION = 0x40, MB_ICONASTERISK = 0x40 };
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
// Goes through the message boxes' prompter (Dialogs.h); a null caption gives "Erreur".
int MessageBoxA(HWND parent, const char* text, const char* caption, UINT flags);

// The clipboard. Formats registered by name get numbers from 0xC000 on; one
// name (compared without regard to case) always gets the same number. The
// formats set between one OpenClipboard and CloseClipboard form one entry of
// the desktop's clipboard. SetClipboardData takes ownership of the block;
// a block from GetClipboardData stays the clipboard's, valid until the
// clipboard's contents change.
UINT RegisterClipboardFormatA(const char* name);
// The registered name of a format, or "" for none.
std::string ClipboardFormatName(UINT format);
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

#pragma once
// Colour lookups, which answer the palette index of a true colour, and the
// ditherers that walk a picture row by row in serpentine order, ask a lookup
// for each pixel and spread the colour error over pixels not yet visited.
//
// The walk every caller follows: for each row from the top, start at the
// ditherer's Column() (0 in left-to-right rows, width - 1 in right-to-left
// rows); while the column lies within 0 to width - 1, pass the pixel at that
// column to DitherPixel (or SkipPixel) and store the index at the same
// column; then StartNextRow. The first row runs from left to right.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes.h"
#include "Windows.h"

// ---------------------------------------------------------------- lookups

class TColorLookup : public TObject {
public:
    // Only the fast lookup reads the palette.
    explicit TColorLookup(HPALETTE palette) { (void)palette; }
    std::string ClassName() const override { return "TColorLookup"; }

    // The palette index for the colour; the entry's colour goes to the out values.
    virtual uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                 uint8_t& outBlue) = 0;
    // How many palette entries the lookup answers with.
    int ColorCount() const { return colorCount_; }

protected:
    int colorCount_ = 0;
};

// Any palette of up to 256 entries: an inverse table over 15-bit colour
// cells remembers the answer for each cell, so only the first colour looked
// up in a cell searches the palette.
class TFastColorLookup final : public TColorLookup {
public:
    explicit TFastColorLookup(HPALETTE palette);
    std::string ClassName() const override { return "TFastColorLookup"; }
    uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                         uint8_t& outBlue) override;

private:
    static int CellKey(uint8_t red, uint8_t green, uint8_t blue) {
        return (blue >> 3) * 1024 + (green >> 3) * 32 + (red >> 3);
    }
    std::array<PALETTEENTRY, 256> entries_{};
    std::unique_ptr<int16_t[]> inverseTable_;
};

// The 216-colour cube: index 36 × red level + 6 × green level + blue level,
// each level 0 to 5 standing for level × 51.
class TNetscapeColorLookup final : public TColorLookup {
public:
    explicit TNetscapeColorLookup(HPALETTE palette = nullptr) : TColorLookup(palette) { colorCount_ = 216; }
    std::string ClassName() const override { return "TNetscapeColorLookup"; }
    uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                         uint8_t& outBlue) override {
        // (c + 3) div 51: the levels are not rounded to the nearest one.
        const int r = (red + 3) / 51, g = (green + 3) / 51, b = (blue + 3) / 51;
        outRed = uint8_t(r * 51);
        outGreen = uint8_t(g * 51);
        outBlue = uint8_t(b * 51);
        return uint8_t(r * 36 + g * 6 + b);
    }
};

// 256 grey levels.
class TGrayScaleLookup final : public TColorLookup {
public:
    explicit TGrayScaleLookup(HPALETTE palette = nullptr) : TColorLookup(palette) { colorCount_ = 256; }
    std::string ClassName() const override { return "TGrayScaleLookup"; }
    uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                         uint8_t& outBlue) override {
        const uint8_t gray = uint8_t((77 * red + 150 * green + 29 * blue) >> 8);
        outRed = outGreen = outBlue = gray;
        return gray;
    }
};

// Index 0 black, index 1 white.
class TMonochromeLookup final : public TColorLookup {
public:
    explicit TMonochromeLookup(HPALETTE palette = nullptr) : TColorLookup(palette) { colorCount_ = 2; }
    std::string ClassName() const override { return "TMonochromeLookup"; }
    uint8_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                         uint8_t& outBlue) override {
        const bool white = 77 * red + 150 * green + 29 * blue > 127 * 256;
        outRed = outGreen = outBlue = white ? 255 : 0;
        return white ? 1 : 0;
    }
};

// ---------------------------------------------------------------- ditherers

// Nearest colour without error diffusion; the base of the ditherers. The
// lookup is not owned.
class TDitherEngine : public TObject {
public:
    TDitherEngine(int width, TColorLookup* lookup) : lookup_(lookup), width_(width) {}
    std::string ClassName() const override { return "TDitherEngine"; }

    // The index for the pixel at Column(), the palette colour in the out
    // values; moves the column one step on.
    virtual uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                uint8_t& outBlue) {
        const uint8_t index = lookup_->NearestIndex(red, green, blue, outRed, outGreen, outBlue);
        SkipPixel();
        return index;
    }
    // Ends a row and turns the direction around.
    virtual void StartNextRow();
    // Moves one column on and nothing else: no colour chosen, no error read
    // or spread. Error cells stay where they are, so for the rest of the row
    // the buffered ditherers' cells lag one column behind.
    void SkipPixel() { column_ += direction_; }

    int Direction() const { return direction_; }
    int Column() const { return column_; }
    int Width() const { return width_; }
    TColorLookup* Lookup() const { return lookup_; }

protected:
    int direction_ = 1;
    int column_ = 0;
    TColorLookup* lookup_;
    int width_;
};

// Value + (cell + divisor div 2) div divisor, truncated toward zero, then
// kept to 0..255.
inline uint8_t ApplyCellError(uint8_t value, int32_t cell, int32_t divisor) {
    const int32_t v = value + (cell + divisor / 2) / divisor;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Floyd-Steinberg: 7/16 ahead in the row, 3, 5 and 1 sixteenths to the next
// row. One error row per channel of width + 2 cells, read and written at the
// pixel's own cell; the errors of the current row travel in a carry and two
// pending values, which a pixel without error leaves as they are.
class TFloydSteinbergDitherer final : public TDitherEngine {
public:
    TFloydSteinbergDitherer(int width, TColorLookup* lookup);
    std::string ClassName() const override { return "TFloydSteinbergDitherer"; }
    // Inline: frame rendering calls it for every pixel.
    uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                        uint8_t& outBlue) override {
        const uint8_t r = Read(channels_[0], red), g = Read(channels_[1], green), b = Read(channels_[2], blue);
        const uint8_t index = lookup_->NearestIndex(r, g, b, outRed, outGreen, outBlue);
        column_ += direction_;
        Spread(channels_[0], int32_t(r) - outRed);
        Spread(channels_[1], int32_t(g) - outGreen);
        Spread(channels_[2], int32_t(b) - outBlue);
        cell_ += direction_;
        return index;
    }
    void StartNextRow() override;

private:
    struct Channel {
        std::vector<int32_t> errors;  // width + 2 cells
        int32_t carry = 0;            // 7 × the error of the pixel just behind
        int32_t pending1 = 0;         // the error of the last pixel with one
        int32_t pending2 = 0;         // what the cell behind still has to receive
    };
    // A pixel reads its own cell, the one of its column.
    uint8_t Read(const Channel& channel, uint8_t value) const {
        return ApplyCellError(value, channel.errors[size_t(cell_)] + channel.carry, 16);
    }
    // The pixel's error: 7 to the carry for the next pixel, 3, 5 and 1 to
    // the next row through its own cell and the pending values. An error of
    // 0 passes nothing on: only the carry ends.
    void Spread(Channel& channel, int32_t error) {
        if (error == 0) {
            channel.carry = 0;
            return;
        }
        channel.errors[size_t(cell_)] = channel.pending2 + 3 * error;
        channel.pending2 = channel.pending1 + 5 * error;
        channel.pending1 = error;
        channel.carry = 7 * error;
    }

    std::array<Channel, 3> channels_;
    // The cell of the current pixel: its column in rows that run from left
    // to right, its column + 2 in rows that run from right to left.
    int cell_ = 0;
};

// The 5-by-3 kernels: three error rows per channel of width + 4 cells, the
// cell of column x at x + 2.
class T5by3Ditherer : public TDitherEngine {
public:
    T5by3Ditherer(int width, TColorLookup* lookup);
    std::string ClassName() const override { return "T5by3Ditherer"; }
    uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                        uint8_t& outBlue) override;
    void StartNextRow() override;

protected:
    // Adds error × weight to the kernel's cells around `cell`, ahead being
    // the direction of travel.
    virtual void SpreadError(int32_t* current, int32_t* next, int32_t* afterNext, int cell, int32_t error) = 0;
    int32_t divisor_ = 1;

private:
    // Per channel: the current row, the next one, the one after next.
    std::array<std::array<std::vector<int32_t>, 3>, 3> rows_;
    int cell_ = 2;
};

class TStuckiDitherer final : public T5by3Ditherer {
public:
    TStuckiDitherer(int width, TColorLookup* lookup) : T5by3Ditherer(width, lookup) { divisor_ = 42; }
    std::string ClassName() const override { return "TStuckiDitherer"; }

protected:
    void SpreadError(int32_t* current, int32_t* next, int32_t* afterNext, int cell, int32_t error) override;
};

class TSierraDitherer final : public T5by3Ditherer {
public:
    TSierraDitherer(int width, TColorLookup* lookup) : T5by3Ditherer(width, lookup) { divisor_ = 32; }
    std::string ClassName() const override { return "TSierraDitherer"; }

protected:
    void SpreadError(int32_t* current, int32_t* next, int32_t* afterNext, int cell, int32_t error) override;
};

// Jarvis, Judice and Ninke.
class TJaJuNiDitherer final : public T5by3Ditherer {
public:
    TJaJuNiDitherer(int width, TColorLookup* lookup) : T5by3Ditherer(width, lookup) { divisor_ = 48; }
    std::string ClassName() const override { return "TJaJuNiDitherer"; }

protected:
    void SpreadError(int32_t* current, int32_t* next, int32_t* afterNext, int cell, int32_t error) override;
};

// Stevenson-Arce: four error rows per channel of width + 6 cells, the cell
// of column x at x + 3.
class TSteveArcheDitherer final : public TDitherEngine {
public:
    TSteveArcheDitherer(int width, TColorLookup* lookup);
    std::string ClassName() const override { return "TSteveArcheDitherer"; }
    uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                        uint8_t& outBlue) override;
    void StartNextRow() override;

private:
    std::array<std::array<std::vector<int32_t>, 4>, 3> rows_;
    int cell_ = 3;
};

// Burkes: two error rows per channel of width + 4 cells, the cell of column
// x at x + 2.
class TBurkesDitherer final : public TDitherEngine {
public:
    TBurkesDitherer(int width, TColorLookup* lookup);
    std::string ClassName() const override { return "TBurkesDitherer"; }
    uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                        uint8_t& outBlue) override;
    void StartNextRow() override;

private:
    std::array<std::array<std::vector<int32_t>, 2>, 3> rows_;
    int cell_ = 2;
};

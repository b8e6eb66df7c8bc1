#pragma once
// The TIFF reader.
//
// TTIFFGraphic reads the first picture of a TIFF file in either byte order:
// its directory (TIFFDirectory.cpp), the judgement of its samples and the
// set-up of the colour manager (TIFFGraphic.cpp), and its strips
// (TIFFStrips.cpp). TEPSGraphic (EPSGraphic.h) hands the TIFF section of an
// EPS file to the same loader.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "FieldReader.h"
#include "GraphicCompression.h"
#include "ReaderBase.h"

// One directory entry, in this machine's numbers whatever the file's byte
// order. Offset holds the values themselves when they take at most four
// bytes (the first value in the lowest bits), otherwise their offset.
struct TIFDEntry {
    uint16_t Tag = 0;
    uint16_t DataType = 0;
    uint32_t DataCount = 0;
    uint32_t Offset = 0;
};

// A buffer that grows without clearing its bytes, so that pages nothing
// writes are never touched.
class TRawBuffer {
public:
    uint8_t* Reserve(uint64_t size) {
        if (size > size_) {
            data_.reset();
            data_.reset(new uint8_t[size]);
            size_ = size;
        }
        return data_.get();
    }
    void Release() {
        data_.reset();
        size_ = 0;
    }

private:
    std::unique_ptr<uint8_t[]> data_;
    uint64_t size_ = 0;
};

class TTIFFGraphic : public TFormatGraphic {
    DECLARE_GRAPHIC_CLASS(TTIFFGraphic)
public:
    TTIFFGraphic();
    ~TTIFFGraphic() override;

    // True when at least 9 bytes remain and they start with "II" or "MM",
    // the version 42 and a first directory inside the stream.
    bool RecognizeStream(TStream& stream) const override;
    // Reads the directory of picture `pictureIndex` (0 is the first) into
    // IFDEntries and Properties; True when it gives a width and a height.
    bool ReadHeader(TStream& stream, uint32_t pictureIndex) override;
    // Writes nothing.
    void SaveToStream(TStream& stream) override;

    // The entries of the directory read last, sorted by tag.
    const std::vector<TIFDEntry>& IFDEntries() const { return ifdEntries_; }
    const TFloatArray& YCbCrCoefficients() const { return yCbCrCoefficients_; }

    // Binary search of the sorted entries: True when the tag is there;
    // `index` is its first entry, or the place where it would be inserted.
    bool LocateTag(uint16_t tag, size_t& index) const;

    // Value getters (absent tags give the default or an empty array). The
    // ones that take the stream may read values stored outside the entry,
    // and move the stream to do so.
    uint32_t TagValue(uint16_t tag, uint32_t defaultValue) const;
    uint32_t TagValueAndCount(uint16_t tag, uint32_t& count, uint32_t defaultValue) const;
    float TagFloat(TStream& stream, uint16_t tag, float defaultValue) const;
    void TagBytes(TStream& stream, uint16_t tag, TByteArray& values) const;
    void TagCardinals(TStream& stream, uint16_t tag, TCardinalArray& values) const;
    void TagFloats(TStream& stream, uint16_t tag, TFloatArray& values) const;

protected:
    // The reader's steps of the pattern the base runs (TIFFGraphic.cpp).
    const char* FormatName() const override;
    // Judges the samples and refuses what cannot be shown, tiles included.
    TConversion Conversion() const override;
    // The strip tables, the decompressor, started.
    std::unique_ptr<TLoadContext> BeginLoad(TStream& stream) override;
    // The colour map of a palette picture, the grey ramp of a grey one.
    HPALETTE BitmapPalette(TStream& stream, TLoadContext* context, const TConversion& conversion) override;
    void TransferRows(TStream& stream, TLoadContext* context) override;

private:
    // How the rows of this picture are stored and converted: settled by
    // JudgeSamples from the header before anything is allocated.
    struct TSampleLayout {
        TColorModel SourceModel = TColorModel::cmNone;
        TColorModel TargetModel = TColorModel::cmNone;
        uint8_t SourceCount = 1;
        uint8_t TargetCount = 1;
        uint8_t TargetBits = 8;
        bool Planar = false;          // one strip per sample plane
        uint8_t PlanesConverted = 1;  // planes handed to the colour manager
        uint8_t SampleStride = 1;     // grey and palette: samples of a pixel, of which the first is shown
        bool ConvertsRows = true;     // false for depths no converter reads
        uint64_t StoredRowBytes = 0;  // one row of a strip (of one plane when planar)
    };

    // Directory reading (TIFFDirectory.cpp).
    TByteOrder FileOrder() const;
    void ReadEntries(TStream& stream, uint16_t count);
    void FillProperties(TStream& stream);
    // The values of an entry as numbers, read from the entry or, bounded by
    // the stream, from where it points; values that cannot be read are 0.
    std::vector<double> TagNumbers(TStream& stream, uint16_t tag) const;

    // Loading (TIFFGraphic.cpp).
    TSampleLayout JudgeSamples() const;
    void JudgeCompression(bool planar, bool extra) const;
    TSampleLayout IndexLikeLayout(bool planar) const;
    TSampleLayout ColorLayout(bool planar) const;
    HPALETTE ColorMapPalette(TStream& stream);
    std::unique_ptr<TDecoder> CreateDecoder(TStream& stream);
    bool PredictorApplies() const;

    // How the strips of this picture are laid out.
    struct TStripPlan {
        size_t Planes = 1;             // strips read for one group of rows
        size_t Groups = 0;             // groups of rows, strips of one plane
        uint64_t RowBytes = 0;         // one row of one strip
        uint32_t PredictorDistance = 1;  // samples from one to the next of a channel
        uint8_t SampleStride = 1;        // see TSampleLayout
        bool ConvertsRows = true;
    };

    // What one load holds; the decompressor is finished when it goes.
    struct TTIFFLoad : TLoadContext {
        ~TTIFFLoad() override;
        TSampleLayout Layout;
        TStripPlan Plan;
        TCardinalArray StripOffsets;
        TCardinalArray StripByteCounts;
        std::unique_ptr<TDecoder> Decoder;
        TRawBuffer StripBuffer;
        std::vector<uint8_t> PackedBuffer;
        // Packed bytes left to read in this load: the stream's size plus
        // eight times the picture's stored size.
        uint64_t PackedBudget = 0;
    };

    // Strips (TIFFStrips.cpp).
    void ReadStrips(TStream& stream, TTIFFLoad& load);
    TStripPlan PlanStrips(const TTIFFLoad& load) const;
    void TransferStoredStrip(TStream& stream, TTIFFLoad& load, size_t group);
    void TransferDecodedStrip(TStream& stream, TTIFFLoad& load, size_t group);
    uint32_t RowsOfStrip(size_t stripIndex) const;
    // One byte count for every strip, none reaching into the next strip.
    void BoundByteCounts(TStream& stream, TTIFFLoad& load) const;
    // Packed bytes of a strip that the stream holds and the budget allows.
    uint64_t PackedCount(TStream& stream, const TTIFFLoad& load, size_t stripIndex) const;
    uint64_t DecodedRoom(uint64_t count, uint64_t stripBytes, uint64_t rowBytes) const;
    // Decodes the strip's packed bytes into `room` bytes at target; answers
    // how many bytes from the start hold data of this strip (or zeros).
    uint64_t FillStrip(TStream& stream, TTIFFLoad& load, size_t stripIndex, uint64_t count, uint8_t* target,
                       uint64_t room);
    // Rows of a strip that no data reached: left as the new bitmap holds them.
    void SkipRows(uint64_t count);
    void UndoPrediction(uint8_t* row, uint32_t distance) const;
    void TransferRow(const TStripPlan& plan, std::span<uint8_t* const> planes);

    std::vector<TIFDEntry> ifdEntries_;
    std::array<uint16_t, 788> colorMapBuffer_{};
    TFloatArray yCbCrCoefficients_;
};

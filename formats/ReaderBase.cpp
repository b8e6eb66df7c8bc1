// The reader base class.

#include "ReaderBase.h"

// Gives the picture readers their common ground: a format test that refuses by default, a header
// reset, and progress reports. Both kinds of report share one band, so a reader places it before
// the first report and each row report then moves it on.
GRAPHIC_CLASS_IMPLEMENTATION(TFormatGraphic, TBitmap)

TFormatGraphic::TFormatGraphic() : colorConverter_(std::make_unique<TColorManager>()) {}

TFormatGraphic::~TFormatGraphic() = default;

void TFormatGraphic::Assign(const TPersistent* source) {
    // A null source or a plain bitmap casts to null here, and the header facts already held stay.
    if (const auto* other = dynamic_cast<const TFormatGraphic*>(source)) properties_ = other->properties_;
    TBitmap::Assign(source);
}

bool TFormatGraphic::RecognizeFile(const std::string& fileName) const {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    return RecognizeStream(stream);
}

bool TFormatGraphic::RecognizeStream(TStream&) const { return false; }

bool PeekHeader(TStream& stream, void* header, int64_t count) {
    const int64_t start = stream.Position();
    // Strictly more than count: with 740 asked for, 740 bytes left fail and 741 pass.
    const bool read = stream.Size() - start > count && stream.Read(header, count) == count;
    stream.SetPosition(start);
    return read;
}

bool TFormatGraphic::ReadHeader(TStream&, uint32_t) {
    properties_ = TImageProperties{};
    properties_.Gamma = 1.0f;
    return false;
}

void TFormatGraphic::ReportStage(TProgressStage stage, const std::string& message) {
    Progress(this, stage, 0, false, progressBand_, message);
}

void TFormatGraphic::ReportRow(int rowCount, int total) {
    Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(rowCount, 100, total)), true, progressBand_,
             "");
    OffsetRect(progressBand_, 0, 1);
}

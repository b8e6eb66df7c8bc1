// JPEG-compressed TIFF strips through libjpeg.
//
// Every call into the library runs inside RunProtected, so that the
// library's error exit jumps back here instead of unwinding through its C
// frames; the error is raised once the jump has landed. A strip whose
// decoding failed is aborted, never finished: finishing a broken image
// makes the library fail a second time, during clean-up.
//
// Leniencies: a strip cut short decodes as if its image ended there (the
// library fills the rest), with one warning per picture, as long as the
// strip costs no more than DataRatio bytes a packed byte (the lines after
// are not decoded: LinesDecoded); a strip longer
// than the rows left in the picture (the last strip of most files) is read
// only as far as its own lines go.

#include "TIFFJPEGDecoder.h"

#include <jerror.h>

#include <algorithm>

#include "GraphicStrings.h"
#include "JPG.h"
#include "Windows.h"

using namespace GraphicStrings;

struct TTIFFJPEGDecoder::TLibrary {
    jpeg_decompress_struct Info{};
    TJPEGErrorManager Errors{};
    jpeg_source_mgr Source{};
    const uint8_t* StripData = nullptr;
    size_t StripSize = 0;
    const uint8_t* Tables = nullptr;
    size_t TablesSize = 0;
    bool Created = false;
    bool EndOfInputShown = false;
    bool InputEnded = false;  // the strip's data is used up
};

namespace {

using TLibrary = TTIFFJPEGDecoder::TLibrary;

TLibrary& LibraryOf(j_decompress_ptr info) { return *static_cast<TLibrary*>(info->client_data); }

// A warning box; an exception from the box's prompter is carried back over
// the library's frames and raised when the jump has landed.
void ShowWarning(TLibrary& library, const char* text) {
    try {
        MessageBoxA(nullptr, text, Warning, MB_OK | MB_ICONWARNING);
    } catch (...) {
        library.Errors.Pending = std::current_exception();
    }
    if (library.Errors.Pending) JumpBack(library.Errors);
}

// The library's own warnings, when it shows them.
void ShowJPEGWarning(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX] = "";
    info->err->format_message(info, text);
    ShowWarning(LibraryOf(reinterpret_cast<j_decompress_ptr>(info)), text);
}

// A marker met inside the coded data (most often the end of an image whose
// data stops early): what the library decodes after it is its own filling.
void NoteJPEGMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER)
        LibraryOf(reinterpret_cast<j_decompress_ptr>(info)).InputEnded = true;
}

void InitStripSource(j_decompress_ptr info) {
    const TLibrary& library = LibraryOf(info);
    info->src->next_input_byte = library.StripData;
    info->src->bytes_in_buffer = library.StripSize;
}

void InitTableSource(j_decompress_ptr info) {
    const TLibrary& library = LibraryOf(info);
    info->src->next_input_byte = library.Tables;
    info->src->bytes_in_buffer = library.TablesSize;
}

// The data is used up: the image ends here.
boolean FillStripSource(j_decompress_ptr info) {
    static const JOCTET EndOfImage[2] = {0xFF, JPEG_EOI};
    TLibrary& library = LibraryOf(info);
    library.InputEnded = true;
    if (!library.EndOfInputShown) {
        library.EndOfInputShown = true;
        ShowWarning(library, JPEGEndOfInput);
    }
    info->src->next_input_byte = EndOfImage;
    info->src->bytes_in_buffer = 2;
    return TRUE;
}

void SkipStripData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    if (static_cast<unsigned long>(count) > info->src->bytes_in_buffer) {
        FillStripSource(info);
        return;
    }
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermStripSource(j_decompress_ptr) {}

void AttachStripSource(TLibrary& library) {
    jpeg_source_mgr& source = library.Source;
    source = jpeg_source_mgr{};
    source.init_source = InitStripSource;
    source.fill_input_buffer = FillStripSource;
    source.skip_input_data = SkipStripData;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermStripSource;
    library.Info.src = &source;
}

void AttachTableSource(TLibrary& library) {
    AttachStripSource(library);
    library.Source.init_source = InitTableSource;
}

// Runs a step of library calls; on failure the image is aborted and the
// error raised.
template <class Step>
void Protect(TLibrary& library, Step step) {
    if (RunProtected(library.Errors, step)) return;
    auto abort = [&] { jpeg_abort_decompress(&library.Info); };
    RunProtected(library.Errors, abort);
    RaiseJPEGError(library.Errors);
}

J_COLOR_SPACE InputColorSpace(TColorModel model) {
    switch (model) {
        case TColorModel::cmYCbCr: return JCS_YCbCr;
        case TColorModel::cmRGB: return JCS_RGB;
        case TColorModel::cmGray: return JCS_GRAYSCALE;
        default: return JCS_UNKNOWN;  // the library cannot convert it: "JPEG error #%d"
    }
}

}  // namespace

TTIFFJPEGDecoder::TTIFFJPEGDecoder(const TImageProperties& properties) : properties_(properties) {}

TTIFFJPEGDecoder::~TTIFFJPEGDecoder() { FinishDecompression(); }

void TTIFFJPEGDecoder::StartDecompression() {
    FinishDecompression();
    library_ = std::make_unique<TLibrary>();
    TLibrary& library = *library_;
    library.Errors.Library = DefaultJPEGErrorManager();
    library.Errors.Library.output_message = ShowJPEGWarning;
    library.Errors.Library.emit_message = NoteJPEGMessage;
    library.Info.err = &library.Errors.Library;
    library.Info.client_data = &library;
    Protect(library, [&] { jpeg_create_decompress(&library.Info); });
    library.Created = true;

    const TByteArray& subsampling = properties_.YCbCrSubSampling;
    horizontalSubsampling_ = subsampling.size() >= 2 ? subsampling[0] : 1;
    verticalSubsampling_ = subsampling.size() >= 2 ? subsampling[1] : 1;
    if (!properties_.JPEGTables.empty()) ReadTables();
    AttachStripSource(library);
}

void TTIFFJPEGDecoder::ReadTables() {
    TLibrary& library = *library_;
    library.Tables = properties_.JPEGTables.data();
    library.TablesSize = properties_.JPEGTables.size();
    AttachTableSource(library);
    int result = 0;
    Protect(library, [&] { result = jpeg_read_header(&library.Info, FALSE); });
    // The tables stay in the library's object for every strip.
    if (result != JPEG_HEADER_TABLES_ONLY) RaiseCompressionError(JPEGBogusTables);
}

void TTIFFJPEGDecoder::FinishDecompression() {
    if (library_ && library_->Created) jpeg_destroy_decompress(&library_->Info);
    library_.reset();
}

void TTIFFJPEGDecoder::CheckStripHeader(uint64_t expectedHeight) const {
    const jpeg_decompress_struct& info = library_->Info;
    if (info.image_width != properties_.Width || info.image_height != expectedHeight)
        RaiseCompressionError(JPEGStripSize);
    const bool interleaved = properties_.PlanarConfiguration != 2;
    if (info.num_components != (interleaved ? properties_.SamplesPerPixel : 1))
        RaiseCompressionError(JPEGComponentCount);
    if (info.data_precision != properties_.BitsPerSample) RaiseCompressionError(JPEGDataPrecision);
    for (int c = 0; c < info.num_components; ++c) {
        const bool first = c == 0 && interleaved;
        const int h = first ? horizontalSubsampling_ : 1, v = first ? verticalSubsampling_ : 1;
        if (info.comp_info[c].h_samp_factor != h || info.comp_info[c].v_samp_factor != v)
            RaiseCompressionError(JPEGSamplingFactors);
    }
}

void TTIFFJPEGDecoder::Decompress(void*& source, void*& dest, int64_t packedSize, int64_t unpackedSize) {
    const uint64_t lineBytes = properties_.RowBytes;
    if (!library_ || !library_->Created || unpackedSize <= 0 || lineBytes == 0) return;
    TLibrary& library = *library_;
    jpeg_decompress_struct& info = library.Info;
    library.StripData = static_cast<const uint8_t*>(source);
    library.StripSize = packedSize > 0 ? static_cast<size_t>(packedSize) : 0;
    library.InputEnded = false;
    linesDecoded_ = 0;
    Protect(library, [&] {
        jpeg_abort(reinterpret_cast<j_common_ptr>(&info));  // a new image; the tables stay
        jpeg_read_header(&info, TRUE);
    });

    const uint64_t rowsLeft = properties_.Height > properties_.RowIndex ? properties_.Height - properties_.RowIndex : 0;
    const uint64_t lines = uint64_t(unpackedSize) / lineBytes;
    CheckStripHeader(std::min(rowsLeft, lines));

    info.jpeg_color_space = InputColorSpace(properties_.ColorModel);
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    info.raw_data_out = FALSE;
    Protect(library, [&] { jpeg_start_decompress(&info); });

    const bool fractional = uint64_t(unpackedSize) % lineBytes != 0;
    if (fractional || uint64_t(info.output_width) * unsigned(info.output_components) > lineBytes) {
        auto abort = [&] { jpeg_abort_decompress(&info); };
        RunProtected(library.Errors, abort);
        RaiseCompressionError(fractional ? JPEGFractionalLine : JPEGStripSize);
    }
    DecodeLines(static_cast<uint8_t*>(dest), lines, lineBytes);
}

void TTIFFJPEGDecoder::DecodeLines(uint8_t* target, uint64_t lines, uint64_t lineBytes) {
    TLibrary& library = *library_;
    jpeg_decompress_struct& info = library.Info;
    const uint64_t count = std::min<uint64_t>(lines, info.output_height);
    Protect(library, [&] {
        // Where the data runs out the library goes on with lines of its own
        // filling, as the peers show them; but only while the strip has cost
        // no more than its data could give (DataRatio output bytes a packed
        // byte), so that a few bytes that claim a huge strip cost what they
        // are. A one-scan image stops at the end of a row of blocks; one of
        // several scans has read all its data before its first line.
        const bool endedBeforeLines = library.InputEnded;
        const unsigned blockRow = unsigned(info.max_v_samp_factor) * unsigned(info.min_DCT_scaled_size);
        const uint64_t budget = DataRatio * uint64_t(library.StripSize);
        while (linesDecoded_ < count) {
            JSAMPROW row = target + linesDecoded_ * lineBytes;
            if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
            ++linesDecoded_;
            if (library.InputEnded && !endedBeforeLines && blockRow > 0 && info.output_scanline % blockRow == 0 &&
                linesDecoded_ * lineBytes > budget)
                break;
        }
        // Finishing asks for every line of the image: an image only partly
        // read is put aside instead.
        if (info.output_scanline >= info.output_height) jpeg_finish_decompress(&info);
        else jpeg_abort_decompress(&info);
    });
}

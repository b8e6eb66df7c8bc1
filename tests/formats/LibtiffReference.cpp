// libtiff reading from memory, for the reference decodes.

#include "LibtiffReference.h"

#include "LibtiffMemory.h"

#include <cstring>

namespace {

// Owns one libtiff handle for the length of a decode; both functions below make one as a local, so
// each early return closes it. The object must stay where it was built, because libtiff keeps the
// address of file_ for its callbacks, and the caller's bytes must outlive it. Mapped stays false
// here, so strips come through Read.
class OpenTiff {
public:
    explicit OpenTiff(const Bytes& data) : file_{&data} {
        // The handler is global to the process: libtiff's warnings stay off after this object is
        // gone, while its errors are still reported.
        TIFFSetWarningHandler(nullptr);
        tiff_ = file_.Open();
    }
    ~OpenTiff() {
        if (tiff_) TIFFClose(tiff_);
    }
    TIFF* get() const { return tiff_; }

private:
    LibtiffMemoryFile file_;
    TIFF* tiff_ = nullptr;
};

}  // namespace

LibtiffPicture LibtiffRGBA(const Bytes& file) {
    LibtiffPicture picture;
    OpenTiff tiff(file);
    if (!tiff.get()) return picture;
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> raster(size_t(width) * height);
    // The last argument, 0, lets libtiff go on past strips it can't decode, so Ok is no proof that
    // each strip was intact.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) return picture;
    picture.Width = int(width);
    picture.Height = int(height);
    for (uint32_t value : raster)
        picture.Pixels.push_back(Pixel{int(TIFFGetR(value)), int(TIFFGetG(value)), int(TIFFGetB(value)),
                                       int(TIFFGetA(value))});
    picture.Ok = true;
    return picture;
}

LibtiffPicture LibtiffSamples(const Bytes& file) {
    LibtiffPicture picture;
    OpenTiff tiff(file);
    if (!tiff.get()) return picture;
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK;
    const int bytes = bits / 8;
    std::vector<std::vector<uint8_t>> lines(samples, std::vector<uint8_t>(size_t(TIFFScanlineSize(tiff.get()))));
    auto sample = [&](uint32_t x, int s) {
        const uint8_t* line = planar == PLANARCONFIG_SEPARATE ? lines[size_t(s)].data() : lines[0].data();
        // Separate planes have one sample per pixel in their own line; otherwise samples
        // interleave, so with four samples, sample 3 of pixel 2 is at 2 * 4 + 3 = 11.
        const size_t index = planar == PLANARCONFIG_SEPARATE ? x : size_t(x) * samples + size_t(s);
        if (bytes == 2) {
            uint16_t v;
            std::memcpy(&v, line + 2 * index, 2);
            // The division rounds down: 32768 gives 127, and 65535 * 255 still fits an int.
            return int(v) * 255 / 65535;
        }
        return int(line[index]);
    };
    for (uint32_t y = 0; y < height; ++y) {
        const int planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
        for (int s = 0; s < planes; ++s)
            if (TIFFReadScanline(tiff.get(), lines[size_t(s)].data(), y, uint16_t(s)) < 0) return picture;
        for (uint32_t x = 0; x < width; ++x) {
            const int colours = grey ? 1 : 3;
            const int r = sample(x, 0), g = grey ? r : sample(x, 1), b = grey ? r : sample(x, 2);
            // Alpha is sample 1 after grey and sample 3 after RGB; further samples are ignored,
            // and without one the pixel is opaque.
            picture.Pixels.push_back(Pixel{r, g, b, samples > colours ? sample(x, colours) : 255});
        }
    }
    picture.Width = int(width);
    picture.Height = int(height);
    picture.Ok = true;
    return picture;
}

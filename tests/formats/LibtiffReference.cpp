// libtiff reading from memory, for the reference decodes.

#include "LibtiffReference.h"

#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct MemoryFile {
    const Bytes* Data;
    toff_t Position = 0;
};

tsize_t ReadProc(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t left = file->Position < file->Data->size() ? file->Data->size() - file->Position : 0;
    const auto count = static_cast<tsize_t>(std::min<toff_t>(left, toff_t(size)));
    if (count > 0) std::memcpy(buffer, file->Data->data() + file->Position, size_t(count));
    file->Position += toff_t(count);
    return count;
}
tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (whence == SEEK_CUR) offset += file->Position;
    if (whence == SEEK_END) offset += file->Data->size();
    return file->Position = offset;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->Data->size(); }
int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapProc(thandle_t, tdata_t, toff_t) {}

class OpenTiff {
public:
    explicit OpenTiff(const Bytes& data) : file_{&data} {
        TIFFSetWarningHandler(nullptr);
        tiff_ = TIFFClientOpen("memory", "rm", &file_, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                               UnmapProc);
    }
    ~OpenTiff() {
        if (tiff_) TIFFClose(tiff_);
    }
    TIFF* get() const { return tiff_; }

private:
    MemoryFile file_;
    TIFF* tiff_ = nullptr;
};

}  // namespace

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

LibtiffPicture LibtiffRGBA(const Bytes& file) {
    LibtiffPicture picture;
    OpenTiff tiff(file);
    if (!tiff.get()) return picture;
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> raster(size_t(width) * height);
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
        const size_t index = planar == PLANARCONFIG_SEPARATE ? x : size_t(x) * samples + size_t(s);
        if (bytes == 2) {
            uint16_t v;
            std::memcpy(&v, line + 2 * index, 2);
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
            picture.Pixels.push_back(Pixel{r, g, b, samples > colours ? sample(x, colours) : 255});
        }
    }
    picture.Width = int(width);
    picture.Height = int(height);
    picture.Ok = true;
    return picture;
}

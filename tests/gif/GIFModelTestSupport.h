#pragma once
// Helpers of the picture-unit tests: fixture bytes, GIF files built byte by
// byte, a warning recorder, and giflib's DGifSlurp as the reference decoder.

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GIFPicture.h"

namespace gifmodel {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

inline Bytes Fixture(const std::string& name) { return ReadFile(std::string(FIXTURE_DIR) + "/" + name); }

// Pixels as 0x00BBGGRR, rows from the top.
using Pixels = std::vector<TColor>;

// A binary PPM (P6, maxval 255) as written by ImageMagick.
inline Pixels ReadPPM(const std::string& path, int& width, int& height) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    file >> magic >> width >> height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would eat a
    // red value that happens to equal a blank.
    file.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxValue, 255);
    Pixels pixels;
    for (int i = 0; i < width * height; ++i) {
        const int r = file.get(), g = file.get(), b = file.get();
        pixels.push_back(TColor(RGB(BYTE(r), BYTE(g), BYTE(b))));
    }
    // Reading exactly up to the last byte leaves the stream good; a file cut short has hit its end
    // by now and fails here.
    EXPECT_TRUE(file.good()) << path;
    return pixels;
}

inline std::unique_ptr<TMemoryStream> StreamOf(const Bytes& bytes) {
    auto stream = std::make_unique<TMemoryStream>();
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    // Writing leaves the position at the end, where a load would find no data.
    stream->SetPosition(0);
    return stream;
}

inline Bytes BytesOf(TMemoryStream& stream) {
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

inline Bytes SavedBytes(TGIFPicture& picture) {
    TMemoryStream stream;
    picture.SaveToStream(stream);
    return BytesOf(stream);
}

// Records every warning the picture relays.
struct WarningLog {
    std::vector<std::string> messages;
    void Attach(TGIFPicture& picture) {
        // The handler keeps a pointer to this log, so the log must stay at its address while the
        // picture can still warn.
        picture.OnGIFWarning = [this](TObject*, int severity, const std::string& message) {
            EXPECT_EQ(severity, 1);
            messages.push_back(message);
        };
    }
};

// Loads `bytes`, recording warnings.
struct Loaded {
    TGIFPicture picture;
    WarningLog warnings;
    explicit Loaded(const Bytes& bytes) {
        // Attached before the load, because the warnings are raised during it. An exception from
        // the load leaves the constructor.
        warnings.Attach(picture);
        auto stream = StreamOf(bytes);
        picture.LoadFromStream(*stream);
    }
};

// A GIF file written byte by byte.
class GifBuilder {
public:
    GifBuilder& Raw(std::initializer_list<int> bytes) {
        for (int b : bytes) bytes_.push_back(uint8_t(b));
        return *this;
    }
    GifBuilder& Text(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    // Low byte first, as GIF stores its 16-bit fields: 300 becomes 0x2C, 0x01.
    GifBuilder& Word(int value) { return Raw({value & 0xFF, (value >> 8) & 0xFF}); }
    // "GIF89a", the screen descriptor and a global table of `colors` entries
    // (none when 0; then the packed byte is 0).
    GifBuilder& Header(int width, int height, int colors = 2) {
        Text("GIF89a").Word(width).Word(height);
        if (colors == 0) return Raw({0, 0, 0});
        // Finds the smallest table of 2, 4, 8... entries that holds `colors`. For 4, bits goes
        // from 1 to 2 and the packed byte is 0x81; for 5 it reaches 3, and eight entries are
        // written.
        int bits = 1;
        while ((2 << (bits - 1)) < colors) ++bits;
        Raw({0x80 | (bits - 1), 0, 0});
        for (int i = 0; i < (2 << (bits - 1)); ++i) Raw({i * 40 & 0xFF, i * 70 & 0xFF, i * 90 & 0xFF});
        return *this;
    }
    // An image descriptor and the image data of `pixels` (all 0 when empty).
    GifBuilder& Image(int left, int top, int width, int height, Bytes pixels = {}, int packed = 0, int colors = 4) {
        // No local colour table is written after the packed byte, so a caller setting bit 0x80
        // would have the image data read as colours. Bit 0x40 asks for interlaced rows and is
        // passed on to the encoder.
        Raw({0x2C}).Word(left).Word(top).Word(width).Word(height).Raw({packed});
        if (pixels.empty()) pixels.assign(size_t(width) * height, 0);
        TMemoryStream data;
        WriteImageData(data, pixels.data(), width, height, packed & 0x40, colors, ColorBits(colors),
                       TGIFCompressionKind::gckLZW);
        const Bytes encoded = BytesOf(data);
        bytes_.insert(bytes_.end(), encoded.begin(), encoded.end());
        return *this;
    }
    GifBuilder& ControlExtension(int packed, int delay, int transparentIndex) {
        return Raw({0x21, 0xF9, 4, packed}).Word(delay).Raw({transparentIndex, 0});
    }
    GifBuilder& Comment(const std::string& text) {
        // The length must fit one byte and not be zero, so the text is 1 to 255 bytes long. Tests
        // needing longer or empty comments write them with Raw.
        Raw({0x21, 0xFE, int(text.size())}).Text(text);
        return Raw({0});
    }
    GifBuilder& Trailer() { return Raw({0x3B}); }
    const Bytes& bytes() const { return bytes_; }
    operator const Bytes&() const { return bytes_; }

private:
    Bytes bytes_;
};

// ---------------------------------------------------------------- giflib

struct GiflibFile {
    GifFileType* gif = nullptr;
    int error = 0;
    Bytes data;
    size_t position = 0;

    explicit GiflibFile(Bytes bytes) : data(std::move(bytes)) {
        // giflib hands `this` back to ReadBytes as UserData, so the object must not be copied or
        // moved once it is open.
        gif = DGifOpen(this, &ReadBytes, &error);
        if (gif && DGifSlurp(gif) != GIF_OK) error = gif->Error;
    }
    ~GiflibFile() {
        int closeError = 0;
        if (gif) DGifCloseFile(gif, &closeError);
    }
    bool ok() const { return gif && error == 0; }

    static int ReadBytes(GifFileType* gif, GifByteType* buffer, int count) {
        auto self = static_cast<GiflibFile*>(gif->UserData);
        // Near the end fewer bytes than asked for are returned, which giflib takes as a read error
        // instead of running past the vector.
        size_t n = std::min(size_t(count), self->data.size() - self->position);
        std::memcpy(buffer, self->data.data() + self->position, n);
        self->position += n;
        return int(n);
    }
};

// Colours of a giflib colour map as triples.
inline std::vector<TGIFColorTriple> TriplesOf(const ColorMapObject* map) {
    std::vector<TGIFColorTriple> triples;
    // giflib has a null map where a table is absent; an empty vector then equals the triples of
    // our map with no colours.
    if (!map) return triples;
    for (int i = 0; i < map->ColorCount; ++i)
        triples.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return triples;
}

inline std::vector<TGIFColorTriple> TriplesOf(const TGIFColorMap& map) {
    return std::vector<TGIFColorTriple>(map.Triples(), map.Triples() + map.ColorCount());
}

// A 24-bit bitmap of one colour.
inline std::unique_ptr<TBitmap> SolidBitmap(int width, int height, TColor color) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(width, height);
    bitmap->Canvas().Brush().SetColor(color);
    bitmap->Canvas().FillRect(Rect(0, 0, width, height));
    return bitmap;
}

}  // namespace gifmodel

inline std::ostream& operator<<(std::ostream& out, const TGIFColorTriple& t) {
    // Without the casts a byte would print as a character; a failed comparison now shows
    // (40,70,90).
    return out << "(" << int(t.Red) << "," << int(t.Green) << "," << int(t.Blue) << ")";
}

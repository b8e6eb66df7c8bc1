// libFuzzer target of TPicture's load by extension, as the main window
// loads every file of a folder: the input is an extension, a line feed and
// the file ("bmp\nBM..."). Every reader of the program is registered, as at
// start-up; the loaded picture is drawn.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "FuzzPicture.h"
#include "GIFPicture.h"
#include "GraphicFormats.h"
#include "Jpeg.h"
#include "PlatformPicturePeeks.h"

namespace {

// The readers of the format family judge the size from their own header
// reading, through the class that the extension selects (the newest row).
bool ReaderTooLarge(const std::string& extension, const uint8_t* data, size_t size) {
    const TGraphicClass* graphicClass = nullptr;
    for (const TFileFormat& format : TPicture::FileFormats())
        if (strcasecmp(format.Extension.c_str(), extension.c_str()) == 0) graphicClass = format.GraphicClass;
    if (graphicClass == nullptr) return false;
    const std::unique_ptr<TGraphic> graphic(graphicClass->Create());
    auto* reader = dynamic_cast<TFormatGraphic*>(graphic.get());
    if (reader == nullptr) return false;
    TMemoryStream stream;
    if (size > 0) stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    return HeaderTooLargeToFuzz(*reader, stream);
}

// The size peeks of the platform's own readers, by the class that an
// extension selects.
bool TooLarge(const std::string& extension, const uint8_t* data, size_t size) {
    if (extension == "bmp" || extension == "dib" || extension == "rle") return BitmapTooLarge(data, size);
    if (extension == "ico") return IconTooLarge(data, size);
    if (extension.rfind("jp", 0) == 0 || extension == "jfif") return JpegTooLarge(data, size);
    return ReaderTooLarge(extension, data, size);
}

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/tavrelin-picture-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

void StartUp() {
    static bool started = false;
    if (started) return;
    started = true;
    InitializeJpegUnit();
    InitializeGraphicFormatsUnit();
    InitializeGIFPictureUnit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', std::min<size_t>(size, 9)));
    if (newline == nullptr) return 0;
    std::string extension(reinterpret_cast<const char*>(data), size_t(newline - data));
    for (char c : extension)
        if (c == '/' || c == '\0') return 0;
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    const uint8_t* file = newline + 1;
    const size_t fileSize = size - size_t(file - data);
    StartUp();
    if (TooLarge(extension, file, fileSize)) return 0;
    const std::string path = Folder() + "/picture." + extension;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file, 1, fileSize, out);
        std::fclose(out);
    }
    TPicture picture;
    try {
        picture.LoadFromFile(path);
    } catch (const Exception&) {
        return 0;
    }
    // One frame, drawn on this thread: the GIF target covers animation.
    if (auto* gif = dynamic_cast<TGIFPicture*>(picture.Graphic())) gif->SetDrawFlags(gif->DrawFlags() & ~dfAnimate);
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(16, 16);
    try {
        target.Canvas().StretchDraw(Rect(0, 0, 16, 16), picture.Graphic());
    } catch (const Exception&) {
        // A GIF picture renders its frames when first drawn and raises its
        // rendering errors there.
    }
    return 0;
}

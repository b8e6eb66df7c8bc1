#pragma once
// Running the peer tools (ImageMagick, netpbm, gifsicle) from the tests: a
// temporary folder, a command's exit status and output, and the pixels of
// the PNM files the tools write.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GIFModelTestSupport.h"

namespace peer {

using gifmodel::Bytes;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gifpeerXXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The command's exit status; its standard output and error go to `output`.
inline int Run(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    const int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the command and fails the test when it does not succeed.
inline std::string MustRun(const std::string& command) {
    std::string output;
    const int status = Run(command, &output);
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return output;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void SavePicture(TGIFPicture& picture, const std::string& path) {
    WriteBytes(path, gifmodel::SavedBytes(picture));
}

// The colours of a PBM, PGM or PPM file (binary kinds, maxval 255), as
// red, green, blue bytes.
struct RGBImage {
    int width = 0, height = 0;
    Bytes rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + 3 * (size_t(y) * width + x); }
};

inline RGBImage ReadPNM(const std::string& path) {
    RGBImage image;
    const Bytes data = gifmodel::ReadFile(path);
    size_t at = 0;
    auto token = [&]() {
        while (at < data.size() && (isspace(data[at]) || data[at] == '#')) {
            if (data[at] == '#')
                while (at < data.size() && data[at] != '\n') ++at;
            else
                ++at;
        }
        std::string word;
        while (at < data.size() && !isspace(data[at])) word += char(data[at++]);
        return word;
    };
    const std::string magic = token();
    image.width = std::atoi(token().c_str());
    image.height = std::atoi(token().c_str());
    const int maxval = magic == "P4" ? 1 : std::atoi(token().c_str());
    ++at;  // the one white-space byte before the samples
    EXPECT_TRUE((magic == "P4" || magic == "P5" || magic == "P6") && maxval <= 255) << path << " " << magic;
    const size_t pixels = size_t(image.width) * image.height;
    image.rgb.resize(3 * pixels);
    for (size_t i = 0; i < pixels && at < data.size(); ++i) {
        uint8_t r, g, b;
        if (magic == "P6") {
            if (at + 3 * i + 2 >= data.size()) break;
            r = data[at + 3 * i], g = data[at + 3 * i + 1], b = data[at + 3 * i + 2];
        } else if (magic == "P5") {
            if (at + i >= data.size()) break;
            r = g = b = data[at + i];
        } else {
            const size_t x = i % size_t(image.width), y = i / size_t(image.width);
            const size_t byte = at + y * ((size_t(image.width) + 7) / 8) + x / 8;
            if (byte >= data.size()) break;
            r = g = b = (data[byte] >> (7 - x % 8)) & 1 ? 0 : 255;  // 1 is black
        }
        image.rgb[3 * i] = r, image.rgb[3 * i + 1] = g, image.rgb[3 * i + 2] = b;
    }
    return image;
}

}  // namespace peer

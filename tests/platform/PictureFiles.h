#pragma once
// Helpers of the picture file tests: a fixture's bytes, a picture loaded from
// bytes, a peer's RGBA decode, and loading seeded damaged copies of good
// files.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Graphics.h"

namespace picture_files {

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void LoadBytes(TGraphic& graphic, const std::vector<uint8_t>& bytes) {
    TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    graphic.LoadFromStream(stream);
}

// An RGBA PAM as ImageMagick writes it.
struct Pam {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

inline Pam ReadPam(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Pam pam;
    for (std::string word; in >> word && word != "ENDHDR";) {
        if (word == "WIDTH") in >> pam.width;
        if (word == "HEIGHT") in >> pam.height;
    }
    in.get();
    pam.pixels.resize(size_t(pam.width) * pam.height * 4);
    in.read(reinterpret_cast<char*>(pam.pixels.data()), static_cast<std::streamsize>(pam.pixels.size()));
    return pam;
}

// Seeded damage: a few bytes changed, and sometimes the end cut off.
inline std::vector<uint8_t> Mutated(const std::vector<uint8_t>& good, std::mt19937& random) {
    std::vector<uint8_t> bytes = good;
    int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    return bytes;
}

// Loads `rounds` damaged copies of each file: each either loads, and is then
// handed to `use` (which draws or inspects it), or raises one of the two
// load errors. Anything else (another exception, a crash under the
// sanitizers, a hang) is a fault.
template <class Picture, class Use>
void ExpectDamagedCopiesFailCleanly(const std::vector<std::string>& paths, uint32_t seed, int rounds, Use use) {
    std::mt19937 random(seed);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> good = ReadFile(path);
        ASSERT_FALSE(good.empty());
        for (int round = 0; round < rounds; ++round) {
            Picture picture;
            try {
                LoadBytes(picture, Mutated(good, random));
            } catch (const EInvalidGraphic&) {
                continue;
            } catch (const EReadError&) {
                continue;
            }
            use(picture);
        }
    }
}

}  // namespace picture_files

#pragma once
// One Decompress of a decoder that moves neither pointer, into `unpacked`
// bytes followed by a guard band: the pointers must stay, and nothing may be
// written past the output. Gives the output.

#include <gtest/gtest.h>

#include <vector>

#include "GraphicCompression.h"

inline std::vector<uint8_t> DecodeWithGuard(TDecoder& decoder, std::vector<uint8_t> packed, size_t unpacked) {
    constexpr uint8_t Guard = 0xEE;
    std::vector<uint8_t> output(unpacked + 8, Guard);
    void* source = packed.data();
    void* dest = output.data();
    decoder.Decompress(source, dest, int64_t(packed.size()), int64_t(unpacked));
    EXPECT_EQ(source, packed.data());
    EXPECT_EQ(dest, output.data());
    for (size_t i = unpacked; i < output.size(); ++i) EXPECT_EQ(output[i], Guard) << "written past the end";
    output.resize(unpacked);
    return output;
}

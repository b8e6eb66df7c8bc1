#pragma once
// Pictures loaded from bytes that may be damaged: the bytes as a stream, and
// what came of a load (a bitmap or which of the family's errors, with its
// message) and how long it took.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ColorManager.h"
#include "Graphics.h"

namespace malformed_input {

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Loads the bytes as a file of its own; errors pass.
inline void LoadBytes(TGraphic& picture, const Bytes& file) {
    TMemoryStream stream;
    if (!file.empty()) stream.WriteBuffer(file.data(), int64_t(file.size()));
    stream.SetPosition(0);
    picture.LoadFromStream(stream);
}

enum class TOutcome { Loads, LoadsEmpty, InvalidGraphic, ColorConversion, ReadError };

struct TLoadResult {
    TOutcome Outcome = TOutcome::Loads;
    std::string Message;
};

// Loads the bytes and checks what came of it: the outcome expected, the
// message when one is given, every row of a loaded bitmap readable, nothing
// sized by a refused load, and all of it within a few seconds.
inline void ExpectOutcome(TBitmap& picture, const Bytes& file, TOutcome expected, const std::string& message) {
    const auto start = std::chrono::steady_clock::now();
    TLoadResult result;
    try {
        LoadBytes(picture, file);
    } catch (const EInvalidGraphic& e) {
        result = {TOutcome::InvalidGraphic, e.Message()};
    } catch (const EColorConversionError& e) {
        result = {TOutcome::ColorConversion, e.Message()};
    } catch (const EReadError& e) {
        result = {TOutcome::ReadError, e.Message()};
    }
    if (result.Outcome == TOutcome::Loads && expected == TOutcome::LoadsEmpty && picture.Empty())
        result.Outcome = TOutcome::LoadsEmpty;
    EXPECT_EQ(result.Outcome, expected) << result.Message;
    if (!message.empty()) {
        EXPECT_EQ(result.Message, message);
    }
    if (result.Outcome == TOutcome::Loads) {
        for (int y = 0; !picture.Empty() && y < picture.Height(); ++y) ASSERT_NE(picture.ScanLine(y), nullptr);
    } else if (result.Outcome != TOutcome::ReadError) {
        EXPECT_TRUE(picture.Empty()) << "refused after the bitmap was sized";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace malformed_input

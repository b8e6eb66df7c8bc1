// The LZW encoder: the longest string already in the table is extended by
// one pixel at a time; each new string gets the next free code, and a full
// table (codes up to 4094) starts again after a clear code.

#include "GIFEncoders.h"

namespace {
constexpr int LastAssignableCode = 4094;
}

void TLZWEncoder::EmitCode(int code) {
    TGIFEncoder::EmitCode(code);
    if (justCleared_) {
        codeWidth_ = initialCodeWidth_;
        largestCode_ = (1 << codeWidth_) - 1;
        justCleared_ = false;
    } else if (nextFreeCode_ > largestCode_) {
        // The decoder widens its codes as its table reaches the next power of
        // two, but never beyond 12 bits.
        ++codeWidth_;
        largestCode_ = codeWidth_ == 12 ? 4096 : (1 << codeWidth_) - 1;
    }
}

void TLZWEncoder::ResetTable() {
    TGIFEncoder::ResetTable();
    table_->ClearSlots();
    nextFreeCode_ = clearCode_ + 2;
}

void TLZWEncoder::EncodePixels() {
    table_ = std::make_unique<THashTable>();
    struct TableRelease {
        std::unique_ptr<THashTable>& table;
        ~TableRelease() { table.reset(); }
    } release{table_};

    ResetTable();
    bool more;
    int prefix = TakePixel(more);
    while (more) {
        const int pixel = TakePixel(more);
        const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | static_cast<uint32_t>(pixel);
        const int code = table_->FindCode(key);
        if (code >= 0) {
            prefix = code;
            continue;
        }
        EmitCode(prefix);
        prefix = pixel;
        if (nextFreeCode_ <= LastAssignableCode) {
            table_->AddCode(key, nextFreeCode_);
            ++nextFreeCode_;
        } else {
            ResetTable();
        }
    }
    EmitCode(prefix);
}

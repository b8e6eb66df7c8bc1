// The run-length encoder. After a clear code, a decoder that receives a
// pixel p followed by the codes f, f + 1, f + 2, ... (f the first free code)
// decodes runs of p of lengths 1, 2, 3, 4, ... and keeps in its table the
// runs of p up to the last length sent, code f + n - 2 standing for a run of
// n. Every other code sent is a plain pixel or a clear code, so the output
// needs no string table, yet any GIF decoder reads it.
//
// The code width follows the decoder's: its table grows by one entry per
// code after the first that follows a clear code. A stretch between clears
// ends two codes before that table would hold 4096 entries.

#include "GIFEncoders.h"

int64_t TRLEEncoder::IntegerSquareRoot(int64_t x) {
    if (x < 2) return x;
    int64_t root = 1;
    for (int64_t rest = x; rest > 0; rest /= 4) root *= 2;
    for (;;) {
        const int64_t next = (x / root + root) / 2;
        if (next == root || next == root + 1) return root;
        root = next;
    }
}

int64_t TRLEEncoder::RunCodeCost(int64_t count, int64_t longest) {
    // A full stretch after a clear sends runs 1 to `longest`.
    const int64_t perStretch = longest * (longest + 1) / 2;
    int64_t cost = 0;
    if (perStretch > 0 && count >= perStretch) {
        cost = (count / perStretch) * longest;
        count %= perStretch;
    }
    if (count > 0) {
        // The smallest n whose triangular number n(n + 1) / 2 reaches count.
        int64_t n = IntegerSquareRoot(count);
        while (n > 0 && n * (n + 1) >= 2 * count) --n;
        while (n * (n + 1) < 2 * count) ++n;
        cost += n;
    }
    return cost;
}

void TRLEEncoder::EncodePixels() {
    widthBumpAtClear_ = clearCode_ - 1;
    clearLimitAtClear_ = bitsPerPixel_ <= 3 ? 9 : clearCode_ - 2;
    codeBudget_ = 4095 - firstFreeCode_;
    ResetTable();
    runPixel_ = -1;
    int64_t runCount = 0;
    bool more = true;
    while (more) {
        const int pixel = TakePixel(more);
        if (runCount > 0 && pixel != runPixel_) {
            FlushRun(runCount);
            runCount = 0;
        }
        if (pixel == runPixel_) {
            ++runCount;
        } else {
            runPixel_ = pixel;
            runCount = 1;
        }
    }
    FlushRun(runCount);
}

void TRLEEncoder::ResetTable() {
    nextWidthBump_ = widthBumpAtClear_;
    clearLimit_ = clearLimitAtClear_;
    codesSinceClear_ = 0;
    runTableLength_ = 0;
    TGIFEncoder::ResetTable();
    codeWidth_ = initialCodeWidth_;
}

void TRLEEncoder::EmitCounted(int code) {
    justCleared_ = false;
    EmitCode(code);
    ++codesSinceClear_;
    if (codesSinceClear_ >= nextWidthBump_) {
        ++codeWidth_;
        nextWidthBump_ += 1 << (codeWidth_ - 1);
    }
    if (codesSinceClear_ >= clearLimit_) ResetTable();
}

void TRLEEncoder::RestoreClearLimit() {
    clearLimit_ = clearLimitAtClear_;
    if (codesSinceClear_ >= clearLimit_) ResetTable();
}

void TRLEEncoder::FlushRun(int64_t count) {
    if (count == 1)
        EmitCounted(runPixel_);
    else if (justCleared_)
        FlushRunAfterClear(count);
    else if (runTableLength_ >= 2 && runTablePixel_ == runPixel_)
        FlushRunFromTable(count);
    else
        FlushRunPlainOrRestart(count);
}

void TRLEEncoder::FlushRunAfterClear(int64_t count) {
    LiftClearLimit();
    runTablePixel_ = runPixel_;
    int64_t n = 1;
    while (count > 0) {
        if (n == 1) {
            runTableLength_ = 1;
            EmitCounted(runPixel_);
            count -= 1;
        } else if (n <= count) {
            runTableLength_ = static_cast<int>(n);
            EmitCounted(firstFreeCode_ + static_cast<int>(n) - 2);
            count -= n;
        } else {
            // The rest is shorter than the next run: one code still in the
            // table (or the pixel), whose entry makes the table one run longer.
            ++runTableLength_;
            EmitCounted(count == 1 ? runPixel_ : firstFreeCode_ + static_cast<int>(count) - 2);
            break;
        }
        if (codesSinceClear_ == 0) {
            // The stretch was used up and a clear code sent: the run starts
            // again from length 1, with a whole stretch before it.
            LiftClearLimit();
            n = 1;
        } else {
            ++n;
        }
    }
    RestoreClearLimit();
}

void TRLEEncoder::FlushRunPlainOrRestart(int64_t count) {
    if (count > 1 + RunCodeCost(count, codeBudget_)) {
        ResetTable();
        FlushRunAfterClear(count);
        return;
    }
    for (int64_t i = 0; i < count; ++i) EmitCounted(runPixel_);
}

void TRLEEncoder::FlushRunFromTable(int64_t count) {
    const int64_t longest = runTableLength_;
    int64_t repeats = count / longest;
    int64_t leftover = count % longest;
    int64_t extra = leftover > 0 ? 1 : 0;
    if (codesSinceClear_ + repeats + extra > codeBudget_) {
        repeats = codeBudget_ - codesSinceClear_;
        leftover = count - repeats * longest;
        extra = 1 + RunCodeCost(leftover, codeBudget_);
    }
    if (1 + RunCodeCost(count, codeBudget_) < repeats + extra) {
        ResetTable();
        FlushRunAfterClear(count);
        return;
    }
    LiftClearLimit();
    const int longestRunCode = firstFreeCode_ + static_cast<int>(longest) - 2;
    for (int64_t i = 0; i < repeats; ++i) EmitCounted(longestRunCode);
    if (leftover > 0) {
        if (justCleared_)
            FlushRunAfterClear(leftover);
        else if (leftover == 1)
            EmitCounted(runPixel_);
        else
            EmitCounted(firstFreeCode_ + static_cast<int>(leftover) - 2);
    }
    RestoreClearLimit();
}

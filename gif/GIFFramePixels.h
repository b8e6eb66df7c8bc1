#pragma once
// A frame's pixel buffer. A frame of a few pixels holds them in itself; a
// larger one holds them in a heap block that copies of the frame share until
// one of them writes.

#include <cstddef>
#include <cstdint>
#include <memory>

class TGIFPixelBuffer {
public:
    // Pictures of thousands of tiny frames (1 x 1 placeholders, small
    // deltas) would otherwise load and free a heap block per frame.
    static constexpr std::size_t InlineBytes = 16;

    TGIFPixelBuffer() noexcept {}
    ~TGIFPixelBuffer() { reset(); }
    TGIFPixelBuffer(const TGIFPixelBuffer&) = delete;
    TGIFPixelBuffer& operator=(const TGIFPixelBuffer&) = delete;
    // Takes the other buffer's pixels; the other is left without.
    TGIFPixelBuffer& operator=(TGIFPixelBuffer&& other) noexcept;

    uint8_t* get() const noexcept { return data_; }
    explicit operator bool() const noexcept { return data_ != nullptr; }
    uint8_t& operator[](std::size_t index) const noexcept { return data_[index]; }

    // A buffer of `count` bytes (at least one), zero-filled or left as the
    // memory was.
    void Allocate(std::size_t count, bool zeroFill);
    void reset() noexcept;
    // The other buffer's `count` pixels: its heap block shared, or its few
    // bytes copied.
    void ShareFrom(const TGIFPixelBuffer& other, std::size_t count);
    // Whether another buffer holds the same heap block.
    bool Shared() const noexcept { return OnHeap() && block_.use_count() > 1; }
    // A block of its own with the same `count` bytes, when it was shared.
    void Unshare(std::size_t count);

private:
    bool OnHeap() const noexcept { return data_ && data_ != inline_; }
    void TakeBlock(std::shared_ptr<uint8_t[]> block) noexcept;

    uint8_t* data_ = nullptr;
    // block_ is alive exactly while data_ points into it.
    union {
        uint8_t inline_[InlineBytes];
        std::shared_ptr<uint8_t[]> block_;
    };
};

// The frame pixel buffer: a few bytes inline, more in a shared heap block.

#include "GIFFramePixels.h"

#include <cstring>
#include <new>
#include <utility>

TGIFPixelBuffer& TGIFPixelBuffer::operator=(TGIFPixelBuffer&& other) noexcept {
    if (this == &other) return *this;
    reset();
    if (other.OnHeap()) {
        TakeBlock(std::move(other.block_));
    } else if (other.data_) {
        std::memcpy(inline_, other.inline_, InlineBytes);
        data_ = inline_;
    }
    other.reset();
    return *this;
}

void TGIFPixelBuffer::TakeBlock(std::shared_ptr<uint8_t[]> block) noexcept {
    new (&block_) std::shared_ptr<uint8_t[]>(std::move(block));
    data_ = block_.get();
}

void TGIFPixelBuffer::Allocate(std::size_t count, bool zeroFill) {
    reset();
    if (count <= InlineBytes) {
        if (zeroFill) std::memset(inline_, 0, InlineBytes);
        data_ = inline_;
        return;
    }
    TakeBlock(zeroFill ? std::make_shared<uint8_t[]>(count) : std::make_shared_for_overwrite<uint8_t[]>(count));
}

void TGIFPixelBuffer::reset() noexcept {
    if (OnHeap()) block_.~shared_ptr();
    data_ = nullptr;
}

void TGIFPixelBuffer::ShareFrom(const TGIFPixelBuffer& other, std::size_t count) {
    if (this == &other) return;
    reset();
    if (other.OnHeap()) {
        TakeBlock(other.block_);
    } else if (other.data_) {
        std::memcpy(inline_, other.data_, count);
        data_ = inline_;
    }
}

void TGIFPixelBuffer::Unshare(std::size_t count) {
    if (!Shared()) return;
    auto own = std::make_shared_for_overwrite<uint8_t[]>(count);
    std::memcpy(own.get(), data_, count);
    block_ = std::move(own);
    data_ = block_.get();
}

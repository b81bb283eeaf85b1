// Scratch images owned by one filter call, and the bordered copies the neighbourhood filters read.
#pragma once

#include <hbx/img.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace hbx::img {

// An img record that frees its pixels when it goes out of scope.
class ScratchImg {
public:
    ScratchImg() = default;
    ScratchImg(int width, int height) { img_alloc(&im_, width, height); }
    ScratchImg(const ScratchImg &) = delete;
    ScratchImg &operator=(const ScratchImg &) = delete;
    ScratchImg(ScratchImg &&o) noexcept : im_(std::exchange(o.im_, ::img{})) {}
    ScratchImg &operator=(ScratchImg &&o) noexcept
    {
        if (this != &o) {
            img_free(&im_);
            im_ = std::exchange(o.im_, ::img{});
        }
        return *this;
    }
    ~ScratchImg() { img_free(&im_); }

    ::img *get() { return &im_; }
    const ::img *get() const { return &im_; }
    int width() const { return im_.width; }
    int height() const { return im_.height; }
    uint16_t *row(int y) { return im_.data + size_t(y) * size_t(im_.width); }
    const uint16_t *row(int y) const { return im_.data + size_t(y) * size_t(im_.width); }

    // dst = this image, by the same-size reuse rule (dst keeps its buffer when the size matches);
    // dst may be the filter's own source, which is no longer read at this point.
    void copy_into(::img *dst) const { img_clone(dst, &im_); }

private:
    ::img im_{};
};

inline bool is_empty(const ::img &im)
{
    return im.data == nullptr || im.width <= 0 || im.height <= 0;
}

// src with an n-pixel border on every side: mirrored without repeating the edge pixel (img_pad);
// a source under 2 pixels wide or high, which cannot be mirrored, repeats its edge pixels.
ScratchImg bordered(const ::img &src, int n);

// Copies rows y0 .. y0 + height - 1 and columns x0 .. x0 + width - 1 of src into dst's top-left.
void copy_block(::img &dst, const ::img &src, int x0, int y0, int width, int height);

} // namespace hbx::img

// The one owner of an img record and the one read-only view of grey pixels, for every C++ user of
// hbximg (libraries, plug-ins, tests).
//
// OwnedImg frees its pixels with img_free when it goes; it moves, it does not copy. GreyView points
// at pixels someone else owns (an OwnedImg, a caller's buffer): it must not outlive them.
#pragma once

#include <hbx/img.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace hbx {

// Row-major 16-bit grey pixels, stride = width, owned elsewhere.
struct GreyView {
    const uint16_t *data = nullptr;
    int width = 0;
    int height = 0;

    bool empty() const { return data == nullptr || width <= 0 || height <= 0; }
    size_t size() const { return empty() ? 0 : size_t(width) * size_t(height); }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint16_t at(int x, int y) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
    const uint16_t *row(int y) const { return data + size_t(y) * size_t(width); }
    // An img record over the same pixels for the hbximg functions that only read their source
    // (they take non-const records); an empty view gives the all-zero record.
    ::img as_img() const { return empty() ? ::img{} : ::img{const_cast<uint16_t *>(data), width, height}; }
};

inline GreyView view_of(const ::img &im)
{
    return {im.data, im.width, im.height};
}

class OwnedImg {
public:
    OwnedImg() = default;
    // width x height pixels, not cleared.
    OwnedImg(int width, int height) { img_alloc(&im_, width, height); }
    OwnedImg(const OwnedImg &) = delete;
    OwnedImg &operator=(const OwnedImg &) = delete;
    OwnedImg(OwnedImg &&o) noexcept : im_(std::exchange(o.im_, ::img{})) {}
    OwnedImg &operator=(OwnedImg &&o) noexcept
    {
        if (this != &o) {
            img_free(&im_);
            im_ = std::exchange(o.im_, ::img{});
        }
        return *this;
    }
    ~OwnedImg() { img_free(&im_); }

    // A copy of the pixels of a view.
    static OwnedImg copy_of(GreyView v)
    {
        OwnedImg out;
        if (!v.empty()) {
            const ::img src = v.as_img();
            img_clone(&out.im_, &src);
        }
        return out;
    }

    // The record, for hbximg functions that fill or read it; it stays owned here.
    ::img *get() { return &im_; }
    const ::img *get() const { return &im_; }
    GreyView view() const { return view_of(im_); }
    bool empty() const { return im_.data == nullptr; }
    int width() const { return im_.width; }
    int height() const { return im_.height; }
    uint16_t at(int x, int y) const { return im_.data[size_t(y) * size_t(im_.width) + size_t(x)]; }
    uint16_t &at(int x, int y) { return im_.data[size_t(y) * size_t(im_.width) + size_t(x)]; }
    uint16_t *row(int y) { return im_.data + size_t(y) * size_t(im_.width); }
    const uint16_t *row(int y) const { return im_.data + size_t(y) * size_t(im_.width); }

    // dst = this image by the same-size reuse rule of img.h (dst keeps its buffer when the size
    // matches); dst may be a buffer this image was made from.
    void copy_into(::img *dst) const { img_clone(dst, &im_); }
    // Hands the record over; the caller frees it with img_free.
    ::img release() { return std::exchange(im_, ::img{}); }

private:
    ::img im_{};
};

} // namespace hbx

// Small images for the image-library tests: the shared owner with pattern makers.
#pragma once

#include <hbx/image/owned_img.hpp>
#include <hbx/img.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

struct TestImage {
    hbx::OwnedImg owned;
    img &im = *owned.get();
    TestImage() = default;
    // A w x h image of one value.
    TestImage(int w, int h, uint16_t v = 0) : owned(w, h) { std::fill(im.data, im.data + size_t(w) * size_t(h), v); }
    TestImage(int w, int h, const std::function<int(int, int)> &value) : owned(w, h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                im.data[x + y * w] = uint16_t(value(x, y));
    }
    TestImage(TestImage &&o) noexcept : owned(std::move(o.owned)) {}
    TestImage(const TestImage &) = delete;
    TestImage &operator=(const TestImage &) = delete;
    TestImage &operator=(TestImage &&) = delete;
    uint16_t &at(int x, int y) { return im.data[x + y * im.width]; }
    uint16_t at(int x, int y) const { return im.data[x + y * im.width]; }
    // True when every pixel holds v.
    bool all(uint16_t v) const
    {
        return std::all_of(im.data, im.data + size_t(im.width) * size_t(im.height), [v](uint16_t p) { return p == v; });
    }
    img *operator&() { return &im; }
    const img *operator&() const { return &im; }
};

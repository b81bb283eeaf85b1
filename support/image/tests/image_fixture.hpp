// Small images for the image-library tests: an owning wrapper and pattern makers.
#pragma once

#include <hbx/img.h>

#include <cstdint>
#include <functional>

struct TestImage {
    img im{};
    TestImage() = default;
    TestImage(int w, int h, const std::function<int(int, int)> &value)
    {
        img_alloc(&im, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                im.data[x + y * w] = uint16_t(value(x, y));
    }
    TestImage(const TestImage &) = delete;
    TestImage &operator=(const TestImage &) = delete;
    ~TestImage() { img_free(&im); }
    uint16_t at(int x, int y) const { return im.data[x + y * im.width]; }
    img *operator&() { return &im; }
    const img *operator&() const { return &im; }
};

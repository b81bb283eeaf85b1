#include <hbx/clahe.h>

#include <hbx/c_boundary.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace hbx::img {
namespace {

enum Status : int {
    ok = 0,
    too_many_regions_x = -1,
    too_many_regions_y = -2,
    width_not_divisible = -3,
    height_not_divisible = -4,
    empty_range = -6,
    too_few_regions = -7,
    no_memory = -8,
};

// Caps every bin at the limit and hands the excess out evenly over the bins below it.
void clip_histogram(std::uint32_t *hist, unsigned bins, std::int64_t limit)
{
    std::int64_t excess = 0;
    for (unsigned i = 0; i < bins; ++i)
        excess += std::max<std::int64_t>(0, std::int64_t(hist[i]) - limit);
    const std::int64_t inc = excess / bins, upper = limit - inc;
    for (unsigned i = 0; i < bins; ++i) {
        const std::int64_t c = hist[i];
        if (c > limit) {
            hist[i] = std::uint32_t(limit);
        } else if (c > upper) {
            excess -= c - upper;
            hist[i] = std::uint32_t(limit);
        } else {
            excess -= inc;
            hist[i] = std::uint32_t(c + inc);
        }
    }
    while (excess > 0) {
        // With every bin at the limit the rest has nowhere to go and is dropped.
        if (std::none_of(hist, hist + bins, [&](std::uint32_t c) { return std::int64_t(c) < limit; }))
            break;
        for (unsigned start = 0; start < bins && excess > 0; ++start) {
            const std::int64_t step = std::max<std::int64_t>(1, bins / excess);
            for (std::int64_t b = start; b < bins && excess > 0; b += step)
                if (std::int64_t(hist[b]) < limit) {
                    ++hist[b];
                    --excess;
                }
        }
    }
}

// Cumulative histogram scaled into min..max.
void map_histogram(std::uint32_t *hist, unsigned bins, std::uint16_t min, std::uint16_t max, std::uint64_t pixels)
{
    const float scale = float(max - min) / float(pixels);
    std::uint64_t sum = 0;
    for (unsigned i = 0; i < bins; ++i) {
        sum += hist[i];
        hist[i] = std::min<std::uint32_t>(std::uint32_t(float(min) + float(sum) * scale), max);
    }
}

// Bilinear blend of the four region maps over one block of n x m pixels.
void interpolate_block(std::uint16_t *block, unsigned stride, const std::uint32_t *ul, const std::uint32_t *ur,
                       const std::uint32_t *ll, const std::uint32_t *lr, unsigned n, unsigned m,
                       const std::uint16_t *lut, std::uint16_t min, std::uint16_t max)
{
    // 64-bit sums: large regions of bright pixels would wrap in 32 bits.
    const std::uint64_t area = std::uint64_t(n) * m;
    for (unsigned y = 0; y < m; ++y) {
        std::uint16_t *row = block + std::size_t(y) * stride;
        for (unsigned x = 0; x < n; ++x) {
            const unsigned g = lut[std::clamp(row[x], min, max) - min];
            const std::uint64_t top = std::uint64_t(n - x) * ul[g] + std::uint64_t(x) * ur[g];
            const std::uint64_t bottom = std::uint64_t(n - x) * ll[g] + std::uint64_t(x) * lr[g];
            row[x] = std::uint16_t(((m - y) * top + y * bottom) / area);
        }
    }
}

int equalise(std::uint16_t *pixels, unsigned width, unsigned height, std::uint16_t min, std::uint16_t max,
             unsigned rx, unsigned ry, unsigned bins, float clip)
{
    if (rx > 16)
        return too_many_regions_x;
    if (ry > 16)
        return too_many_regions_y;
    if (rx != 0 && width % rx != 0)
        return width_not_divisible;
    if (ry != 0 && height % ry != 0)
        return height_not_divisible;
    if (min >= max)
        return empty_range;
    if (rx < 2 || ry < 2)
        return too_few_regions;
    if (clip == 1.0f || width == 0 || height == 0)
        return ok;
    if (bins == 0)
        bins = 128;
    const unsigned xs = width / rx, ys = height / ry;
    std::int64_t limit = 16384;
    if (clip > 0.0f) {
        const float l = float(xs) * float(ys) * clip / float(bins);
        limit = l >= 2147483647.0f ? 2147483647 : std::max<std::int64_t>(1, std::int64_t(l));
    }

    std::vector<std::uint16_t> lut;
    std::vector<std::uint32_t> maps;
    try {
        lut.resize(std::size_t(max - min) + 1);
        maps.assign(std::size_t(rx) * ry * bins, 0);
    } catch (const std::bad_alloc &) {
        return no_memory;
    }
    const auto bin_size = std::uint16_t((max - min) / bins + 1);
    for (unsigned v = min; v <= max; ++v)
        lut[v - min] = std::uint16_t((v - min) / bin_size);

    for (unsigned r = 0; r < ry; ++r)
        for (unsigned c = 0; c < rx; ++c) {
            std::uint32_t *hist = &maps[(std::size_t(r) * rx + c) * bins];
            for (unsigned y = 0; y < ys; ++y) {
                const std::uint16_t *row = pixels + (std::size_t(r) * ys + y) * width + std::size_t(c) * xs;
                for (unsigned x = 0; x < xs; ++x)
                    ++hist[lut[std::clamp(row[x], min, max) - min]];
            }
            clip_histogram(hist, bins, limit);
            map_histogram(hist, bins, min, max, std::uint64_t(xs) * ys);
        }

    // Blocks: half a region at each edge, whole regions between, so that odd region sizes are
    // covered too; each block blends the maps of the (up to) four regions whose centres surround it.
    std::size_t y0 = 0;
    for (unsigned br = 0; br <= ry; ++br) {
        const unsigned m = br == 0 ? ys / 2 : (br == ry ? (ys + 1) / 2 : ys);
        const unsigned up = br == 0 ? 0 : br - 1, down = std::min(br, ry - 1);
        std::size_t x0 = 0;
        for (unsigned bc = 0; bc <= rx; ++bc) {
            const unsigned n = bc == 0 ? xs / 2 : (bc == rx ? (xs + 1) / 2 : xs);
            const unsigned left = bc == 0 ? 0 : bc - 1, right = std::min(bc, rx - 1);
            const auto map = [&](unsigned r, unsigned c) { return &maps[(std::size_t(r) * rx + c) * bins]; };
            if (n > 0 && m > 0)
                interpolate_block(pixels + y0 * width + x0, width, map(up, left), map(up, right), map(down, left),
                                  map(down, right), n, m, lut.data(), min, max);
            x0 += n;
        }
        y0 += m;
    }
    return ok;
}

} // namespace
} // namespace hbx::img

extern "C" int clahe(uint16_t *pixels, unsigned width, unsigned height, uint16_t min, uint16_t max,
                     unsigned regions_x, unsigned regions_y, unsigned bins, float clip)
{
    return hbx::guarded(int(hbx::img::no_memory), [&] {
        return hbx::img::equalise(pixels, width, height, min, max, regions_x, regions_y, bins, clip);
    });
}

#include <hbx/peaks.h>

#include <hbx/c_boundary.h>
#include "peaks.hpp"
#include "pixel_access.hpp"

#include <algorithm>

namespace hbx::img {
namespace {

// out[i] = max of in[i - half .. i + half] clipped to the row; a monotonic queue keeps it linear.
void sliding_max(const std::uint16_t *in, std::size_t in_step, std::uint16_t *out, std::size_t out_step, int n,
                 int half)
{
    // Indices of decreasing values in q[head, tail); each index enters once, so n slots suffice.
    std::vector<int> q(static_cast<std::size_t>(n));
    std::size_t head = 0, tail = 0;
    int next = 0;
    for (int i = 0; i < n; ++i) {
        const int hi = std::min(n - 1, i + half);
        for (; next <= hi; ++next) {
            while (tail > head && in[std::size_t(q[tail - 1]) * in_step] <= in[std::size_t(next) * in_step])
                --tail;
            q[tail++] = next;
        }
        while (q[head] < i - half)
            ++head;
        out[std::size_t(i) * out_step] = in[std::size_t(q[head]) * in_step];
    }
}

} // namespace

std::vector<ipoint> window_peaks(const PixelView &v, int window)
{
    std::vector<ipoint> peaks;
    if (v.width <= 0 || v.height <= 0)
        return peaks;
    // A pixel is a peak when it equals the maximum of its window; the window maximum is separable.
    const int half = std::max(1, window / 2);
    const std::size_t w = std::size_t(v.width), h = std::size_t(v.height);
    std::vector<std::uint16_t> rows(w * h), full(w * h);
    for (std::size_t y = 0; y < h; ++y)
        sliding_max(v.data + y * v.stride, 1, rows.data() + y * w, 1, v.width, half);
    for (std::size_t x = 0; x < w; ++x)
        sliding_max(rows.data() + x, w, full.data() + x, w, v.height, half);
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            if (v.at(x, y) == full[std::size_t(x) + std::size_t(y) * w])
                peaks.push_back({x, y});
    // Equal values stay in row-major order.
    std::sort(peaks.begin(), peaks.end(), [&](const ipoint &a, const ipoint &b) {
        const auto va = v.at(a.x, a.y), vb = v.at(b.x, b.y);
        return va != vb ? va > vb : (a.y != b.y ? a.y < b.y : a.x < b.x);
    });
    return peaks;
}

namespace {

// Persistence of the upper level sets: pixels join from the brightest down; when two components
// meet, the younger (lower) one dies and is reported with its height above the meeting level.
std::vector<topo_peak> persistence_peaks(const ::img &im)
{
    std::vector<topo_peak> peaks;
    if (is_empty(im))
        return peaks;
    const std::int64_t w = im.width, h = im.height, n = w * h;
    const std::uint16_t *px = im.data;
    std::vector<std::int64_t> order(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        order[std::size_t(i)] = i;
    // Brightest first; equal values in row-major order.
    std::sort(order.begin(), order.end(),
              [&](std::int64_t a, std::int64_t b) { return px[a] != px[b] ? px[a] > px[b] : a < b; });

    constexpr std::int64_t absent = -1;
    std::vector<std::int64_t> parent(static_cast<std::size_t>(n), absent);
    std::vector<std::uint8_t> reported(static_cast<std::size_t>(n), 0);
    const auto find = [&](std::int64_t i) {
        std::int64_t root = i;
        while (parent[std::size_t(root)] != root)
            root = parent[std::size_t(root)];
        while (parent[std::size_t(i)] != root) {
            const std::int64_t up = parent[std::size_t(i)];
            parent[std::size_t(i)] = root;
            i = up;
        }
        return root;
    };
    const auto report = [&](std::int64_t root, std::uint16_t persistence) {
        reported[std::size_t(root)] = 1;
        peaks.push_back({std::int32_t(root % w), std::int32_t(root / w), persistence});
    };

    for (std::int64_t k = 0; k < n; ++k) {
        const std::int64_t p = order[std::size_t(k)];
        parent[std::size_t(p)] = p;
        if (k == 0) {
            report(p, px[p]);
            continue;
        }
        const std::int64_t x = p % w, y = p / w;
        std::int64_t roots[8];
        int nroots = 0;
        for (std::int64_t ny = y - 1; ny <= y + 1; ++ny)
            for (std::int64_t nx = x - 1; nx <= x + 1; ++nx) {
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || (nx == x && ny == y))
                    continue;
                const std::int64_t q = nx + ny * w;
                if (parent[std::size_t(q)] == absent)
                    continue;
                const std::int64_t r = find(q);
                if (std::find(roots, roots + nroots, r) == roots + nroots)
                    roots[nroots++] = r;
            }
        if (nroots == 0)
            continue;
        std::int64_t oldest = roots[0];
        for (int i = 1; i < nroots; ++i)
            if (px[roots[i]] > px[oldest])
                oldest = roots[i];
        if (px[p] > px[oldest])
            parent[std::size_t(oldest)] = p;
        else
            parent[std::size_t(p)] = oldest;
        const std::int64_t keep = find(oldest);
        for (int i = 0; i < nroots; ++i) {
            const std::int64_t r = roots[i];
            if (r == oldest)
                continue;
            if (!reported[std::size_t(r)])
                report(r, std::uint16_t(px[r] - px[p]));
            if (px[r] < px[keep])
                parent[std::size_t(r)] = keep;
            else if (px[keep] < px[r])
                parent[std::size_t(keep)] = r;
            else
                parent[std::size_t(r)] = keep;
        }
    }
    // Equal persistence keeps the order of death.
    std::vector<std::size_t> rank(peaks.size());
    for (std::size_t i = 0; i < rank.size(); ++i)
        rank[i] = i;
    std::sort(rank.begin(), rank.end(), [&](std::size_t a, std::size_t b) {
        return peaks[a].persistence != peaks[b].persistence ? peaks[a].persistence > peaks[b].persistence : a < b;
    });
    std::vector<topo_peak> sorted(peaks.size());
    for (std::size_t i = 0; i < rank.size(); ++i)
        sorted[i] = peaks[rank[i]];
    return sorted;
}

template <class T>
dyn_array *store(dyn_array *out, const std::vector<T> &items)
{
    out->count = 0;
    hbx_dyn_reserve(out, items.size(), sizeof(T));
    std::copy(items.begin(), items.end(), static_cast<T *>(out->items));
    out->count = items.size();
    return out;
}

} // namespace
} // namespace hbx::img

using namespace hbx::img;

extern "C" {

dyn_array *img_peaks_win(dyn_array *out, const img *im, int window)
{
    out->count = 0;
    return hbx::guarded(out, [&] {
        if (is_empty(*im))
            return out;
        return store(out, window_peaks({im->data, std::size_t(im->width), im->width, im->height}, window));
    });
}

dyn_array *img_peaks_topo(dyn_array *out, const img *im)
{
    out->count = 0;
    return hbx::guarded(out, [&] { return store(out, persistence_peaks(*im)); });
}

} // extern "C"

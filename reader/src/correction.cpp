#include "correction.h"

#include <algorithm>

namespace hbx::reader {

namespace {

constexpr double kFull = 65535.0;
constexpr double kFullSquared = 4294836225.0; // 65535²

// Where a pixel lies between the centres of two neighbouring segments of one axis, and the weight
// of each (the two sum to the segment size). Pixels beyond the outer centres extrapolate, with a
// negative weight on the far segment. With one segment on the axis it stands alone.
struct AxisWeight {
    uint32_t near = 0, far = 0;
    int64_t w_near = 0, w_far = 0;
};

std::vector<AxisWeight> axis_weights(int length, int segments, int size)
{
    std::vector<AxisWeight> out(static_cast<size_t>(length));
    for (int p = 0; p < length; ++p) {
        if (segments == 1) {
            out[size_t(p)] = {0, 0, size, 0};
            continue;
        }
        // Integer division truncates toward zero, so pixels left of the first centre fall in 0. The
        // last pair of segments also serves everything past the last centre (and any pixel a frame
        // not divisible by the grid leaves over).
        const int o = std::clamp((p - size / 2) / size, 0, segments - 2);
        const int t = o * size + size / 2 - 1; // centre column of segment o
        out[size_t(p)] = {uint32_t(o), uint32_t(o + 1), t + size - p, p - t};
    }
    return out;
}

uint16_t corrected(uint16_t raw, const CorrectionEntry &e)
{
    const float v = (float(raw) + e.offset) * e.gain;
    if (!(v > 0.0f)) // below 0, and not a number
        return 0;
    if (v >= 65535.0f)
        return 65535;
    return uint16_t(v);
}

} // namespace

void CorrectionTable::clear()
{
    entries_.clear();
    width_ = height_ = 0;
    identity_ = false;
}

void CorrectionTable::build(const Calibration &calib, uint16_t width, uint16_t height)
{
    width_ = width;
    height_ = height;
    entries_.assign(size_t(width) * height, CorrectionEntry{});
    identity_ = true;

    const int across = calib.across, down = calib.down;
    if (across == 0 || down == 0 || calib.segments.size() != size_t(across) * size_t(down))
        return;
    const int sw = width / across, sh = height / down;
    if (sw == 0 || sh == 0)
        return;
    // While a user calibration is being taken its exposure is in force without levels yet: field
    // correction alone then.
    const bool user = calib.exposure != 0 && calib.calmax > calib.calmin;
    const double c_lo = user ? calib.calmin : 0.0;
    const double c_hi = user ? calib.calmax : kFull;

    const auto cols = axis_weights(width, across, sw);
    const auto rows = axis_weights(height, down, sh);
    const double area = double(sw) * double(sh);
    identity_ = false;
    for (int y = 0; y < height; ++y) {
        const AxisWeight &r = rows[size_t(y)];
        const Segment *upper = &calib.segments[size_t(r.near) * size_t(across)];
        const Segment *lower = &calib.segments[size_t(r.far) * size_t(across)];
        CorrectionEntry *row = &entries_[size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            const AxisWeight &c = cols[size_t(x)];
            // The weighted sums are exact integers; only the division is in double.
            const int64_t sum_max = r.w_near * (c.w_near * upper[c.near].calmax + c.w_far * upper[c.far].calmax) +
                                    r.w_far * (c.w_near * lower[c.near].calmax + c.w_far * lower[c.far].calmax);
            const int64_t sum_dark = r.w_near * (c.w_near * upper[c.near].dark + c.w_far * upper[c.far].dark) +
                                     r.w_far * (c.w_near * lower[c.near].dark + c.w_far * lower[c.far].dark);
            const double cmax = std::min(double(sum_max) / area, kFull);
            double dark = double(sum_dark) / area;
            if (!(dark >= 0.0))
                dark = 0.0;
            // A segment that never rose above its dark level (or an extrapolation that crosses it)
            // has no gain to give: the pixel passes unchanged rather than inverted or infinite.
            if (!(cmax - dark > 0.0))
                continue;
            row[x].offset = float(c_lo * (dark - cmax) / kFull - dark);
            row[x].gain = float(kFullSquared / ((c_hi - c_lo) * (cmax - dark)));
        }
    }
}

void CorrectionTable::apply(std::span<uint16_t> pixels, const FrameWindow &window) const
{
    const size_t w = window.width, h = window.height;
    if (entries_.empty() || identity_ || w == 0 || h == 0 || pixels.size() < w * h)
        return;
    const uint32_t ex = window.preview ? std::max<uint32_t>(1, width_ / window.width) : 1;
    const uint32_t ey = window.preview ? std::max<uint32_t>(1, height_ / window.height) : 1;
    const uint32_t last_col = width_ - 1u, last_row = height_ - 1u;
    for (size_t y = 0; y < h; ++y) {
        const uint32_t row = std::min(ey * (uint32_t(window.offset_y) + uint32_t(y)), last_row);
        const CorrectionEntry *entries = &entries_[size_t(row) * width_];
        uint16_t *out = &pixels[y * w];
        if (ex == 1 && size_t(window.offset_x) + w <= width_) {
            entries += window.offset_x;
            for (size_t x = 0; x < w; ++x)
                out[x] = corrected(out[x], entries[x]);
        } else {
            for (size_t x = 0; x < w; ++x)
                out[x] = corrected(out[x], entries[std::min(ex * (uint32_t(window.offset_x) + uint32_t(x)), last_col)]);
        }
    }
}

} // namespace hbx::reader

#include "edge_methods.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <span>
#include <vector>

#include <hbx/hist.h>

#include "context.h"
#include "element_pipeline.h"

namespace hbx::linear {

int send_element(Context &ctx, int32_t width, int sample, int kind, EdgeContext &ec, double edge)
{
    const int32_t w = std::clamp<int32_t>(width, 0, 0xFFFF);
    if (ctx.element_recorder)
        return ctx.element_recorder(w, sample, kind, ec);
    return process_element(ctx, w, sample, kind, ec, edge);
}

namespace {

int sign(int32_t v)
{
    return (v > 0) - (v < 0);
}

// Shared by every method: the sample stream, the timer and the element output of one pass.
class Pass {
public:
    Pass(Context &ctx, EdgeContext &ec)
        : ctx_(ctx), ec_(ec), e_(ctx.edge), s_(ctx.samples.samples()),
          td_(ctx.settings[kTimerdiv]), timeout_(ctx.settings.timeout())
    {
    }

    int n() const { return static_cast<int>(s_.size()); }
    int32_t sample(int i) const { return s_[static_cast<std::size_t>(i)]; }
    int32_t td() const { return td_; }
    EdgeState &state() { return e_; }
    const Settings &settings() const { return ctx_.settings; }

    // `edge`: where the method placed the edge, in samples.
    int send(int32_t width, int pointer, int kind, double edge)
    {
        return send_element(ctx_, width, pointer, kind, ec_, edge);
    }

    // One sample interval without an edge: the timer runs up to "timeout", and the step that
    // reaches it cuts the element there. True when a time-out element was sent (its result in r).
    bool tick(int pointer, int &r)
    {
        if (e_.timer >= timeout_)
            return false;
        e_.timer += td_;
        if (e_.timer < timeout_)
            return false;
        r = send(e_.timer - e_.fraction, pointer, kTimedOut, pointer);
        return true;
    }

private:
    Context &ctx_;
    EdgeContext &ec_;
    EdgeState &e_;
    std::span<const uint16_t> s_;
    int32_t td_;
    int32_t timeout_;
};

// Methods 1-3: an edge is an inflection of the profile, where the second difference changes sign
// while the first difference is steep relative to the local reflectance.
class Slope {
public:
    Slope(Pass &pass, int64_t threshold) : p_(pass), e_(pass.state()), t_(threshold) {}

    int run()
    {
        if (p_.n() == 0)
            return -1;
        // The window starts full of the first sample, as if the line had always been at that
        // level: an edge between the last line's end and this one's start would be an element of
        // neither, and the previous line must not change how this one reads. The first sample,
        // repeated, still counts five sample intervals into the leading element.
        e_.w.fill(p_.sample(0));
        e_.d1.fill(0);
        e_.d2.fill(0);
        for (int k = 0; k < 5; ++k)
            if (feed(p_.sample(0), 0) == 0)
                return 0;
        for (int i = 0; i < p_.n(); ++i)
            if (feed(p_.sample(i), i) == 0)
                return 0;
        return -1;
    }

private:
    // 0 when a time-out element was decoded, else 1.
    int feed(int32_t s, int index)
    {
        const int pointer = std::max(index - 2, 0);
        auto &w = e_.w;
        auto &d1 = e_.d1;
        auto &d2 = e_.d2;
        int edge = 0; // 1 rising, -1 falling
        std::copy(w.begin() + 1, w.end(), w.begin());
        w[6] = s;
        std::copy(d1.begin() + 1, d1.end(), d1.begin());
        d1[4] = (s - w[4]) >> 1;
        std::copy(d2.begin() + 1, d2.end(), d2.begin());
        d2[2] = (d1[4] - d1[2]) >> 1;
        const int32_t P = d2[1], N = d2[2];
        // The slope threshold scales with the reflectance beside the edge.
        auto level = [&](int32_t v) { return t_ * (v >> 8); };
        if ((P > 0 || (P == 0 && d2[0] > 0)) && N < 0 && d1[2] > level(w[1]) && d1[3] > level(w[2]))
            edge = 1;
        else if ((P < 0 || (P == 0 && d2[0] < 0)) && N > 0 && d1[2] < -level(w[5]) && d1[3] < -level(s))
            edge = -1;
        if (edge != 0) {
            const int32_t f = P * p_.td() / (P - N);
            e_.fraction = f;
            // The second difference changes sign between samples index - 3 and index - 2.
            p_.send(e_.timer + f, pointer, edge > 0 ? kDarkEnded : kLightEnded,
                    index - 3 + static_cast<double>(f) / p_.td());
            e_.timer = p_.td() - f;
            return 1;
        }
        int r = 1;
        if (p_.tick(pointer, r) && r == 0)
            return 0;
        return 1;
    }

    Pass &p_;
    EdgeState &e_;
    int64_t t_;
};

// Methods 4 and 5: hysteresis thresholds that follow the peaks, averaged over `decay` peaks.
class Floating {
public:
    Floating(Pass &pass, int decay) : p_(pass), e_(pass.state()), a_(std::max(decay, 1))
    {
        k_ = pass.settings()[kFactor] / 100.0;
        c_ = pass.settings()[kOffset] * 652.8;
    }

    int run()
    {
        for (int i = 0; i < p_.n(); ++i) {
            const int32_t s = p_.sample(i);
            if (e_.first_sample) {
                start(s);
                continue;
            }
            int r = 1;
            if (p_.tick(i, r)) {
                e_.first_sample = true;
                if (r == 0)
                    return 0;
                continue;
            }
            step(s, i);
        }
        return -1;
    }

private:
    uint16_t high_from(double s) const
    {
        if (k_ <= 0 || s >= 65535.0 / k_ - c_)
            return 0xFFFF;
        return static_cast<uint16_t>(std::clamp((c_ + s) * k_, 0.0, 65535.0));
    }

    uint16_t low_from(double s) const
    {
        if (c_ >= s || k_ <= 0)
            return 0;
        return static_cast<uint16_t>(std::clamp((s - c_) / k_, 0.0, 65535.0));
    }

    void start(int32_t s)
    {
        e_.first_sample = false;
        e_.direction = 0;
        e_.min_count = e_.max_count = 0;
        e_.have_avg_minimum = e_.have_avg_maximum = false;
        e_.high = high_from(s);
        e_.low = low_from(s);
        e_.previous = e_.minimum = e_.maximum = s;
        e_.crossing_allowed = true;
    }

    // The averaged peak after one more peak: the newest weighs (a - n) / a.
    double average(double peak, double avg, int &count) const
    {
        const double v = ((a_ - count) * peak + count * avg) / a_;
        count = std::min(count + 1, a_ - 1);
        return v;
    }

    void midpoint()
    {
        e_.high = e_.low = static_cast<uint16_t>(e_.avg_minimum / 2 + e_.avg_maximum / 2);
    }

    // A crossing t timer units before sample i ends the element. The peak of the element left
    // behind joins its average; once both averages exist, both thresholds sit at their midpoint.
    // No further crossing until the direction changes.
    void cross(int32_t t, int32_t s, int i, bool falling)
    {
        p_.send(e_.timer - t, i, falling ? kLightEnded : kDarkEnded, i - static_cast<double>(t) / p_.td());
        e_.timer = t;
        if (falling) {
            e_.avg_maximum = average(e_.maximum, e_.avg_maximum, e_.max_count);
            e_.have_avg_maximum = true;
            e_.minimum = s;
        } else {
            e_.avg_minimum = average(e_.minimum, e_.avg_minimum, e_.min_count);
            e_.have_avg_minimum = true;
            e_.maximum = s;
        }
        if (e_.have_avg_minimum && e_.have_avg_maximum)
            midpoint();
        e_.crossing_allowed = false;
    }

    // Until both peaks have an average, the threshold of the next crossing follows the newest
    // extreme. Once the other peak is known, it is held at least at the midpoint between them:
    // a threshold set from the extreme alone sits near it, and the first element of a pass (a
    // symbol's first bar after its quiet zone) would end early by most of a blurred edge's width.
    uint16_t next_high(int32_t minimum) const
    {
        const uint16_t h = high_from(minimum);
        if (!e_.have_avg_maximum)
            return h;
        return std::max(h, static_cast<uint16_t>(e_.avg_maximum / 2 + minimum / 2.0));
    }

    uint16_t next_low(int32_t maximum) const
    {
        const uint16_t l = low_from(maximum);
        if (!e_.have_avg_minimum)
            return l;
        return std::min(l, static_cast<uint16_t>(e_.avg_minimum / 2 + maximum / 2.0));
    }

    void step(int32_t s, int i)
    {
        if (s > e_.maximum) {
            e_.maximum = s;
            if (!e_.have_avg_maximum)
                e_.low = next_low(s);
        }
        if (s < e_.minimum) {
            e_.minimum = s;
            if (!e_.have_avg_minimum)
                e_.high = next_high(s);
        }
        const int dir = sign(s - e_.previous);
        if (dir != 0) {
            if (e_.direction == dir && !e_.crossing_allowed) {
                e_.previous = s;
                return;
            }
            e_.direction = dir;
            e_.crossing_allowed = true;
        }
        const int32_t prev = e_.previous;
        const int32_t td = p_.td();
        if (e_.crossing_allowed && prev >= e_.low && e_.low > s)
            cross((e_.low - s) * td / (prev - s), s, i, true);
        else if (e_.crossing_allowed && prev <= e_.high && e_.high < s)
            cross((s - e_.high) * td / (s - prev), s, i, false);
        e_.previous = s;
    }

    Pass &p_;
    EdgeState &e_;
    int a_;
    double k_ = 1, c_ = 0;
};

// Methods 6 and 7: a jump of more than `a` (in 1/256 of full scale) within the search window is an
// edge, placed at its steepest step. Every look-ahead stops at the end of the samples.
int step_search(Pass &p, int32_t a)
{
    if (a == 0)
        return -1;
    EdgeState &e = p.state();
    if (e.first_sample) {
        e.first_sample = false;
        e.timer = e.fraction = 0;
    }
    const int n = p.n();
    const int window = std::max(p.settings()[kSearchW], 0);
    auto step_at = [&](int i) { return (p.sample(i + 1) - p.sample(i)) >> 8; }; // from i to i + 1
    for (int i = 0; i < n; ++i) {
        int r = 1;
        if (p.tick(i, r)) {
            if (r == 0)
                return 0;
            continue;
        }
        const int32_t c = p.sample(i);
        const int reach = std::min(window, n - 1 - i);
        if (reach < 1)
            continue;
        const int dir = p.sample(i + 1) - c >= 256 ? 1 : -1;
        int q = -1; // where the jump exceeds the threshold
        for (int j = 1; j <= reach; ++j) {
            if (std::abs((p.sample(i + j) - c) >> 8) > a) {
                q = i + j;
                break;
            }
            if (j == reach || sign(step_at(i + j)) != dir)
                break;
        }
        if (q < 0)
            continue;
        // The slope arriving at q gives the edge's sign; the steepest step of that sign from there
        // on is the edge.
        const int32_t o = step_at(q - 1);
        const int t = sign(o);
        int edge = q; // the sample after the steepest step
        int32_t best = std::abs(o);
        for (int k = 0; k < 11 && q + k + 1 < n; ++k) {
            const int32_t d = step_at(q + k);
            if (sign(d) != t)
                break;
            if (std::abs(d) > best) {
                best = std::abs(d);
                edge = q + k + 1;
            }
        }
        e.timer += (edge - i) * p.td();
        r = p.send(e.timer - p.td() / 2, edge, o <= 0 ? kLightEnded : kDarkEnded, edge - 0.5);
        e.timer = p.td() / 2;
        if (r == 0)
            return 0;
        // Past the rest of the jump.
        i = edge;
        while (i + 1 < n && sign(step_at(i)) == t) {
            ++i;
            e.timer += p.td();
        }
    }
    return 1;
}

// Methods 8 and 9: crossings of one fixed threshold.
int fixed_threshold(Pass &p, int32_t b)
{
    EdgeState &e = p.state();
    const int32_t td = p.td();
    for (int i = 0; i < p.n(); ++i) {
        const int32_t s = p.sample(i);
        const int32_t q = i > 0 ? p.sample(i - 1) : s;
        int r = 1;
        if (q <= b && b < s) {
            const int32_t t = (s - b) * td / (s - q);
            r = p.send(e.timer + td - t, i, kDarkEnded, i - static_cast<double>(t) / td);
            e.timer = t;
        } else if (s < b && b <= q) {
            const int32_t t = (b - s) * td / (q - s);
            r = p.send(e.timer + td - t, i, kLightEnded, i - static_cast<double>(t) / td);
            e.timer = t;
        } else {
            p.tick(i, r);
        }
        if (r == 0)
            return 0;
    }
    const int r = p.send(e.timer - e.fraction, std::max(p.n() - 1, 0), kTimedOut, std::max(p.n() - 1, 0));
    e.first_sample = true;
    e.timer = e.fraction = 0;
    return r;
}

// Method 8: a percentage of the range of three-sample means over the middle third of the line.
int32_t min_max_threshold(const Pass &p, int percent)
{
    const int n = p.n();
    int32_t lo = 65280, hi = 0;
    for (int i = n / 3; i < n - n / 3 - 3; ++i) {
        const int32_t m = (p.sample(i) + p.sample(i + 1) + p.sample(i + 2)) / 3;
        lo = std::min(lo, m);
        hi = std::max(hi, m);
    }
    // Any percentage the parameter file gives stays a threshold the samples can (or cannot) cross.
    return static_cast<int32_t>(std::clamp(percent / 100.0 * (hi - lo) + lo, -1.0, 65536.0));
}

// Method 9: the Otsu threshold of the line without its outer tenths.
int32_t otsu_threshold(const Pass &p)
{
    const int n = p.n();
    std::vector<uint32_t> counts(65536);
    for (int i = n / 10; i < n - n / 10; ++i)
        ++counts[static_cast<std::size_t>(p.sample(i))];
    return otsu_hist(counts.data(), counts.size(), static_cast<std::size_t>(n - 2 * (n / 10)));
}

int run_method(Context &ctx, EdgeContext &ec, int method)
{
    Pass pass(ctx, ec);
    const Settings &s = ctx.settings;
    switch (method) {
    case 1: return Slope(pass, s[kThreshold]).run();
    case 2: return Slope(pass, s[kThreshold] / 2).run();
    case 3: return Slope(pass, int64_t{s[kThreshold]} * 2).run();
    case 4: return Floating(pass, 1).run();
    case 5: return Floating(pass, s[kAvgedecay]).run();
    case 6: return step_search(pass, s[kHithresh]);
    case 7: return step_search(pass, s[kLothresh]);
    case 8: return fixed_threshold(pass, min_max_threshold(pass, s[kStupidthresh]));
    case 9: return fixed_threshold(pass, otsu_threshold(pass));
    default: return -1;
    }
}

} // namespace

int run_edge_methods(Context &ctx, uint32_t mask, int run, uint32_t scan_flags, int forced, int start_mask)
{
    EdgeState &e = ctx.edge;
    if (run == 0) {
        e.run_done = false;
        begin_run(ctx);
        return 0;
    }
    if (e.run_done)
        return -1;
    if (mask == 0)
        mask = kDefaultMethods;
    EdgeContext ec;
    ec.methods_left = std::popcount(mask & 0x3FEu);
    ec.mask = mask;
    ec.flags = scan_flags;
    ec.forced = forced;
    ec.start_mask = start_mask;
    const int n = ctx.samples.count();
    auto finish = [&](int32_t width) {
        ec.methods_left = 0;
        send_element(ctx, width, n, kEndMarker, ec, n);
        e.first_sample = true;
        e.timer = e.fraction = 0;
        e.run_done = true;
        ctx.samples.clear();
        return 0;
    };
    int result = -1;
    for (int32_t d : ctx.settings.dorder) {
        if (d < 1 || d > 9 || !(mask & (1u << d)))
            continue;
        --ec.methods_left;
        ec.method_bit = 1u << d;
        send_element(ctx, e.timer - e.fraction, 0, kStartMarker, ec, 0);
        e.timer = e.fraction = 0;
        e.first_sample = true;
        if (run_method(ctx, ec, d) == 0)
            return finish(e.timer - e.fraction);
        result = send_element(ctx, e.timer - e.fraction, n, kEndMarker, ec, n);
        e.timer = e.fraction = 0;
        e.first_sample = true;
        if (ec.methods_left > 0 && result == 0)
            return finish(0);
    }
    e.run_done = true;
    ctx.samples.clear();
    return result;
}

} // namespace hbx::linear

#include <hbx/theil_sen.h>

#include <hbx/c_boundary.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace hbx::img {
namespace {

constexpr double pi = std::numbers::pi;

int direction_code(double angle)
{
    const double quarter = std::rint(angle / (pi / 2));
    return int(std::fmod(quarter + 2.0 + 8.0, 4.0));
}

// Median of a sorted range: the middle element, or the mean of the two middle ones.
double median(std::vector<double> &v)
{
    std::sort(v.begin(), v.end());
    const std::size_t k = v.size() / 2;
    return v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2.0;
}

int estimate(const ipoint *pts, int n, struct dpoint *out, double *angle)
{
    if (pts == nullptr || n < 2)
        return -1;
    // Pair directions are unwrapped around the first-to-last direction so that the median does not
    // straddle the +-pi cut.
    const double ref = std::atan2(double(pts[n - 1].y) - pts[0].y, double(pts[n - 1].x) - pts[0].x);
    std::vector<double> dirs;
    dirs.reserve(std::size_t(n) * std::size_t(n - 1) / 2);
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            if (pts[i].x == pts[j].x && pts[i].y == pts[j].y)
                continue;
            double d = std::atan2(double(pts[i].y) - pts[j].y, double(pts[i].x) - pts[j].x);
            if (d > ref + pi)
                d -= 2 * pi;
            else if (d < ref - pi)
                d += 2 * pi;
            dirs.push_back(d);
        }
    if (dirs.empty())
        return -1;
    double a = median(dirs);
    if (a > pi)
        a -= 2 * pi;
    else if (a < -pi)
        a += 2 * pi;
    const int code = direction_code(a);

    std::vector<double> intercepts(static_cast<std::size_t>(n));
    if (code == 0 || code == 2) {
        const double t = std::tan(a);
        for (int k = 0; k < n; ++k)
            intercepts[std::size_t(k)] = pts[k].y - pts[k].x * t;
        *out = {0.0, median(intercepts)};
    } else {
        const double t = std::tan(pi / 2 - a);
        for (int k = 0; k < n; ++k)
            intercepts[std::size_t(k)] = pts[k].x - pts[k].y * t;
        *out = {median(intercepts), 0.0};
    }
    *angle = a;
    return code;
}

dline *best_fit(dline *out, const ipoint *pts, int n, int width, int height)
{
    struct dpoint p;
    double angle = 0;
    const int code = estimate(pts, n, &p, &angle);
    if (code < 0)
        return nullptr;
    const double f = width - 1.0, h = height - 1.0;
    const bool backwards = code == 0 || code == 1;
    const double t = std::tan(angle);
    const int kind = std::fpclassify(t);
    if (kind == FP_ZERO || kind == FP_SUBNORMAL) {
        *out = backwards ? dline{{f, p.y}, {0, p.y}} : dline{{0, p.y}, {f, p.y}};
        return out;
    }
    if (kind == FP_INFINITE || kind == FP_NAN) {
        *out = backwards ? dline{{p.x, h}, {p.x, 0}} : dline{{p.x, 0}, {p.x, h}};
        return out;
    }
    // Border edges in the order left, bottom, right, top.
    const dline edges[4] = {{{0, 0}, {0, h}}, {{0, h}, {f, h}}, {{f, h}, {f, 0}}, {{f, 0}, {0, 0}}};
    struct dpoint a{}, b{};
    bool have_a = false, have_b = false;
    for (const dline &e : edges) {
        struct dpoint x;
        find_intersection(&x, &e, &p, angle);
        if (!(x.x > -0.5 && x.x < f + 0.5 && x.y > -0.5 && x.y < h + 0.5))
            continue;
        if (!have_a) {
            a = x;
            have_a = true;
        } else if (std::fabs(x.x - a.x) >= 1.0 || std::fabs(x.y - a.y) >= 1.0) {
            // A crossing within a pixel of the first one is the same corner seen from two edges.
            b = x;
            have_b = true;
            break;
        }
    }
    if (!have_b)
        return nullptr;
    const bool along = direction_code(std::atan2(b.y - a.y, b.x - a.x)) == code;
    *out = along ? dline{a, b} : dline{b, a};
    return out;
}

} // namespace
} // namespace hbx::img

extern "C" {

int theil_sen_estimator(const ipoint *pts, int n, struct dpoint *out, double *angle)
{
    return hbx::guarded(-1, [&] { return hbx::img::estimate(pts, n, out, angle); });
}

dline *theil_sen_best_fit(dline *out, const ipoint *pts, int n, int width, int height)
{
    return hbx::guarded(static_cast<dline *>(nullptr),
                             [&] { return hbx::img::best_fit(out, pts, n, width, height); });
}

} // extern "C"

#include "qr_edges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hbx::qr {

void edge_runs(std::span<const uint16_t> s, int threshold, std::vector<Edge> &out)
{
    out.clear();
    const int n = int(s.size());
    if (n <= 6)
        return;
    bool pending = false;
    Edge edge{0, 0};
    int strength = 0;
    for (int i = 3; i <= n - 4; ++i) {
        // Seven-tap smoothed derivative.
        const int e = (5 * (s[i + 1] - s[i - 1]) + 4 * (s[i + 2] - s[i - 2]) + (s[i + 3] - s[i - 3])) / 32;
        const int mag = std::abs(e);
        if (mag > threshold) {
            const int g = e > 0 ? 0 : 1;
            if (pending && edge.dark_begins != g) {
                out.push_back(edge);
                pending = false;
                strength = 0;
            }
            if (mag > strength) {
                edge = {i, g};
                strength = mag;
                pending = true;
            }
        } else if (pending) {
            out.push_back(edge);
            pending = false;
            strength = 0;
        }
    }
}

void threshold_runs(std::span<const uint16_t> s, int threshold, std::vector<Edge> &out)
{
    out.clear();
    for (size_t i = 1; i < s.size(); ++i) {
        const int d0 = threshold - s[i - 1], d1 = threshold - s[i];
        if ((d0 < 0) == (d1 < 0))
            continue;
        const int pos = std::abs(d0) < std::abs(d1) ? int(i - 1) : int(i);
        out.push_back({pos, s[i] <= threshold ? 1 : 0});
    }
}

std::optional<FinderRun> finder_test(std::span<const Edge> edges, size_t k, double tolerance)
{
    if (k + 5 >= edges.size())
        return std::nullopt;
    static constexpr int32_t polarity[5] = {1, 0, 1, 0, 1};
    for (int j = 0; j < 5; ++j)
        if (edges[k + j].dark_begins != polarity[j])
            return std::nullopt;
    FinderRun run{};
    for (int j = 0; j < 6; ++j)
        run.e[j] = edges[k + j].position;
    const int32_t *e = run.e;
    // Module estimates from the runs 1+1, 1+1+3+1 and 3+1 seen from each end.
    double m[6] = {
        (e[2] - e[0]) / 2.0, (e[4] - e[0]) / 6.0, (e[4] - e[2]) / 4.0,
        (e[3] - e[1]) / 4.0, (e[5] - e[1]) / 6.0, (e[5] - e[3]) / 2.0,
    };
    std::sort(m, m + 6);
    const double x = (m[2] + m[3]) / 2;
    // Below 4 pixels a module cannot be told from blur and noise.
    if (x < 4 || m[5] - m[0] > x / 4)
        return std::nullopt;
    const double d = tolerance * x;
    if (std::fabs((e[2] - e[0]) - 2 * x) > d || std::fabs((e[3] - e[1]) - 4 * x) > d ||
        std::fabs((e[4] - e[2]) - 4 * x) > d || std::fabs((e[5] - e[3]) - 2 * x) > d)
        return std::nullopt;
    run.module = x;
    return run;
}

} // namespace hbx::qr

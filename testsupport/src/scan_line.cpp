/*
 * Produces the brightness signal of a scanner crossing one row of a barcode. A row of modules is
 * first reduced to alternating bar and space widths, then those widths are turned into edge
 * positions, and each sample is computed as the exact mean of the blurred edges over its own
 * width. Spikes, noise, clamping and reversal follow in that order. The exact edges are kept
 * beside the samples, so a decoder's measurements can be compared with them.
 */
#include <hbx/scan_line.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <stdexcept>

namespace hbx::test {

double ElementRow::modules() const
{
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

namespace {

// Trims light modules from both ends, so widths start and end with a bar and even indices are
// bars, which sample_row relies on. 0011010 gives offset 2 and widths 2, 1, 1; an all-light row
// gives no widths and an offset equal to its length.
ElementRow runs(const std::vector<uint8_t> &dark)
{
    ElementRow row;
    std::size_t i = 0;
    while (i < dark.size() && !dark[i])
        ++i;
    row.offset = double(i);
    std::size_t end = dark.size();
    while (end > i && !dark[end - 1])
        --end;
    while (i < end) {
        const uint8_t v = dark[i];
        std::size_t j = i;
        while (j < end && dark[j] == v)
            ++j;
        row.widths.push_back(double(j - i));
        i = j;
    }
    return row;
}

// Mean over [a, b] of a unit step at e blurred by a Gaussian of sigma: the fraction of the
// interval's light that lies beyond the edge. From the integral of the normal distribution,
// x Phi(x) + phi(x).
double blurred_step_mean(double a, double b, double e, double sigma)
{
    // Eight sigmas from the edge the blurred step equals 0 or 1 to within double precision, so
    // distant edges skip the costly functions.
    const double reach = 8 * sigma;
    if (e + reach <= a)
        return 1;
    if (e - reach >= b)
        return 0;
    // Without blur, the share of the interval past the edge: for 2 to 3 and an edge at 2.25 it is
    // 0.75.
    if (sigma <= 0)
        return std::clamp((b - std::max(a, e)) / (b - a), 0.0, 1.0);
    auto primitive = [&](double x) {
        const double u = (x - e) / sigma;
        const double Phi = 0.5 * std::erfc(-u / std::numbers::sqrt2);
        const double phi = std::exp(-0.5 * u * u) / std::sqrt(2 * std::numbers::pi);
        return sigma * (u * Phi + phi);
    };
    return (primitive(b) - primitive(a)) / (b - a);
}

} // namespace

ElementRow element_row(const Symbol &symbol, int row)
{
    if (row < 0 || row >= symbol.rows)
        throw std::out_of_range("element_row: no such row");
    std::vector<uint8_t> dark(std::size_t(symbol.cols));
    for (int c = 0; c < symbol.cols; ++c)
        dark[std::size_t(c)] = symbol.dark(row, c) ? 1 : 0;
    return runs(dark);
}

// Reads a null-terminated string in which '1' is a bar module and any other character a light one.
ElementRow element_row(const char *modules)
{
    std::vector<uint8_t> dark;
    for (const char *p = modules; *p; ++p)
        dark.push_back(*p == '1' ? 1 : 0);
    return runs(dark);
}

std::vector<double> ScanLine::element_widths() const
{
    // One width fewer than there are edges; no edges, or a single one, give an empty list.
    std::vector<double> w;
    for (std::size_t i = 1; i < edges.size(); ++i)
        w.push_back(edges[i] - edges[i - 1]);
    return w;
}

std::vector<uint16_t> ScanLine::samples_u16() const
{
    std::vector<uint16_t> out;
    out.reserve(samples.size());
    // Values are cut down, not rounded: 0.5 becomes 32767. The clamp keeps the cast in range for
    // samples left unclamped.
    for (double v : samples)
        out.push_back(uint16_t(std::clamp(v, 0.0, 1.0) * 65535.0));
    return out;
}

ScanLine sample_row(const ElementRow &row, const ScanLineOptions &o)
{
    if (o.samples_per_module <= 0 || row.widths.empty())
        throw std::invalid_argument("sample_row: nothing to sample");
    const double spm = o.samples_per_module;
    const double total = o.quiet_left + row.modules() + o.quiet_right;
    // Rounded up, so a last sample that is only partly covered by the line is kept.
    const int n = int(std::ceil(total * spm));
    // The line starts at the left border of sample 0, shifted by the phase.
    auto position = [&](double module) { return (module + o.quiet_left) * spm - 0.5 + o.phase; };

    // Edges along the line as printed, bars grown symmetrically; a bar that grows over its
    // neighbouring space closes it.
    std::vector<double> edges;
    double x = 0;
    for (std::size_t k = 0; k < row.widths.size(); ++k) {
        const bool bar = k % 2 == 0;
        const double half = o.growth / 2;
        // With growth 0.2 and 10 samples per module, both edges of a bar move out by one sample: a
        // bar of 10 becomes 12 and a space of 10 becomes 8.
        edges.push_back(position(x) + (bar ? -half : half) * spm);
        x += row.widths[k];
    }
    edges.push_back(position(x) + o.growth / 2 * spm);
    for (std::size_t k = 1; k < edges.size(); ++k)
        edges[k] = std::max(edges[k], edges[k - 1]);

    ScanLine line;
    line.samples_per_module = spm;
    line.samples.resize(std::size_t(n));
    // Reflectance of each region: the leading quiet zone, the elements, the trailing quiet zone.
    std::vector<double> level{o.light};
    // Given reflectances replace those of the first elements, and the rest fall back to dark and
    // light. level[k] and level[k + 1] end up on the two sides of edges[k].
    for (std::size_t k = 0; k < row.widths.size(); ++k)
        level.push_back(k < o.reflectances.size() ? o.reflectances[k] : k % 2 == 0 ? o.dark : o.light);
    level.push_back(o.light);
    struct Patch {
        double from, to, step;
    };
    std::vector<Patch> patches;
    for (const Spike &s : o.spikes) {
        if (s.element >= row.widths.size())
            throw std::invalid_argument("sample_row: spike outside the row");
        const double start = edges[s.element], end = edges[s.element + 1];
        const double centre = start + s.at * (end - start), half = s.width * spm / 2;
        // Stored as a difference from the element's own level, because the patch is added on top
        // of the finished edges.
        patches.push_back({centre - half, centre + half, s.reflectance - level[s.element + 1]});
    }
    for (int i = 0; i < n; ++i) {
        // Sample i covers one unit around i, matching the -0.5 in position.
        const double a = i - 0.5, b = i + 0.5;
        double v = level[0];
        // Every edge steps from the region before it to the region after it.
        for (std::size_t k = 0; k < edges.size(); ++k)
            v += (level[k + 1] - level[k]) * blurred_step_mean(a, b, edges[k], o.blur_sigma);
        // A patch is a step up at one end and the same step down at the other, so it is blurred
        // just as the edges are.
        for (const Patch &p : patches)
            v += p.step * (blurred_step_mean(a, b, p.from, o.blur_sigma) - blurred_step_mean(a, b, p.to, o.blur_sigma));
        line.samples[std::size_t(i)] = v;
    }
    // Added after the blur, so the noise stays independent from sample to sample.
    if (o.noise_sigma > 0) {
        std::mt19937 rng(o.seed);
        std::normal_distribution<double> noise(0.0, o.noise_sigma);
        for (double &v : line.samples)
            v += noise(rng);
    }
    if (o.clamp)
        for (double &v : line.samples)
            v = std::clamp(v, 0.0, 1.0);
    line.edges = std::move(edges);
    if (o.reversed) {
        std::reverse(line.samples.begin(), line.samples.end());
        // Mirrors edges as the samples are mirrored, i to n - 1 - i: with 100 samples, 39.5
        // becomes 59.5. The order is then reversed so that edges ascend again.
        for (double &e : line.edges)
            e = double(n - 1) - e;
        std::reverse(line.edges.begin(), line.edges.end());
    }
    return line;
}

} // namespace hbx::test

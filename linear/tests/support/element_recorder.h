// Test entry point behind the pipeline: records the elements an edge-method run produces, and
// compares them with the true elements of a sampled line.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <hbx/scan_line.h>

#include "context.h"
#include "edge_methods.h"

namespace lineartest {

struct Recorded {
    int32_t width;
    int sample;
    int kind;
    uint32_t method_bit;
    int methods_left;
};

// Installs itself as the context's element receiver; every element answers `answer`.
struct ElementRecorder {
    std::vector<Recorded> elements;
    int answer = 1;

    explicit ElementRecorder(hbx::linear::Context &ctx)
    {
        ctx.element_recorder = [this](int32_t w, int sample, int kind, hbx::linear::EdgeContext &ec) {
            elements.push_back({w, sample, kind, ec.method_bit, ec.methods_left});
            return answer;
        };
    }

    // Bars and spaces only, widths in samples.
    std::vector<std::pair<double, int>> edges_only(int timerdiv = 32) const
    {
        std::vector<std::pair<double, int>> out;
        for (const Recorded &r : elements)
            if (r.kind == hbx::linear::kDarkEnded || r.kind == hbx::linear::kLightEnded)
                out.emplace_back(double(r.width) / timerdiv, r.kind);
        return out;
    }
};

// Runs the methods of `mask` once over `samples`.
inline int run_once(hbx::linear::Context &ctx, const std::vector<uint16_t> &samples, uint32_t mask)
{
    ctx.samples.load(samples);
    hbx::linear::run_edge_methods(ctx, mask, 0, 0, -1, -1);
    return hbx::linear::run_edge_methods(ctx, mask, 1, 0, -1, -1);
}

// Empty when the recorded bars and spaces hold the line's true elements, in order, each within
// `tolerance` samples (the first `loose` of them within `loose_tolerance`), right after the element
// that ends the leading quiet zone; else what differs.
inline std::string compare_elements(const std::vector<std::pair<double, int>> &got, const hbx::test::ScanLine &line,
                                    double tolerance, std::size_t loose = 0, double loose_tolerance = 0)
{
    const std::vector<double> truth = line.element_widths();
    std::string best = "no element ends the leading quiet zone";
    for (std::size_t j = 1; j + truth.size() <= got.size(); ++j) {
        if (got[j - 1].second != hbx::linear::kLightEnded)
            continue;
        std::size_t k = 0;
        for (; k < truth.size(); ++k) {
            const int kind = k % 2 == 0 ? hbx::linear::kDarkEnded : hbx::linear::kLightEnded;
            const double tol = k < loose ? loose_tolerance : tolerance;
            if (got[j + k].second != kind || std::fabs(got[j + k].first - truth[k]) > tol)
                break;
        }
        if (k == truth.size())
            return "";
        best = "from element " + std::to_string(j) + ": element " + std::to_string(k) + " is " +
               std::to_string(got[j + k].first) + " (kind " + std::to_string(got[j + k].second) +
               "), truly " + std::to_string(truth[k]);
    }
    return best;
}

} // namespace lineartest

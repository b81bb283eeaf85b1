// Shared by the benchmark programs: console output as usual, with each run's time kept so that a
// program can print our time over the reference library's.
#ifndef HBX_BENCH_COMMON_H
#define HBX_BENCH_COMMON_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hbx::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                seconds_[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }

    // The time per iteration of `ours` over that of `theirs`; nothing when either did not run.
    std::optional<double> ratio(const std::string &ours, const std::string &theirs) const
    {
        const auto a = seconds_.find(ours), b = seconds_.find(theirs);
        if (a == seconds_.end() || b == seconds_.end())
            return std::nullopt;
        return a->second / b->second;
    }

private:
    std::map<std::string, double> seconds_;
};

// How many of the wanted messages are among the messages read.
inline int count_right(const std::vector<std::string> &got, const std::vector<std::string> &want)
{
    int n = 0;
    for (const std::string &w : want)
        for (const std::string &g : got)
            if (g == w) {
                ++n;
                break;
            }
    return n;
}

// Per image class: symbols read (each expected message counted once), messages read that are in
// no symbol, the time taken and the longest single image.
struct Tally {
    int symbols = 0, read = 0, wrong = 0;
    double seconds = 0, worst = 0;

    double share() const { return symbols ? 100.0 * read / symbols : 0.0; } // per cent
};

inline void tally(Tally &t, const std::vector<std::string> &expected, std::vector<std::string> got)
{
    t.symbols += int(expected.size());
    for (const std::string &m : expected) {
        const auto it = std::find(got.begin(), got.end(), m);
        if (it != got.end()) {
            ++t.read;
            got.erase(it);
        }
    }
    for (const std::string &m : got)
        t.wrong += std::find(expected.begin(), expected.end(), m) == expected.end();
}

} // namespace hbx::bench

#endif

// Test entry point: Code 128 module rows that zint would not make (another choice of code sets, a
// function character where the test wants it, the vosel variant), built from the library's
// character table, which the zint-based tests check against zint's own symbols.
#pragma once

#include <cstdint>
#include <vector>

#include <hbx/scan_line.h>

#include "code128_tables.h"

namespace lineartest {

// The elements of the characters `values` (start character first), their check character (plus
// `check_offset`) and the stop; with `vosel` the two-element vosel start, the values (data only),
// the check character and the one-bar stop.
inline hbx::test::ElementRow code128_row(const std::vector<int> &values, bool vosel = false, int check_offset = 0)
{
    hbx::test::ElementRow row;
    auto add = [&](int v) {
        for (const char *w = hbx::linear::kCode128Widths[std::size_t(v)]; *w; ++w)
            row.widths.push_back(*w - '0');
    };
    // The check character counts the vosel start as the start character.
    std::vector<int> counted = values;
    if (vosel)
        counted.insert(counted.begin(), hbx::linear::kC128VoselStart);
    int check = counted.front();
    for (std::size_t i = 1; i < counted.size(); ++i)
        check += int(i) * counted[i];
    check = (check + check_offset) % 103;
    if (vosel)
        row.widths = {1, 1};
    for (int v : values)
        add(v);
    add(check);
    if (vosel)
        row.widths.push_back(2);
    else
        add(hbx::linear::kC128Stop);
    return row;
}

} // namespace lineartest

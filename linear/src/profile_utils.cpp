#include "profile_utils.h"

#include <algorithm>
#include <bit>

#include "pdf417_rows.h"
#include "symbology.h"

namespace hbx::linear {

void copy_scan_widths(ScanRecord &scan, const ElementRing &ring)
{
    const int n = scan.element_count;
    if (n == 0 || scan.first < 0)
        return;
    const int step = (scan.direction & 0x2) ? -1 : 1;
    const int count = std::min(n + 1, static_cast<int>(scan.widths.size()));
    for (int i = 0; i < count; ++i)
        scan.widths[static_cast<std::size_t>(i)] = ring.width(scan.first + step * i);
}

namespace {

// EAN/UPC guard values of the layouts that have reference elements.
constexpr int32_t kEanCentreOrEnd = 44, kUpcEEnd = 45;

} // namespace

std::array<double, 4> reference_bar_positions(const ScanRecord &scan, float module_width, int timerdiv)
{
    std::array<double, 4> out{};
    const int n = scan.element_count;
    const auto &w = scan.widths;
    if (timerdiv <= 0 || n <= 0 || static_cast<int>(w.size()) <= n)
        return out;
    auto width = [&](int k) { return static_cast<int>(w[static_cast<std::size_t>(k)]); };
    // Widths of elements 1 .. k-1 (element 0 is the leading quiet zone).
    auto before = [&](int k) {
        int sum = 0;
        for (int i = 1; i < k; ++i)
            sum += width(i);
        return sum;
    };
    auto centre = [&](int k) {
        if (k < 1 || k > n)
            return 0.0;
        return static_cast<double>(width(k) / 2 + before(k)) / timerdiv;
    };
    auto wider = [&](int a, int b) { return width(a) < width(b) ? b : a; };
    // The wider of a and b when element `needed` exists, else a alone.
    auto wider_from = [&](int a, int b, int needed) { return n < needed ? a : wider(a, b); };
    auto set = [&](int l1, int r1, int l2, int r2) {
        out = {centre(l1), centre(r1), centre(l2), centre(r2)};
    };

    const IntVector &c = scan.chars;
    auto value = [&](int i) { return i < c.count() ? c.items[static_cast<std::size_t>(i)] : -1; };
    switch (scan.symbology) {
    case kEanUpc: {
        const bool upca = scan.data.length() > 0 && scan.data.bytes[0] == '0';
        if (value(14) == kEanCentreOrEnd && upca) {
            set(wider_from(9, 11, 12), wider(49, 51), wider_from(8, 10, 11), wider(50, 52));
            break;
        }
        const int l1 = wider_from(5, 7, 8), l2 = wider_from(4, 6, 7);
        if (value(14) == kEanCentreOrEnd)
            set(l1, wider(53, 55), l2, wider(54, 56));
        else if (value(10) == kEanCentreOrEnd)
            set(l1, wider(37, 39), l2, wider(38, 40));
        else if (value(7) == kUpcEEnd)
            set(l1, wider(25, 27), l2, wider(24, 26));
        break;
    }
    case kCode39: set(5, n - 3, 2, n - 8); break;
    case kCode128: set(1, n - 5, 4, n - 6); break;
    case kPdf417: {
        if (!pdf417_is_micro_row(c)) {
            set(1, n - 9, 8, n - 6);
            break;
        }
        // A row scan: a module in from the start, the end of the row's first part, and either side
        // of the start of the last element.
        const bool five = c.count() == 5;
        const int h = static_cast<int>(module_width) / 2;
        const int cut = five ? 8 : 6;
        if (cut > n || n < 2)
            break;
        const int end = before(n - 1); // elements 1 .. n-2
        out = {static_cast<double>(five ? h : static_cast<int>(module_width)) / timerdiv,
               static_cast<double>(end + h) / timerdiv, static_cast<double>(before(cut + 1) - h) / timerdiv,
               static_cast<double>(end - h) / timerdiv};
        break;
    }
    case kNoSymbology:
        break;
    default: {
        const int m = n + (n & 1);
        set(1, m - 2, 2, m - 3);
        break;
    }
    }
    return out;
}

float count_zero_bits(uint32_t value, int k)
{
    k = std::clamp(k, 0, 32);
    const uint32_t mask = k == 32 ? ~0u : (1u << k) - 1;
    return static_cast<float>(k - std::popcount(value & mask));
}

} // namespace hbx::linear

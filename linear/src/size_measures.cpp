#include "size_measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "context.h"
#include "ean_upc.h"
#include "scan_flags.h"
#include "symbology.h"
#include "two_width.h"

namespace hbx::linear {

namespace {

// The EAN/UPC add-on guard: the first character of an add-on.
constexpr uint32_t kAddonGuard = 46;

bool two_width(int s)
{
    return s == kCode39 || s == kCodabar || s == kItf || s == kMsi;
}

// Bar and space totals of a run of characters, and the gain and module width they give: each bar
// grown by g modules and each space shrunk by as much, over a module of width X, makes
// Wb = X (B + a g) and Ws = X (S - b g).
struct ModuleTotals {
    double bars = 0, spaces = 0;             // elements a and b
    double bar_modules = 0, space_modules = 0; // B and S
    double bar_width = 0, space_width = 0;   // Wb and Ws

    void add(const CharGeometryRecord &r, double a, double b)
    {
        bars += a;
        spaces += b;
        bar_modules += r.bar_modules;
        space_modules += r.modules - r.bar_modules;
        bar_width += r.bar_width_sum;
        space_width += r.space_width_sum;
    }

    double gain() const
    {
        if (bar_width == 0 || space_width == 0)
            return 0;
        const double r = bar_width / space_width;
        const double d = r * spaces + bars;
        return d != 0 ? (r * space_modules - bar_modules) / d : 0;
    }

    double module_width() const
    {
        if (bar_width == 0 || space_width == 0)
            return 0;
        const double d = bars * gain() + bar_modules;
        return d != 0 ? bar_width / d : 0;
    }
};

// The (n,k) measurement of print gain and module width over windows of |average| characters.
void measure_n_k(ScanGeometry &g, SizeRecord &size, const ScanRecord &scan, int average)
{
    const int count = g.count;
    std::vector<std::array<double, 2>> elements(static_cast<std::size_t>(count)); // bars, spaces
    for (int i = 0; i < count; ++i) {
        CharGeometryRecord &r = g.chars[static_cast<std::size_t>(i)];
        r.bar_width_sum = r.space_width_sum = 0;
        auto &[a, b] = elements[static_cast<std::size_t>(i)];
        for (int k = 0; k < r.elements; ++k) {
            const int e = r.first_element + k;
            if (e >= static_cast<int>(scan.widths.size()) || e > scan.element_count)
                break;
            // Element 0 is the leading quiet zone, so the symbol's bars have odd indexes.
            const float w = scan.widths[static_cast<std::size_t>(e)];
            if (e % 2 == 1) {
                r.bar_width_sum += w;
                ++a;
            } else {
                r.space_width_sum += w;
                ++b;
            }
        }
    }
    const int w = average == 0 ? 1 : std::abs(average);
    double gain_sum = 0, gain_weight = 0, width_sum = 0, width_weight = 0;
    ModuleTotals all;
    for (int i = 0; i < count; ++i) {
        ModuleTotals window;
        const int first = std::max(0, i - w / 2);
        const int last = std::min(count, i - w / 2 + w);
        for (int j = first; j < last; ++j)
            window.add(g.chars[static_cast<std::size_t>(j)], elements[static_cast<std::size_t>(j)][0],
                       elements[static_cast<std::size_t>(j)][1]);
        CharGeometryRecord &r = g.chars[static_cast<std::size_t>(i)];
        r.gain = static_cast<float>(window.gain());
        r.module_width = static_cast<float>(window.module_width());
        r.ratio = 0;
        all.add(r, elements[static_cast<std::size_t>(i)][0], elements[static_cast<std::size_t>(i)][1]);
        gain_sum += r.gain * r.elements;
        gain_weight += r.elements;
        width_sum += r.module_width * r.modules;
        width_weight += r.modules;
    }
    if (average >= 0) {
        size.print_gain = static_cast<float>(all.gain());
        size.module_width = static_cast<float>(all.module_width());
    } else {
        size.print_gain = gain_weight != 0 ? static_cast<float>(gain_sum / gain_weight) : 0.0f;
        size.module_width = width_weight != 0 ? static_cast<float>(width_sum / width_weight) : 0.0f;
    }
    size.ratio = 0;
}

// Mean per-character module width of records [first, last).
float mean_module_width(const ScanGeometry &g, int first, int last)
{
    if (last <= first)
        return 0;
    double sum = 0;
    for (int i = first; i < last; ++i)
        sum += g.chars[static_cast<std::size_t>(i)].module_width;
    return static_cast<float>(sum / (last - first));
}

} // namespace

void measure_characters(const Context &ctx, ScanSlot &slot, float pitch)
{
    ScanRecord &scan = *slot.scan;
    ScanGeometry &g = *slot.geometry;
    SizeRecord &size = slot.result->size;
    const int s = scan.symbology;
    g.count = 0;
    if (scan.chars.count() == 0)
        return;
    if (s < 0 || s >= kSymbologyCount) {
        size.print_gain = size.ratio = size.module_width = 0;
        size.gain_tolerance = -1;
        size.x_dimension = 0;
        return;
    }
    const SymbologyDescriptor &row = ctx.row(s);
    int next = 1; // element 0 is the leading quiet zone
    for (int32_t v : scan.chars.items) {
        if (!row.char_geometry || g.count >= g.chars.size())
            break;
        CharGeometryRecord r{};
        row.char_geometry(r, v);
        int first = next;
        next += r.advance;
        if (r.elements == 0)
            continue;
        // The add-on guard's advance counts the gap in front of it.
        if (s == kEanUpc && v == kEanAddonGuard)
            first += r.advance - r.elements;
        r.value = static_cast<uint32_t>(v);
        r.first_element = static_cast<uint16_t>(first);
        g.chars[g.count++] = r;
    }
    if ((s == kCode39 || s == kCodabar) && g.count > 0) // no gap after the stop character
        --g.chars[g.count - 1u].advance;
    if (two_width(s)) {
        measure_two_width_chars(g, size, scan.element_count, scan.widths);
        if (s == kItf && g.count > 0)
            g.chars[g.count - 1u].ratio = size.ratio;
    } else {
        measure_n_k(g, size, scan, ctx.settings[kAverage]);
    }

    float x = pitch * size.module_width / 1000;
    if (s == kEanUpc && scan.chars.count() > 15) {
        // A symbol with an add-on: X from the main symbol, and the add-on must match it.
        int addon = 0;
        while (addon < g.count && g.chars[static_cast<std::size_t>(addon)].value != kAddonGuard)
            ++addon;
        const float main = mean_module_width(g, 0, addon == g.count ? g.count : addon);
        x = pitch * main / 1000;
        const float extra = mean_module_width(g, addon, g.count);
        if (addon < g.count && (extra < 0.9f * main || extra > 1.1f * main))
            scan.flags |= kFlagInvalidAddon;
    }
    size.x_dimension = x;
    size.gain_tolerance = gain_tolerance(size, s, x);
}

float gain_tolerance(const SizeRecord &size, int symbology, float x_um)
{
    const double N = size.ratio;
    const double X = x_um;
    switch (symbology) {
    case kEanUpc: {
        if (!std::isfinite(X))
            return 0;
        // X as a percentage of the nominal 330 um.
        const long m = std::lround(X * 100 / 330);
        if (m < 70)
            return 0;
        if (m < 100)
            return static_cast<float>(1 - 900.0 / (13.0 * m));
        if (m == 100)
            return 0.305f;
        return static_cast<float>(0.47 - 216.0 / (13.0 * m));
    }
    case kCode39: return static_cast<float>(N > 3 ? 28.0 / 81 : (12 * N - 8) / 81);
    case kItf: return static_cast<float>(N > 3 ? 0.4125 : (18 * N - 21) / 80);
    case kCodabar: return static_cast<float>(N > 3 ? 0.35 : (5 * N - 8) / 20);
    case kMsi: return X <= 200 ? 0.1875f : X <= 400 ? 0.25f : X <= 500 ? 0.30f : 0.333333f;
    case kCode93: return X < 190 ? 0.30f : static_cast<float>((0.45 * X - 25) / X);
    case kCode128: case kDataBar: case kPdf417: return 0.33f;
    default: return -1;
    }
}

int desired_aperture(const LinearResult &result, uint32_t options)
{
    const int s = *result.symbology;
    const double X = static_cast<double>(result.size.module_width) * result.pitch / 1000;
    const bool gs1 = (options & kApertureGs1) != 0;
    const bool bit1 = (options & kApertureBit1) != 0;
    const bool bit2 = (options & kApertureBit2) != 0;
    const double limit = bit2 ? 249.5 : 494.5;
    const bool positive = X > 0; // false for a scan without a module width, and for NaN
    if (s > kPdf417)
        return 0;
    switch (s) {
    case kEanUpc:
        return bit1 || (bit2 && X > 494.5) ? 250 : 150;
    case kItf:
        if (!gs1 || result.data->length() != 14)
            break;
        if (!positive || X < 166)
            return positive && X >= 100 ? 75 : 0;
        if (X < limit && !bit1)
            return 150;
        return X < 635 ? 250 : 500;
    case kCode128:
        if (!gs1 || result.data->length() == 0 || result.data->bytes[0] != 0x80)
            break;
        if (!positive)
            return 250;
        if (X < 100)
            return 0;
        if (X < 166)
            return 75;
        return !bit1 && X < limit ? 150 : 250;
    case kDataBar:
        if (!positive || X < 100)
            return 0;
        if (X < 166)
            return 75;
        return !bit1 || X <= 494.5 ? 150 : 250;
    case kMsi:
        return 200;
    default:
        break;
    }
    if (!positive || X < 100)
        return 0;
    return X < 180 ? 75 : X < 330 ? 125 : X < 635 ? 250 : 500;
}

} // namespace hbx::linear

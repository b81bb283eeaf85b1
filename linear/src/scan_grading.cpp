#include "scan_grading.h"

#include <algorithm>
#include <cmath>

#include "context.h"
#include "itf.h"
#include "msi.h"
#include "profile_grading.h"
#include "quiet_zones.h"
#include "scan_flags.h"
#include "size_measures.h"
#include "symbology.h"

namespace hbx::linear {

namespace {

constexpr uint32_t kNegativeDirection = 0x08;
constexpr uint16_t kTransmittedLight = 65535;

// EAN/UPC character values of the structure marks and of the add-on start.
constexpr int32_t kEan8Centre = 43, kUpcEEnd = 45, kSkipped = 58;
// The entry of an EAN/UPC read where its add-on's guard stands.
constexpr int kEanAddOnAt = 15;
// The most entries of an EAN/UPC read without an add-on.
constexpr int kMainMax = 15;
// Code 128: the first reference value of a vosel read, and the stop character.
constexpr int32_t kCode128Vosel = 208, kCode128Stop = 107;
constexpr int32_t kCode128CheckPlusOne = (1 << 2) | (1 << 3);

const DecodabilityRecord &record(const DecodabilityList &list, int i)
{
    return list.records[static_cast<std::size_t>(i)];
}

// The reference entry of entry i of a read. An EAN/UPC read keeps its add-on from entry 16 on, after
// fillers where its main symbol is shorter than 15 entries (UPC-E, EAN-8); the reference decode
// lists the add-on right after the main symbol. -1 for a filler.
int reference_index(const ScanRecord &scan, int main_entries, int i)
{
    if (scan.symbology != kEanUpc || i < main_entries)
        return i;
    return i < kEanAddOnAt ? -1 : main_entries + (i - kEanAddOnAt);
}

// The entries of an EAN/UPC read's main symbol: those before its first filler.
int main_entries(const ScanRecord &scan)
{
    const auto &v = scan.chars.items;
    const auto end = v.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(v.size()), kEanAddOnAt);
    return static_cast<int>(std::find(v.begin(), end, kSkipped) - v.begin());
}

// 0 when every character equals its reference value, record k's as `value` gives it (EAN/UPC: the
// digit only, marks skipped).
template <class Value>
bool values_differ(const ScanRecord &scan, const DecodabilityList &list, Value value)
{
    const int main = main_entries(scan);
    for (int i = 0; i < scan.chars.count(); ++i) {
        const int k = reference_index(scan, main, i);
        if (k < 0)
            continue;
        if (k >= list.count)
            break;
        const int32_t c = scan.chars.items[static_cast<std::size_t>(i)];
        const int32_t r = value(k);
        if (scan.symbology == kEanUpc) {
            if (c == kSkipped)
                continue;
            if ((c & 0xF) != (r & 0xF))
                return true;
        } else if (c != r) {
            return true;
        }
    }
    return false;
}

// Whether the reference decode reads other characters than the scan, record k's value as `value`
// gives it: another count of characters (not of an EAN/UPC read with an add-on, whose gap before
// the add-on tells) or another value. The rule of every symbology the reference decode reads
// character for character, beside Code 128's stop and DataBar's own.
template <class Value>
bool reference_reads_other(const ScanRecord &scan, const DecodabilityList &list, Value value)
{
    const int chars = scan.chars.count();
    const bool counted = scan.symbology != kEanUpc || chars <= kMainMax;
    return (counted && list.count != chars) || values_differ(scan, list, value);
}

// The add-on of an EAN/UPC read: the gap before it, in modules of the reference character.
uint32_t addon_gap_flags(const ScanRecord &scan, const DecodabilityList &list)
{
    int gap_bar, ref_char, min_bars;
    if (list.count > 7 && record(list, 7).value == kUpcEEnd)
        gap_bar = 34, ref_char = 6, min_bars = 35;
    else if (list.count > 5 && record(list, 5).value == kEan8Centre)
        gap_bar = 44, ref_char = 9, min_bars = 45;
    else
        gap_bar = 60, ref_char = 13, min_bars = 61;
    const bool long_data = scan.data.length() > 10;
    const int bars = list.last_bar + 1;
    const float ref_width = list.count > ref_char ? record(list, ref_char).total_width : 0.0f;
    const bool enough = bars >= min_bars && !(ref_char == 6 && list.count < 7) && ref_width != 0;
    if (!enough)
        return long_data ? kFlagAddonDelimiter : 0u;
    const double gap = 7.0 * list.bars[static_cast<std::size_t>(gap_bar)].width / ref_width;
    if (!long_data)
        return gap > 12.5 ? kFlagAddonDelimiter : 0u;
    auto char_is = [&](int i, int32_t v) { return scan.chars.count() > i && scan.chars.items[static_cast<std::size_t>(i)] == v; };
    const bool marked = char_is(5, kEan8Centre) || char_is(7, kUpcEEnd);
    const double minimum = scan.data.bytes.front() == '0' && !marked ? 8.0 : 6.2;
    return gap < minimum || gap > 12.5 ? kFlagAddonDelimiter : 0u;
}

} // namespace

void settle_margins(const ScanRecord &scan, DecodabilityList &list, uint32_t flags)
{
    if ((flags & kFlagRdaFailed) == 0 || list.margins.empty())
        return;
    const auto value = [&](int k) {
        const auto i = static_cast<std::size_t>(k);
        return i < list.margin_values.size() && list.margin_values[i] >= 0 ? list.margin_values[i]
                                                                             : record(list, k).value;
    };
    if (reference_reads_other(scan, list, value))
        list.margins.assign(list.records.size(), 0.0f);
}

uint32_t scan_decode_flags(const Context &ctx, const ScanSlot &slot, const ReaderInfo &reader)
{
    const ScanRecord &scan = *slot.scan;
    const DecodabilityList &list = *slot.decodability;
    const int sym = scan.symbology;
    const int chars = scan.chars.count();
    uint32_t flags = scan.flags;
    const auto records = [&](int k) { return record(list, k).value; };
    auto compare = [&] {
        if (values_differ(scan, list, records))
            flags |= kFlagRdaFailed;
    };
    auto reference_check = [&] {
        if (reference_reads_other(scan, list, records))
            flags |= kFlagRdaFailed;
    };
    if (sym < 0 || sym > kPdf417) {
        if (sym < 0)
            flags |= kFlagNoDecode;
        compare();
    } else {
        switch (sym) {
        case kEanUpc:
            if (chars > kMainMax)
                flags |= addon_gap_flags(scan, list);
            reference_check();
            break;
        case kCode128: {
            const bool vosel = list.count > 0 && record(list, 0).value == kCode128Vosel;
            const bool fits = vosel ? list.count == chars
                                    : list.count == chars + 1 && record(list, list.count - 1).value == kCode128Stop;
            if (!fits)
                flags |= kFlagRdaFailed;
            compare();
            break;
        }
        case kDataBar:
            if (list.count == 0)
                flags |= kFlagRdaFailed;
            break;
        case kItf:
            reference_check();
            if (ctx.settings[kGenspec] != 0 && chars == 9) {
                const CheckRecord c = itf14_check(scan.data);
                if (c.read != c.computed)
                    flags |= kFlagCheckChar;
            }
            break;
        default:
            reference_check();
            break;
        }
        const SymbologyDescriptor &row = ctx.row(sym);
        // An MSI carries the check digits its settings name (`msi_check`), not always a modulo-10 one.
        const bool msi = sym == kMsi;
        for (std::size_t k = 0; k < 2; ++k)
            if ((row.checks[k].flags & kCheckMayReject) && scan.checks[k].read != scan.checks[k].computed &&
                !(msi && k == 0))
                flags |= kFlagCheckChar;
        if (msi && msi_check(scan.chars, ctx.settings.symbology(kMsi)).digits == 0)
            flags |= kFlagCheckChar;
    }
    // A Code 128 check character one above the computed one is accepted when the settings say so.
    if ((ctx.settings.symbology(kCode128).flags & kCode128CheckPlusOne) == kCode128CheckPlusOne && chars > 0 &&
        scan.chars.items.front() == kCode128Vosel && scan.checks[0].read == (scan.checks[0].computed + 1) % 103)
        flags &= ~kFlagCheckChar;
    if (std::find(scan.data.bytes.begin(), scan.data.bytes.end(), 0xFF) != scan.data.bytes.end())
        flags |= kFlagBadData;
    if (slot.geometry->left.state == kZoneInfringed || slot.geometry->right.state == kZoneInfringed)
        flags |= kFlagMarginInfringement;
    const bool negative = (scan.direction & kNegativeDirection) != 0;
    if (reader.wavelength != 0) {
        if (negative)
            flags |= kFlagNegative;
        if (reader.wavelength == kTransmittedLight)
            flags |= kFlagTransmitted;
    } else {
        flags |= kFlagWavelength | (negative ? kFlagNegative : 0u);
    }
    return flags;
}

void print_contrast(uint16_t &high, uint16_t &low, const DecodabilityList &list, int k)
{
    high = low = 0;
    const int records = std::min<int>(list.last_bar + 1, static_cast<int>(list.bars.size()));
    if (k <= 0 || records < 2 * k + 2)
        return;
    std::vector<uint16_t> lows(static_cast<std::size_t>(k), 65535), highs(static_cast<std::size_t>(k), 0);
    for (int i = 1; i < records; ++i) {
        const uint16_t v = list.bars[static_cast<std::size_t>(i)].extreme;
        const bool lower = v < list.bars[static_cast<std::size_t>(i) - 1].extreme;
        auto &kept = lower ? lows : highs;
        auto beats = [&](uint16_t q) { return lower ? v < q : v > q; };
        const auto at = std::find_if(kept.begin(), kept.end(), beats);
        if (at != kept.end()) {
            kept.insert(at, v);
            kept.pop_back();
        }
    }
    auto mean = [&](const std::vector<uint16_t> &kept) {
        uint64_t sum = 0;
        for (uint16_t q : kept)
            sum += q;
        return static_cast<uint16_t>(sum / kept.size());
    };
    high = mean(highs);
    low = mean(lows);
}

void grade_scan(const Context &ctx, ScanSlot &slot, const ReaderInfo &reader)
{
    ScanRecord &scan = *slot.scan;
    DecodabilityList &list = *slot.decodability;
    LinearResult &result = *slot.result;
    const int sym = scan.symbology;
    const bool decoded = sym >= 0 && sym <= kPdf417 && (scan.flags & kFlagDecodeFail) == 0;
    int error = kDecodeFailed;
    if (decoded)
        error = ctx.row(sym).validate_chars ? ctx.row(sym).validate_chars(ctx, scan.chars) : 0;
    scan.flags |= error_flag_bit(error);

    if (analyse_srp(slot, ctx.settings) != 0)
        scan.flags |= kFlagGlobalThreshold;

    list.count = 0;
    list.margins.clear();
    list.margin_values.clear();
    result.iso.symbology_measures.fill(0);
    int count = 0;
    const uint16_t extracted = list.last_bar;
    if (sym >= 0 && sym <= kPdf417 && ctx.row(sym).measure_decodability)
        count = ctx.row(sym).measure_decodability(ctx, list, result.iso, scan.chars.flags);
    if (list.last_bar < extracted) // the measurement kept only the symbol's own elements
        recompute_reflectance(slot, ctx.settings);
    list.count = static_cast<uint16_t>(std::max(count, 0));
    float v = count > 0 ? 1.0f : 0.0f;
    for (int i = 0; i < count; ++i)
        v = std::min(v, record(list, i).decodability);
    result.iso.decodability = std::max(v, 0.0f);

    scan.flags |= scan_decode_flags(ctx, slot, reader);
    settle_margins(scan, list, scan.flags);
    grade_profile(result.grades, result.iso, reader, scan.flags, ctx.settings[kFracgrades]);

    list.last_bar = std::min(list.last_bar, scan.element_count);
    uint16_t high = 0, low = 0;
    print_contrast(high, low, list, ctx.settings[kPcsbars]);
    SizeRecord &size = result.size;
    size.print_contrast = high != 0 ? static_cast<float>(high - low) / high : 0.0f;
    const double reference = reader.ref_high;
    const double r = reference > 0 ? high / reference : 0.0;
    switch (sym) {
    case kEanUpc:
        size.reflectance_figure = high != 0 && r > 0
            ? static_cast<float>((high - std::pow(10.0, 2.6 * std::log10(r) - 0.3) * reference) / high)
            : 1.0f;
        break;
    case kMsi: size.reflectance_figure = 0.5f; break;
    default: size.reflectance_figure = 0.75f; break;
    }
}

void average_size_records(SizeRecord &target, std::span<const LinearResult *const> results)
{
    SizeRecord sum{};
    sum.reflectance_figure = 1;
    int n = 0;
    const int sym = results.empty() ? kNoSymbology : *results.front()->symbology;
    for (const LinearResult *r : results) {
        if (*r->symbology != sym || r->chars->count() == 0)
            continue;
        ++n;
        sum.print_gain += r->size.print_gain;
        sum.ratio += r->size.ratio;
        sum.module_width += r->size.module_width;
        sum.print_contrast += r->size.print_contrast;
        sum.x_dimension += r->size.x_dimension;
        sum.reflectance_figure = std::min(sum.reflectance_figure, r->size.reflectance_figure);
    }
    if (n == 0) {
        target = SizeRecord{};
        target.reflectance_figure = 1;
        return;
    }
    const auto c = static_cast<float>(n);
    sum.print_gain /= c;
    sum.ratio /= c;
    sum.module_width /= c;
    sum.print_contrast /= c;
    sum.x_dimension /= c;
    sum.gain_tolerance = gain_tolerance(sum, sym, sum.x_dimension);
    target = sum;
}

} // namespace hbx::linear

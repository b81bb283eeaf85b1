// The stored-scan reader. Every count read from the file is checked against what the polyscan can
// hold before anything is stored, so no file writes past a record.
#include "stored_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <hbx/c_locale.hpp>

#include "combination.h"
#include "ean_upc.h"
#include "profile_grading.h"
#include "scan_grading.h"
#include "symbology.h"

namespace hbx::linear {

namespace {

// Most samples a scan may claim: the reader grows the sample array up to this.
constexpr int64_t kMaxStoredSamples = int64_t(1) << 20;
// Most character values or data bytes of a scan.
constexpr int kMaxStoredChars = 65535;
// Longest keyed line the format has.
constexpr std::size_t kKeyLineLength = 512;

class Cursor {
public:
    explicit Cursor(std::span<const char> text) : text_(text.data(), text.size()) {}

    bool at_end() const { return pos_ >= text_.size(); }
    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }

    // The next line without its newline and a carriage return before it; false at the end.
    bool line(std::string &out)
    {
        if (at_end())
            return false;
        const std::size_t end = text_.find('\n', pos_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        line_start_ = pos_;
        out.assign(text_.substr(pos_, stop - pos_));
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        return true;
    }

    // The next line that holds "=" (the keyed lines); longer lines are cut as a line buffer would.
    bool key_line(std::string &out)
    {
        while (line(out)) {
            if (out.find('=') != std::string::npos) {
                if (out.size() > kKeyLineLength)
                    out.resize(kKeyLineLength);
                return true;
            }
        }
        return false;
    }

    // One number after blanks and line ends, as scanf's "%d " or "%x " reads it; false when none
    // converts (nothing consumed).
    bool number(long long &out, int base = 10)
    {
        std::size_t p = pos_;
        while (p < text_.size() && std::strchr(" \t\r\n\v\f", text_[p]) && text_[p] != '\0')
            ++p;
        char buf[32];
        std::size_t n = 0;
        while (p + n < text_.size() && n + 1 < sizeof buf && !std::strchr(" \t\r\n\v\f:", text_[p + n]))
            buf[n] = text_[p + n], ++n;
        buf[n] = '\0';
        if (n == 0)
            return false;
        char *end = nullptr;
        const long long v = std::strtoll(buf, &end, base);
        if (end == buf)
            return false;
        pos_ = p + std::size_t(end - buf);
        out = v;
        return true;
    }

    // A ':' right here (after blanks); false leaves the position.
    bool colon()
    {
        if (pos_ < text_.size() && text_[pos_] == ':') {
            ++pos_;
            return true;
        }
        return false;
    }

    // Where the line last returned began.
    std::size_t line_start() const { return line_start_; }
    std::string_view rest() const { return text_.substr(std::min(pos_, text_.size())); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_start_ = 0;
};

// "%d:" then up to count values; a value that does not convert stands as `missing`. False when the
// count line is not there (nothing changed) or claims an impossible count.
template <class Store>
int read_counted(Cursor &in, int &count_out, long long missing, Store &&store)
{
    const std::size_t start = in.position();
    long long count = 0;
    if (!in.number(count) || !in.colon()) {
        in.seek(start);
        return 0;
    }
    if (count < 0 || count > kMaxStoredChars)
        return -1;
    count_out = int(count);
    for (long long k = 0; k < count; ++k) {
        long long v = missing;
        if (!in.number(v))
            v = missing;
        store(int(k), v);
    }
    return 1;
}

int read_result_lines(Cursor &in, LinearResult &r, uint16_t polyscan_flags)
{
    std::string line;
    double pitch = 0;
    unsigned aperture = 0;
    if (!in.key_line(line) || std::sscanf(line.c_str(), "cop=%lg %u", &pitch, &aperture) != 2)
        return -1;
    r.pitch = float(pitch);
    r.aperture = uint16_t(aperture);

    float t[7] = {};
    if (!in.key_line(line))
        return -2;
    const int nt = std::sscanf(line.c_str(), "tip=%g,%g,%g %g %g,%g %g", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5],
                               &t[6]);
    if (nt != 6 && nt != 7)
        return -2;
    r.size = SizeRecord{t[0], t[1], t[2], t[3], t[4], t[5], nt == 7 ? t[6] : 0.0f};

    unsigned u[5] = {};
    float f[8] = {};
    f[7] = 1.0f; // the reflectance margin of files without it
    if (!in.key_line(line))
        return -3;
    const int na = std::sscanf(line.c_str(), "aip=%u,%u,%u,%u,%u %g,%g,%g %g,%g %g,%g %g", &u[0], &u[1], &u[2],
                               &u[3], &u[4], &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);
    if (na != 12 && na != 13)
        return -3;
    IsoValues &v = r.iso;
    v.rmin = uint16_t(u[0]);
    v.rmax = uint16_t(u[1]);
    v.symbol_contrast = uint16_t(u[2]);
    v.edge_contrast = uint16_t(u[3]);
    v.threshold = uint16_t(u[4]);
    if (!(polyscan_flags & kPolyscanFracGrades2))
        v.threshold = uint16_t(v.rmin + v.symbol_contrast / 2);
    v.modulation = f[0];
    v.defects = f[1];
    v.decodability = f[2];
    v.symbology_measures = {f[3], f[4], f[5], f[6]};
    v.reflectance_margin = f[7];

    auto &g = r.grades.grade;
    if (!in.key_line(line) || std::sscanf(line.c_str(), "app=%g,%g,%g,%g,%g,%g,%g %g", &g[0], &g[1], &g[2], &g[3],
                                          &g[4], &g[5], &g[6], &g[7]) != 8)
        return -4;
    return 0;
}

// What the reader recomputes of each scan once it is read (the "recalc" setting).
struct Recompute {
    const Context &ctx;
    const ReaderInfo &reader;
    int recalc;
};

// The sample indexes of the symbol's first edge and of its trailing quiet zone are not in the file:
// the bar records the scan was graded with place them.
void place_symbol_in_samples(ScanSlot &slot)
{
    const DecodabilityList &d = *slot.decodability;
    SampleRecord &s = *slot.samples;
    if (d.last_bar < 1 || std::size_t(d.last_bar) >= d.bars.size())
        return;
    s.symbol_start = d.bars[1].start;
    s.right_qz_index = std::max(s.symbol_start, d.bars[d.last_bar].start);
}

int read_scan(Cursor &in, ScanSlot &slot, int index, uint16_t polyscan_flags, const Recompute &again)
{
    std::string line;
    int number = -1;
    for (;;) {
        if (!in.line(line))
            return kReadScanSection;
        char tail = 0;
        if (std::sscanf(line.c_str(), "[sip%d%c", &number, &tail) == 2 && tail == ']')
            break;
    }
    if (number != index)
        return kReadScanSection;

    ScanRecord &scan = *slot.scan;
    short direction = 0, elements = 0;
    int zero1 = 0, zero2 = 0, symbology = -1;
    long flags = 0;
    unsigned mask = 0, bit = 0, aux = 0, word = 0;
    if (!in.key_line(line))
        return kReadScanLine;
    const int nb = std::sscanf(line.c_str(), "bcp=%hd,%d,%d %d,%hd %ld %x,%x %x %x", &direction, &zero1, &zero2,
                               &symbology, &elements, &flags, &mask, &bit, &aux, &word);
    if (nb < 5)
        return kReadScanLine;
    // The widths line holds element_count + 1 widths; the slot's element capacity bounds it.
    if (elements < 0 || std::size_t(elements) + 1 > scan.widths.size() ||
        std::size_t(elements) + 1 > slot.decodability->bars.size())
        return kReadScanLine;
    scan.direction = uint16_t(direction);
    scan.symbology = symbology;
    scan.element_count = uint16_t(elements);
    scan.flags = nb >= 6 ? uint32_t(int32_t(flags)) : 0;
    scan.method_mask = nb >= 7 ? mask : 0;
    scan.method_bit = nb >= 8 ? bit : 0;
    scan.chars.aux = nb > 8 ? int32_t(aux) : 0;
    scan.chars.flags = nb > 8 ? (nb > 9 ? word : 0) : 0xFFFFFFFFu;

    for (int k = 0; k <= elements; ++k) {
        long long w = 0;
        if (!in.number(w))
            break;
        scan.widths[std::size_t(k)] = uint16_t(w);
    }
    int count = 0;
    std::vector<int32_t> chars;
    int rc = read_counted(in, count, -1, [&](int k, long long v) {
        chars.resize(std::size_t(k) + 1);
        chars[std::size_t(k)] = int32_t(uint32_t(v));
    });
    if (rc < 0)
        return kReadScanLine;
    if (rc > 0)
        scan.chars.items = std::move(chars);
    std::vector<uint8_t> data;
    rc = read_counted(in, count, 255, [&](int k, long long v) {
        data.resize(std::size_t(k) + 1);
        data[std::size_t(k)] = uint8_t(v);
    });
    if (rc < 0)
        return kReadScanLine;
    if (rc > 0)
        scan.data.bytes = std::move(data);

    for (int c = 0; c < 2; ++c) {
        int read = 0, computed = 0, state = 0;
        if (!in.key_line(line))
            return kReadScanLine;
        const int nc = std::sscanf(line.c_str(), "cdp=%d,%d %d", &read, &computed, &state);
        if (nc < 3) {
            state = c == 0 ? (symbology >= 0 && symbology <= 3 ? 1 : 0) : (symbology == kDataBar ? 1 : 0);
            if (c == 1 && symbology == kDataBar) {
                if (read >= 0 && read <= 9)
                    read += '0';
                if (computed >= 0 && computed <= 9)
                    computed += '0';
            }
        }
        scan.checks[std::size_t(c)] = CheckRecord{int16_t(read), int16_t(computed), state};
    }

    SampleRecord &s = *slot.samples;
    long start = 0, count_samples = 0, total = 0;
    if (!in.key_line(line) || std::sscanf(line.c_str(), "anp=%ld,%ld %ld:", &start, &count_samples, &total) != 3)
        return kReadSamples;
    total = long(int32_t(total));
    if (start < 0 || count_samples < 0 || start + count_samples != total || total > kMaxStoredSamples)
        return kReadSamples;
    // The values follow the colon on the same line and run on over the next lines.
    in.seek(in.line_start() + line.find(':') + 1);
    if (std::size_t(total) > s.samples.size())
        s.samples.resize(std::size_t(total));
    for (long k = 0; k < total; ++k) {
        long long v = 0;
        if (!in.number(v, 16) || v < 0 || v > 0xFFFF)
            return kReadSamples;
        s.samples[std::size_t(k)] = uint16_t(v);
    }
    s.capacity = s.samples.size();
    s.start = start;
    s.count = count_samples;

    ScanGeometry &g = *slot.geometry;
    for (MarginRecord *m : {&g.left, &g.right}) {
        unsigned required = 0, width = 0;
        float measured = 0, tolerance = 0.5f;
        int state = 0;
        if (!in.key_line(line))
            return kReadQuietZones;
        const int nm = std::sscanf(line.c_str(), "mar=%u,%g,%u,%d %g", &required, &measured, &width, &state,
                                   &tolerance);
        if (nm != 5 && nm != 4)
            return kReadQuietZones;
        *m = MarginRecord{uint16_t(required), measured, uint16_t(width), uint32_t(state), tolerance};
    }
    int geometry_count = 0;
    if (!in.key_line(line) || std::sscanf(line.c_str(), "tsp=%d", &geometry_count) != 1 || geometry_count < 0 ||
        std::size_t(geometry_count) > g.chars.size())
        return kReadQuietZones;
    for (int k = 0; k < geometry_count; ++k) {
        unsigned advance = 0, elements_of = 0, pattern = 0, modules = 0;
        unsigned long value = 0;
        int first = 0;
        CharGeometryRecord c;
        if (!in.key_line(line) ||
            std::sscanf(line.c_str(), "cgp=%u,%u,%u,%u %g,%lu,%g,%g,%d %g,%g,%g", &advance, &elements_of, &pattern,
                        &modules, &c.bar_modules, &value, &c.bar_width_sum, &c.space_width_sum, &first, &c.gain,
                        &c.ratio, &c.module_width) != 12)
            return kReadQuietZones;
        c.advance = uint16_t(advance);
        c.elements = uint16_t(elements_of);
        c.pattern = pattern;
        c.modules = uint16_t(modules);
        c.value = uint32_t(value);
        c.first_element = uint16_t(first);
        g.chars[std::size_t(k)] = c;
    }
    g.count = uint16_t(geometry_count);

    DecodabilityList &d = *slot.decodability;
    d.margins.clear();
    d.margin_values.clear();
    int zero = 0;
    unsigned records = 0, last_bar = 0;
    if (!in.key_line(line) || std::sscanf(line.c_str(), "asp=%d,%u,%u", &zero, &records, &last_bar) != 3 ||
        records > d.records.size() || std::size_t(last_bar) + 1 > d.bars.size())
        return kReadDecodability;
    for (unsigned k = 0; k < records; ++k) {
        DecodabilityRecord c;
        WidthClasses &w = c.widths;
        unsigned value = 0;
        int counts[4] = {};
        if (!in.key_line(line))
            return kReadDecodability;
        const int nc = std::sscanf(line.c_str(), "cip=%g,%u %g,%g %g %g %g,%d %g,%d %g,%d %g,%d %g,%g,%g,%g",
                                   &c.decodability, &value, &c.total_width, &c.bar_width_sum, &c.threshold,
                                   &c.second_threshold, &w.narrow_bar, &counts[0], &w.narrow_space, &counts[1],
                                   &w.wide_bar, &counts[2], &w.wide_space, &counts[3], &c.largest_narrow_space,
                                   &c.largest_narrow, &c.smallest_wide_space, &c.smallest_wide);
        if (nc != 18 && nc != 4 && nc != 6)
            return kReadDecodability;
        c.value = int32_t(value);
        w.narrow_bars = uint16_t(counts[0]);
        w.narrow_spaces = uint16_t(counts[1]);
        w.wide_bars = uint16_t(counts[2]);
        w.wide_spaces = uint16_t(counts[3]);
        d.records[k] = c;
    }
    d.count = uint16_t(records);
    d.last_bar = uint16_t(last_bar);
    for (unsigned k = 0; k <= last_bar; ++k) {
        const std::size_t before = in.position();
        int position = 0, margin = 65535;
        unsigned extreme = 0, inner = 0, ern = 0;
        BarRecord b;
        if (!in.key_line(line) || std::sscanf(line.c_str(), "bip=%d,%g,%u,%u,%u %d", &position, &b.width, &extreme,
                                              &inner, &ern, &margin) < 5) {
            // Not a bar line: it belongs to what follows.
            in.seek(before);
            break;
        }
        b.start = position;
        b.extreme = uint16_t(extreme);
        b.inner_extreme = uint16_t(inner);
        b.ern = uint16_t(ern);
        b.margin = margin;
        d.bars[k] = b;
    }
    if (read_result_lines(in, *slot.result, polyscan_flags) != 0)
        return kReadScanResult;
    // Not stored: measured again on the stored bars, as the scan had them.
    if (scan.symbology == kEanUpc)
        ean_margins(again.ctx, d, scan.chars.flags);

    // Files from before the scan flags were stored get the decode check's flags.
    if (nb == 5)
        scan.flags |= scan_decode_flags(again.ctx, slot, again.reader);
    settle_margins(scan, d, scan.flags);
    if (again.recalc > 2) {
        place_symbol_in_samples(slot);
        grade_scan(again.ctx, slot, again.reader);
    } else if (again.recalc == 2) {
        LinearResult &r = *slot.result;
        grade_profile(r.grades, r.iso, again.reader, scan.flags, again.ctx.settings[kFracgrades]);
    }
    return 0;
}

int read_header(Cursor &in, Polyscan &ps)
{
    std::string line;
    std::string header;
    if (!in.line(line) || line.size() >= 80 || line != "!?" || !in.line(header) || header.size() >= 80 ||
        (header != kStoredScanHeader20 && header != kStoredScanHeader21))
        return header.rfind("Brelix", 0) == 0 ? kReadOtherVersion : kReadNotStoredScan;
    if (!in.line(line) || line.size() > 255)
        return kReadVersionText;
    ps.version.fill('\0');
    std::copy(line.begin(), line.end(), ps.version.begin());
    return 0;
}

int read_polyscan_line(Cursor &in, Polyscan &ps, int &scans)
{
    std::string line;
    int capacity = 0;
    short count = 0, limit = 0, nounique = 0, flags = 0, chosen = 0, rows = 0;
    long time = 0;
    if (!in.key_line(line))
        return kReadPolyscanLine;
    const int n = std::sscanf(line.c_str(), "psp=%d,%hd,%hd %ld %hd,%hd %hd %hd", &capacity, &count, &limit, &time,
                              &nounique, &flags, &chosen, &rows);
    if (n == 7)
        rows = nounique;
    else if (n == 4 || n == 6) {
        chosen = 0;
        rows = nounique;
    } else if (n != 8)
        return kReadPolyscanLine;
    if (count <= 0)
        return kReadNoScans;
    // The scans must fit the polyscan, grown to the capacity the file names when needed.
    if (count > ps.capacity && (capacity < count || capacity > 65535 || polyscan_grow(ps, capacity) != 0))
        return kReadPolyscanLine;
    scans = count;
    ps.scan_limit = uint16_t(limit);
    ps.time = int64_t(int32_t(time));
    ps.nounique = n >= 6 ? nounique : ps.nounique;
    ps.flags = n >= 6 ? uint16_t(flags) : ps.flags;
    ps.chosen = chosen;
    ps.pdf417_rows = rows;
    return 0;
}

int read_reader_line(Cursor &in, ReaderInfo &r)
{
    std::string line;
    unsigned tag[4] = {}, aperture = 0, wavelength = 0, samples = 0, v1 = 0, v2 = 0, calmin = 0, calmax = 0, low = 0,
             high = 0;
    long pitch = 0, time1 = -1, time2 = -1;
    int used = 0;
    if (!in.key_line(line))
        return kReadReaderInfo;
    const int n = std::sscanf(line.c_str(), "rip=%u,%u,%u,%u %u,%u,%ld,%u %u,%u %u,%u,%u,%u %ld %ld%n", &tag[0],
                              &tag[1], &tag[2], &tag[3], &aperture, &wavelength, &pitch, &samples, &v1, &v2, &calmin,
                              &calmax, &low, &high, &time1, &time2, &used);
    std::string_view text;
    if (n == 16) {
        text = std::string_view(line).substr(std::size_t(used));
        if (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    } else if (n == 14) {
        time1 = time2 = -1;
    } else {
        return kReadReaderInfo;
    }
    if (text.size() > r.text.size() - 1)
        return kReadReaderInfo;
    r.tag = uint64_t(tag[0] & 0xFFFF) | uint64_t(tag[1] & 0xFFFF) << 16 | uint64_t(tag[2] & 0xFFFF) << 32 |
            uint64_t(tag[3] & 0xFFFF) << 48;
    r.base_aperture = uint16_t(aperture);
    r.wavelength = uint16_t(wavelength);
    r.pitch_nm = int32_t(pitch);
    r.sample_count = uint16_t(samples);
    r.reader_value1 = int32_t(v1);
    r.reader_value2 = int32_t(v2);
    r.calmin = uint16_t(calmin);
    r.calmax = uint16_t(calmax);
    r.ref_low = uint16_t(low);
    r.ref_high = uint16_t(high);
    r.time1 = int32_t(time1);
    r.time2 = int32_t(time2);
    r.text.fill('\0');
    std::copy(text.begin(), text.end(), r.text.begin());
    return 0;
}

int read_extra(Cursor &in, std::span<uint8_t> extra, std::size_t &extra_count)
{
    extra_count = 0;
    std::string line;
    long count = 0;
    for (;;) {
        if (!in.line(line))
            return 0;
        if (std::sscanf(line.c_str(), "extra=%ld", &count) == 1)
            break;
    }
    if (count < 0)
        return kReadExtraFillsBuffer;
    if (count == 0) {
        // Nothing to read, so even a caller without room gets no error.
        if (!extra.empty())
            extra[0] = 0;
        return 0;
    }
    const std::string_view bytes = in.rest();
    const std::size_t n = std::min({std::size_t(count), bytes.size(), extra.size()});
    std::copy_n(bytes.begin(), n, extra.begin());
    extra_count = n;
    if (n < extra.size()) {
        extra[n] = 0;
        return 0;
    }
    return kReadExtraFillsBuffer;
}

} // namespace

int read_stored_scan_text(std::span<const char> text, Polyscan &ps, std::span<uint8_t> extra,
                          std::size_t &extra_count, const Context &ctx, std::optional<int> recalc_override)
{
    const int recalc = recalc_override.value_or(ctx.settings[kRecalc]);
    extra_count = 0;
    const CLocaleScope c_locale;
    Cursor in(text);
    if (const int rc = read_header(in, ps))
        return rc;
    int scans = 0;
    if (const int rc = read_polyscan_line(in, ps, scans))
        return rc;
    if (const int rc = read_reader_line(in, ps.reader))
        return rc;
    if (read_result_lines(in, ps.combined(), ps.flags) != 0)
        return kReadCombinedResult;
    for (int i = 0; i < scans; ++i) {
        if (const int rc = read_scan(in, ps.slots[std::size_t(i)], i, ps.flags, Recompute{ctx, ps.reader, recalc}))
            return rc;
        ps.scan_count = uint16_t(i + 1);
    }
    if (recalc > 0)
        combine_scans(ps, ctx.settings, true, ctx.table());
    return read_extra(in, extra, extra_count);
}

int read_stored_scan(const char *path, Polyscan &ps, std::span<uint8_t> extra, std::size_t &extra_count,
                     const Context &ctx, std::optional<int> recalc)
{
    extra_count = 0;
    if (!path)
        return kReadCannotOpen;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return kReadCannotOpen;
    const std::vector<char> text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return read_stored_scan_text(text, ps, extra, extra_count, ctx, recalc);
}

} // namespace hbx::linear

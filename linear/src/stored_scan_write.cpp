// The stored-scan writer. The file is written under a temporary name beside its target and renamed
// over it once closed, so a failed write never costs the good file already there.
#include "stored_scan.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <hbx/c_locale.hpp>

namespace hbx::linear {

namespace {

// "%ld" fields hold 32-bit numbers on every platform.
long as_i32(int64_t v) { return long(int32_t(uint32_t(uint64_t(v)))); }

// Writes the block of cop, tip, aip and app lines. write_body uses it for the combined result and
// write_scan for each scan's own, so a change here alters both places. The fields carry no names,
// so their order and the mix of commas and spaces are the format.
void write_result_lines(std::FILE *f, const LinearResult &r)
{
    // The pitch gets nine significant digits, enough to restore a 32-bit float exactly. The plain
    // %g fields below keep six, so 0.123456789 would come out as 0.123457.
    std::fprintf(f, "cop=%.9g %u\n", double(r.pitch), unsigned(r.aperture));
    const SizeRecord &s = r.size;
    std::fprintf(f, "tip=%g,%g,%g %g %g,%g %g\n", double(s.print_gain), double(s.ratio), double(s.module_width),
                 double(s.print_contrast), double(s.gain_tolerance), double(s.x_dimension),
                 double(s.reflectance_figure));
    const IsoValues &v = r.iso;
    std::fprintf(f, "aip=%u,%u,%u,%u,%u %g,%g,%g %g,%g %g,%g %g\n", unsigned(v.rmin), unsigned(v.rmax),
                 unsigned(v.symbol_contrast), unsigned(v.edge_contrast), unsigned(v.threshold),
                 double(v.modulation), double(v.defects), double(v.decodability), double(v.symbology_measures[0]),
                 double(v.symbology_measures[1]), double(v.symbology_measures[2]), double(v.symbology_measures[3]),
                 double(v.reflectance_margin));
    const auto &g = r.grades.grade;
    std::fprintf(f, "app=%g,%g,%g,%g,%g,%g,%g %g\n", double(g[0]), double(g[1]), double(g[2]), double(g[3]),
                 double(g[4]), double(g[5]), double(g[6]), double(g[7]));
}

// Writes one scan as a section headed by its zero-based index, so the first is [sip0]. The slot
// must hold its scan, samples, geometry, decodability and result, since each pointer is
// dereferenced here.
void write_scan(std::FILE *f, const ScanSlot &slot, int index)
{
    const ScanRecord &scan = *slot.scan;
    std::fprintf(f, "[sip%d]\n", index);
    const int n = scan.element_count;
    // The second and third fields are fixed zeros that hold their positions. as_i32 makes the flag
    // word signed: 0x80000000 is printed as -2147483648.
    std::fprintf(f, "bcp=%d,%d,%d %d,%d %ld %x,%x %x %x\n", int(scan.direction), 0, 0, int(scan.symbology), n,
                 as_i32(scan.flags), scan.method_mask, scan.method_bit, unsigned(scan.chars.aux), scan.chars.flags);
    // The bound is inclusive, so n elements give n + 1 numbers: an element count of 3 writes four.
    // Entries past the end of the vector are written as 0, which keeps the length tied to the
    // count.
    for (int k = 0; k <= n; ++k)
        std::fprintf(f, "%d ", k < int(scan.widths.size()) ? int(scan.widths[std::size_t(k)]) : 0);
    std::fputc('\n', f);
    std::fprintf(f, "%d:", scan.chars.count());
    // Values are printed unsigned, so a character word with its top bit set stays positive: -1
    // becomes 4294967295.
    for (const int32_t c : scan.chars.items)
        std::fprintf(f, "%u ", uint32_t(c));
    std::fputc('\n', f);
    std::fprintf(f, "%d:", scan.data.length());
    for (const uint8_t b : scan.data.bytes)
        std::fprintf(f, "%u ", unsigned(b));
    std::fputc('\n', f);
    for (const CheckRecord &c : scan.checks)
        std::fprintf(f, "cdp=%d,%d %d\n", int(c.read), int(c.computed), int(c.mode));

    const SampleRecord &s = *slot.samples;
    // The dump runs from sample 0 to the end of the window, not just over the window. With start
    // 100 and count 50 it writes 150 values, and those the vector lacks become 0000.
    const int64_t total = s.start + s.count;
    std::fprintf(f, "anp=%d,%d %ld:", int(s.start), int(s.count), as_i32(total));
    for (int64_t k = 0; k < total; ++k) {
        const uint16_t v = k < int64_t(s.samples.size()) ? s.samples[std::size_t(k)] : 0;
        std::fprintf(f, "%04x ", unsigned(v));
        // The first row breaks after 12 values and later ones after 16 more, at k = 11, 27, 43 and
        // so on.
        if ((k + 1) % 16 == 12)
            std::fputc('\n', f);
    }
    std::fputc('\n', f);

    const ScanGeometry &g = *slot.geometry;
    for (const MarginRecord *m : {&g.left, &g.right})
        std::fprintf(f, "mar=%u,%g,%u,%d %g\n", unsigned(m->required), double(m->measured), unsigned(m->width),
                     int(m->state), double(m->tolerance));
    std::fprintf(f, "tsp=%d\n", int(g.count));
    // Both limits are needed: the count may not run past the stored records.
    for (int k = 0; k < g.count && k < int(g.chars.size()); ++k) {
        const CharGeometryRecord &c = g.chars[std::size_t(k)];
        std::fprintf(f, "cgp=%u,%u,%u,%u %g,%lu,%g,%g,%d %g,%g,%g\n", unsigned(c.advance), unsigned(c.elements),
                     c.pattern, unsigned(c.modules), double(c.bar_modules), static_cast<unsigned long>(c.value),
                     double(c.bar_width_sum), double(c.space_width_sum), int(c.first_element), double(c.gain),
                     double(c.ratio), double(c.module_width));
    }

    const DecodabilityList &d = *slot.decodability;
    std::fprintf(f, "asp=%d,%u,%u\n", 0, unsigned(d.count), unsigned(d.last_bar));
    for (int k = 0; k < d.count && k < int(d.records.size()); ++k) {
        const DecodabilityRecord &c = d.records[std::size_t(k)];
        const WidthClasses &w = c.widths;
        std::fprintf(f, "cip=%g,%u %g,%g %g %g %g,%d %g,%d %g,%d %g,%d %g,%g,%g,%g\n", double(c.decodability),
                     uint32_t(c.value), double(c.total_width), double(c.bar_width_sum), double(c.threshold),
                     double(c.second_threshold), double(w.narrow_bar), int(w.narrow_bars), double(w.narrow_space),
                     int(w.narrow_spaces), double(w.wide_bar), int(w.wide_bars), double(w.wide_space),
                     int(w.wide_spaces), double(c.largest_narrow_space), double(c.largest_narrow),
                     double(c.smallest_wide_space), double(c.smallest_wide));
    }
    // last_bar is the index of the final bar, not a count, so a value of 3 writes bars 0 to 3.
    for (int k = 0; k <= d.last_bar && k < int(d.bars.size()); ++k) {
        const BarRecord &b = d.bars[std::size_t(k)];
        std::fprintf(f, "bip=%d,%g,%u,%u,%u %d\n", int(as_i32(b.start)), double(b.width), unsigned(b.extreme),
                     unsigned(b.inner_extreme), unsigned(b.ern), int(b.margin));
    }
    write_result_lines(f, *slot.result);
}

// Writes everything between the header and the extra bytes: version, psp and rip lines, the
// combined result, then the scans in slot order. Print failures are not reported from here; they
// stay in the stream's error flag, which write_stored_scan tests afterwards.
void write_body(std::FILE *f, const Polyscan &ps, std::size_t extra_count)
{
    std::fprintf(f, "%.255s\n", ps.version.data());
    std::fprintf(f, "psp=%d,%d,%d %ld %hd,%hd %hd %hd\n", int(ps.capacity), int(ps.scan_count), int(ps.scan_limit),
                 as_i32(ps.time), short(ps.nounique), short(ps.flags), short(ps.chosen), short(ps.pdf417_rows));
    const ReaderInfo &r = ps.reader;
    // The 64-bit tag is split into four 16-bit numbers, lowest first, so 0x0004000300020001 is
    // written as 1,2,3,4.
    std::fprintf(f, "rip=%u,%u,%u,%u %u,%u,%ld,%u %u,%u %u,%u,%u,%u %ld %ld %.257s\n", unsigned(r.tag & 0xFFFF),
                 unsigned((r.tag >> 16) & 0xFFFF), unsigned((r.tag >> 32) & 0xFFFF), unsigned((r.tag >> 48) & 0xFFFF),
                 unsigned(r.base_aperture), unsigned(r.wavelength), as_i32(r.pitch_nm), unsigned(r.sample_count),
                 uint32_t(r.reader_value1), uint32_t(r.reader_value2), unsigned(r.calmin), unsigned(r.calmax),
                 unsigned(r.ref_low), unsigned(r.ref_high), as_i32(r.time1), as_i32(r.time2), r.text.data());
    write_result_lines(f, ps.combined());
    for (int i = 0; i < ps.scan_count && i < int(ps.slots.size()); ++i)
        write_scan(f, ps.slots[std::size_t(i)], i);
    // This must stay the last text line, because the raw extra bytes follow its newline directly
    // and only this number tells how many there are.
    std::fprintf(f, "extra=%lu\n", static_cast<unsigned long>(extra_count));
}

// A new file beside `target`, created with the permissions a plain create would give it.
std::FILE *create_temporary(const std::string &target, std::string &name)
{
    // Each attempt has its own name, such as scan.txt.4711.0.tmp and then scan.txt.4711.1.tmp for
    // process 4711. `name` is left holding the one that was opened, which the caller needs to
    // rename or remove it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
        // O_EXCL makes the open fail if the name exists, so a file left by another writer is never
        // overwritten.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            std::FILE *f = ::fdopen(fd, "wb");
            if (!f) {
                ::close(fd);
                ::unlink(name.c_str());
            }
            return f;
        }
        // Only a taken name is worth another try; an error such as a missing directory would recur
        // each time.
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

} // namespace

// Returns 0 or a kStored code. Both argument checks come before any file is created, and from then
// on each failing path removes the temporary file and leaves the target untouched.
int write_stored_scan(const char *path, const Polyscan &ps, std::span<const uint8_t> extra)
{
    if (ps.scan_count == 0)
        return kStoredNoScans;
    if (!path || !*path)
        return kStoredCannotCreate;
    std::string temporary;
    std::FILE *f = create_temporary(path, temporary);
    if (!f)
        return kStoredCannotCreate;
    // For use only while the stream is open, since it closes the stream before removing the file.
    const auto fail = [&](int code) {
        std::fclose(f);
        ::unlink(temporary.c_str());
        return code;
    };

    // Commas separate fields, so a locale that prints 0.5 as 0,5 would split one number in two.
    const CLocaleScope c_locale;
    const char *header = (ps.flags & kPolyscanFracGrades1) ? kStoredScanHeader21 : kStoredScanHeader20;
    // fprintf returns the characters written, so the header text must be exactly 31 characters
    // plus its newline. A header of another length would be reported as not written.
    if (std::fprintf(f, "!?\n") != 3 || std::fprintf(f, "%s\n", header) != 32)
        return fail(kStoredHeaderNotWritten);
    write_body(f, ps, extra.size());
    // The error flag is sticky, so one test covers all the prints in write_body.
    if (std::ferror(f))
        return fail(kStoredWriteError);
    if (!extra.empty()) {
        const std::size_t written = std::fwrite(extra.data(), 1, extra.size(), f);
        if (std::ferror(f))
            return fail(kStoredExtraNotWritten);
        if (written < extra.size())
            return fail(kStoredExtraShort);
    }
    // The data must be on disk before the name points at it.
    if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0) {
        // Text may sit in the stream buffer until this flush, so a full disk can show up here
        // first.
        return fail(kStoredWriteError);
    }
    // fclose ends the stream even when it fails, so fail() would close it a second time; the file
    // is removed directly instead.
    if (std::fclose(f) != 0) {
        ::unlink(temporary.c_str());
        return kStoredCloseFailed;
    }
    if (std::rename(temporary.c_str(), path) != 0) {
        ::unlink(temporary.c_str());
        return kStoredCannotCreate;
    }
    return 0;
}

} // namespace hbx::linear

#include "qr_report.h"

#include <sys/time.h>

#include <cmath>
#include <string_view>

#include "data_segments.h"
#include "qr_decode.h"
#include "qr_finder.h"
#include "qr_grading.h"
#include "qr_tables.h"
#include "version_info.h"

namespace hbx::qr {

namespace {

// Wall-clock milliseconds, as seconds x 1000 + microseconds / 1000.
unsigned long wall_ms()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<unsigned long>(tv.tv_sec) * 1000ul + static_cast<unsigned long>(tv.tv_usec) / 1000ul;
}

const char *yes_no(bool b) { return b ? "yes" : "no"; }

// Printable ASCII as itself, every other byte as <0xNN>.
void print_bytes(std::FILE *out, std::string_view bytes)
{
    for (unsigned char c : bytes) {
        if (c >= 32 && c <= 126)
            std::fputc(c, out);
        else
            std::fprintf(out, "<0x%.2x>", c);
    }
}

// Draws the pixel centre of the grid module at (column, row) read as data reading does.
void mark_module(const Handle &h, const Symbol &s, double column, double row)
{
    if (h.visual_cbs == nullptr || h.visual_cbs->point == nullptr)
        return;
    const int n = s.dims.grid_size, c = int(column), r = int(row);
    if (c < 0 || r < 0 || c >= n || r >= n || s.grid.size() != size_t(n) * size_t(n))
        return;
    const hbxqr_module &m = s.mirrored ? s.grid[size_t(r) + size_t(c) * size_t(n)]
                                       : s.grid[size_t(c) + size_t(r) * size_t(n)];
    if (std::isfinite(m.x) && std::isfinite(m.y))
        h.visual_cbs->point(round_coord(m.x), round_coord(m.y), 1, 0xFFFF);
}

void mark_format_errors(const Handle &h, const Symbol &s, const FormatInfo &f)
{
    if (!f.valid)
        return;
    for (int32_t bit : f.wrong_bits)
        if (bit >= 0 && size_t(bit) < f.modules.size())
            mark_module(h, s, f.modules[size_t(bit)].column, f.modules[size_t(bit)].row);
}

void print_format(std::FILE *out, const char *which, const FormatInfo &f)
{
    if (f.valid)
        std::fprintf(out, "  format info %s: stream=%.4x, ecc_level=%s, mask_ref=%d, error_bits=%zd\n", which,
                     unsigned(f.raw), level_name(f.ec_level), int(f.mask), std::ptrdiff_t(f.wrong_bits.size()));
}

void print_codewords(std::FILE *out, const Handle &h, const Symbol &s)
{
    std::fputs("raw message:\n\t", out);
    for (const hbxqr_codeword &cw : s.codewords) {
        std::fprintf(out, "%.2x", unsigned(cw.value));
        if (cw.corrected)
            std::fprintf(out, "->%.2x", unsigned(cw.corrected_value));
        std::fputc(' ', out);
    }
    std::fputc('\n', out);
    const auto value = [&](int32_t i) {
        return i >= 0 && size_t(i) < s.codewords.size() ? unsigned(s.codewords[size_t(i)].value) : 0u;
    };
    for (const Block &b : s.blocks) {
        std::fprintf(out, "block (%d, %d, %d)\n", b.n, b.k, b.t);
        std::fputs("\tdata: ", out);
        for (int32_t i : b.data)
            std::fprintf(out, "%.2x ", value(i));
        std::fputs("\n\tecc: ", out);
        for (int32_t i : b.ec)
            std::fprintf(out, "%.2x ", value(i));
        std::fputc('\n', out);
        if (b.failed) {
            std::fputs("\terror correction failed!\n", out);
        } else if (!b.error_positions.empty()) {
            std::fprintf(out, "\tnumber of errors: %zd\n", std::ptrdiff_t(b.error_positions.size()));
            std::fputs("\terror positions: ", out);
            for (int32_t p : b.error_positions)
                std::fprintf(out, "%d ", p);
            std::fputs("\n\terror corrections: ", out);
            for (uint8_t v : b.corrections)
                std::fprintf(out, "%.2x ", unsigned(v));
            std::fputc('\n', out);
        }
    }
    // Marks: every module of a failed block, the changed bits of a corrected codeword.
    for (const Block &b : s.blocks) {
        if (!b.failed)
            continue;
        for (const auto *list : {&b.data, &b.ec})
            for (int32_t i : *list)
                if (i >= 0 && size_t(i) < s.codewords.size())
                    for (const hbxqr_module_pos &p : s.codewords[size_t(i)].bit)
                        mark_module(h, s, p.column, p.row);
    }
    for (const hbxqr_codeword &cw : s.codewords) {
        if (!cw.corrected)
            continue;
        for (int k = 0; k < 8; ++k)
            if (((cw.value ^ cw.corrected_value) >> k) & 1)
                mark_module(h, s, cw.bit[k].column, cw.bit[k].row);
    }
}

void print_data(std::FILE *out, const Symbol &s)
{
    std::fputs("data bit stream:\n\t", out);
    for (size_t i = 0; i < s.bit_stream.size(); ++i) {
        std::fputc(s.bit_stream[i] ? '1' : '0', out);
        if (i % 8 == 7)
            std::fputc(' ', out);
    }
    std::fputc('\n', out);
    for (const DataSegment &seg : s.segments) {
        std::fputs("data section:\n", out);
        std::fprintf(out, "\tmode: %s\n", mode_name(seg.mode));
        if (!seg.bytes.empty()) {
            std::fputs("\tdata: ", out);
            print_bytes(out, seg.bytes);
            std::fputc('\n', out);
        }
    }
    if (!s.message.empty()) {
        std::fputs("transmit data:\n\t", out);
        print_bytes(out, s.message);
        std::fputc('\n', out);
    }
}

double slot_value(const Symbol &s, int i) { return s.verification.slot[i].value; }

// "label" then "n/a" for a negative value, else the grade with its letter (and a measured value).
void print_grade(std::FILE *out, const char *label, const Symbol &s, int grade_slot, int value_slot = -1,
                 double scale = 100)
{
    std::fputs(label, out);
    const double g = slot_value(s, grade_slot);
    if (g < 0) {
        std::fputs("n/a\n", out);
        return;
    }
    if (value_slot < 0)
        std::fprintf(out, "%.1f (%c)\n", g, grade_letter(g));
    else
        std::fprintf(out, "%.1f (%c) (%.1f%%)\n", g, grade_letter(g), slot_value(s, value_slot) * scale);
}

void print_verification(std::FILE *out, const Symbol &s)
{
    std::fputs("verification:\n", out);
    print_grade(out, "\tsymbol contrast:         ", s, SlotScGrade, SlotSc, 1);
    print_grade(out, "\tmodulation:              ", s, SlotModGrade);
    std::fputs("\tcontrast uniformity:     ", out);
    if (slot_value(s, SlotContrastUniformity) < 0)
        std::fputs("n/a\n", out);
    else
        std::fprintf(out, "%.1f%%\n", slot_value(s, SlotContrastUniformity) * 100);
    print_grade(out, "\treflectance margin:      ", s, SlotRmGrade);
    print_grade(out, "\taxial nonuniformity:     ", s, SlotAnGrade, SlotAn);
    print_grade(out, "\tgrid nonuniformity:      ", s, SlotGnGrade, SlotGn);
    print_grade(out, "\tunused_error_correction: ", s, SlotUecGrade, SlotUec);
    print_grade(out, "\tfixed pattern damage:    ", s, SlotFpdGrade);
    if (slot_value(s, SlotFpdGrade) >= 0) {
        std::fprintf(out, "\t\ta1:   %.1f\n", slot_value(s, SlotA1));
        std::fprintf(out, "\t\ta2:   %.1f\n", slot_value(s, SlotA2));
        std::fprintf(out, "\t\ta3:   %.1f\n", slot_value(s, SlotA3));
        std::fprintf(out, "\t\tb1:   %.1f\n", slot_value(s, SlotB1));
        std::fprintf(out, "\t\tb2:   %.1f\n", slot_value(s, SlotB2));
        std::fprintf(out, "\t\tc:    %.1f\n", slot_value(s, SlotC));
    }
    print_grade(out, "\tformat information:      ", s, SlotFormatGrade);
    if (slot_value(s, SlotFormatGrade) >= 0) {
        std::fprintf(out, "\t\tul:   %.1f\n", slot_value(s, SlotFormatUl));
        std::fprintf(out, "\t\turlb: %.1f\n", slot_value(s, SlotFormatUrlb));
    }
    print_grade(out, "\tversion information:     ", s, SlotVersionGrade);
    if (slot_value(s, SlotVersionGrade) >= 0) {
        std::fprintf(out, "\t\tur:   %.1f\n", slot_value(s, SlotVersionUr));
        std::fprintf(out, "\t\tdl:   %.1f\n", slot_value(s, SlotVersionDl));
    }
    print_grade(out, "\tdecode:                  ", s, SlotDecodeGrade);
    print_grade(out, "\toverall:                 ", s, SlotOverall);
}

} // namespace

const char *status_name(int status)
{
    static constexpr const char *kNames[] = {
        "success",         "global threshold error", "version information error", "timing pattern error",
        "alignment pattern error", "module error",   "format information error",   "codeword error",
        "ecc error",       "data error",
    };
    return status >= 0 && status < int(std::size(kNames)) ? kNames[status] : "unknown error";
}

void report_symbol(std::FILE *out, const Handle &h, const Symbol &s, std::ptrdiff_t index)
{
    const int status = s.status;
    const Geometry &g = s.geo;
    std::fprintf(out, "qr code %td:\n", index);
    std::fprintf(out, "  ul: (%.2f, %.2f)\n  ur: (%.2f, %.2f)\n  dl: (%.2f, %.2f)\n", g.ul.x, g.ul.y, g.ur.x, g.ur.y,
                 g.dl.x, g.dl.y);
    std::fprintf(out, "  ul_x, ur_x, dl_y: %.2f, %.2f, %.2f\n", g.mod_ul_ur, g.mod_ur_ul, g.mod_dl_ul);
    const auto valid = [](const QuietZone &q) { return q.valid ? "valid" : "invalid"; };
    std::fprintf(out, "  qz: ul %s\n", valid(s.qz_ul));
    std::fprintf(out, "      ur %s\n", valid(s.qz_ur));
    std::fprintf(out, "      dl %s\n", valid(s.qz_dl));
    std::fprintf(out, "  nominal xdim: %.2f\n", g.module_x);
    if (s.dims.x_dim > 0) {
        std::fprintf(out, "  x dim:  %.2f\n", s.dims.x_dim);
        std::fprintf(out, "  x gain: %.2f (%.2f)\n", s.dims.x_gain, s.dims.x_gain * 100 / s.dims.x_dim);
    }
    if (s.dims.y_dim > 0) {
        std::fprintf(out, "  y dim:  %.2f\n", s.dims.y_dim);
        std::fprintf(out, "  y gain: %.2f (%.2f)\n", s.dims.y_gain, s.dims.y_gain * 100 / s.dims.y_dim);
    }
    std::fprintf(out, "  global threshold: %d\n", int(s.global_threshold));
    std::fprintf(out, "  global threshold is accurate: %d\n", s.threshold_accurate);
    const bool format_read = status == HBXQR_SUCCESS || status > HBXQR_MODULE_ERROR;
    if (status != HBXQR_GLOBAL_THRESHOLD_ERROR && status != HBXQR_VERSION_INFORMATION_ERROR) {
        std::fprintf(out, "  provisional version: %d\n", s.provisional_version);
        if (s.provisional_version > 6) {
            for (auto [name, b] : {std::pair{"ur", &s.version_info_ur}, std::pair{"dl", &s.version_info_dl}})
                if (b->version > 0)
                    std::fprintf(out, "  ver info %s: %d, %.5x, %zd\n", name, b->version, unsigned(b->code),
                                 std::ptrdiff_t(b->error_bits.size()));
        }
        std::fprintf(out, "  final version: %d\n", s.version);
        if (format_read) {
            print_format(out, "urlb", s.format_urlb);
            print_format(out, "ul", s.format_ul);
        }
    }
    std::fprintf(out, "  mirror: %s\n", yes_no(s.mirrored != 0));
    std::fprintf(out, "  inverted: %s\n", yes_no(s.inverted != 0));
    std::fprintf(out, "  error status: %s (%d)\n", status_name(status), status);

    mark_finders(h, s);
    mark_version_errors(h, s);
    if (format_read) {
        mark_format_errors(h, s, s.format_urlb);
        mark_format_errors(h, s, s.format_ul);
    }
    if (status == HBXQR_SUCCESS || status == HBXQR_ECC_ERROR || status == HBXQR_DATA_ERROR)
        print_codewords(out, h, s);
    if (status == HBXQR_SUCCESS || status == HBXQR_DATA_ERROR)
        print_data(out, s);
    print_verification(out, s);
}

int decode_all(Handle &h, const uint16_t *pixels, const hbxr_info &info, std::FILE *out)
{
    std::fputs("qr decode =================================================\n", out);
    const unsigned long start = wall_ms();
    set_image(h, pixels, info);
    // The diagnostic run searches both polarities to the end, whatever the continue callback says.
    const hbx_continue_cb cb = h.continue_cb;
    h.continue_cb = nullptr;
    find_symbols(h);
    h.search_image = WorkImage::Inverted;
    find_symbols(h);
    h.continue_cb = cb;
    for (size_t i = 0; i < h.symbols.size(); ++i) {
        Symbol &s = h.symbols[i];
        h.search_image = h.sample_image = s.inverted ? WorkImage::Inverted : WorkImage::Pixels;
        decode_symbol(h, s);
        grade(h, s);
        report_symbol(out, h, s, std::ptrdiff_t(i));
    }
    std::fprintf(out, "time elapsed: %lums\n", wall_ms() - start);
    std::fflush(out);
    return int(h.symbols.size());
}

} // namespace hbx::qr

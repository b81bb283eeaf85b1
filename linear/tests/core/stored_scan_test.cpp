// Stored scans: a verified polyscan written to a file and read back value by value, the sample
// lines of the format, numbers with "." in any locale, and the reader's answers to foreign,
// older, truncated and oversized files.
#include <gtest/gtest.h>

#include <zint.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "context.h"
#include "params.h"
#include "regrade.h"
#include "scan_flags.h"
#include "scanline.h"
#include "stored_scan.h"

using namespace hbx::linear;
namespace ht = hbx::test;
namespace fs = std::filesystem;

namespace {

// X dimension in micrometres. Divided by the samples per module it gives the pitch handed to
// decode_scanline: at 6 samples per module, 330 / 6 = 55.
constexpr double kX = 330;

// A symbol read along `lines` lines and verified with its reference profiles, as the decode
// manager does it.
struct Verified {
    // Also handed to the reader by the tests, so reading uses the context that graded the symbol;
    // RecalcGradesTheScansAgain changes a setting in it between reads.
    Context ctx;
    std::unique_ptr<Polyscan> ps = polyscan_for_caller(10);

    // Fills the polyscan in the order the library needs: initialise the context, decode a line,
    // load that line's profile, and regrade once after the loop. The checks inside are EXPECT
    // because gtest's ASSERT returns from the function and cannot be used in a constructor.
    explicit Verified(int lines = 3, int symbology = BARCODE_EANX, const char *data = "400638133393")
    {
        linear_init_ex(ctx, nullptr, {});
        const ht::ElementRow row = ht::element_row(ht::make_symbol(symbology, data), 0);
        ht::ScanLineOptions o;
        const double pitch = kX / o.samples_per_module;
        for (int i = 0; i < lines; ++i) {
            // Moves the sampling grid by a fifth of a step per line, so the scans of one symbol do
            // not hold identical samples.
            o.phase = 0.2 * i;
            // The options object is reused, so the blur set for the previous line's profile has to
            // be cleared before the next sharp line is sampled for decoding.
            o.blur_sigma = 0;
            const ht::ScanLine line = ht::sample_row(row, o);
            hbx_scanline_result out{};
            EXPECT_EQ(decode_scanline(ctx, *ps, out, line.samples, pitch, 5, -1, -1), 0);
            // Blur for the profile: 150, the aperture figure also given to regrade_polyscan,
            // turned into samples by the pitch, with a quarter of that as sigma. At a pitch of 55
            // this is 150 / 55 / 4, about 0.68 samples.
            o.blur_sigma = 150 / pitch / 4;
            const ht::ScanLine graded = ht::sample_row(row, o);
            // Needs the decode above: the symbol's start and length come from `out`, and `i` names
            // the slot that decode filled. The blurred row shares the phase of the decoded one, so
            // these positions fit it too.
            load_reference_profile(*ps, graded.samples, i, out.symbol_start, out.symbol_start + out.symbol_length,
                                   660);
        }
        // Runs after the loop because it grades the scans from the profiles loaded there. The last
        // argument is a constant, so the result does not depend on when the test runs.
        regrade_polyscan(ctx, *ps, 150, 1765432100);
    }
};

class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string and not
        // a literal. The path is copied into path_ before the string goes out of scope.
        std::string t = (fs::temp_directory_path() / "hbx_stored_scan_XXXXXX").string();
        path_ = ::mkdtemp(t.data());
    }
    // Removes the folder with its contents, also when an ASSERT leaves the test early.
    ~TempDir() { fs::remove_all(path_); }
    fs::path operator/(const char *name) const { return path_ / name; }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

std::string file_text(const fs::path &p)
{
    // Binary mode keeps the bytes as written, which the comparisons of whole files rely on. A file
    // that cannot be opened gives an empty string.
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A float as the file prints it.
std::string g(double v)
{
    char buf[32];
    // "%g" keeps six significant digits, so 0.123456789 becomes "0.123457". A float read back can
    // differ from the original beyond that, which is why the comparisons below compare these texts
    // and not the floats themselves.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Writes the seeds of the reader's fuzz target when HBX_STORED_SCAN_SEEDS names a folder.
void keep_seed(const std::string &text, const char *name)
{
    // Without the variable nothing is written, so a normal test run leaves no seeds behind.
    if (const char *dir = std::getenv("HBX_STORED_SCAN_SEEDS")) {
        std::string file = name;
        // The names of the reader cases contain spaces; as file names they get underscores.
        std::replace(file.begin(), file.end(), ' ', '_');
        std::ofstream(fs::path(dir) / file, std::ios::binary) << text;
    }
}

// Wraps the text in a span and reads it without a file. The default of 0 for `recalc` keeps the
// stored values as read; passing nullopt leaves the choice to the context's kRecalc setting.
int read_text(const std::string &text, Polyscan &ps, std::vector<uint8_t> &extra, std::size_t &count,
              const Context &ctx, std::optional<int> recalc = 0)
{
    return read_stored_scan_text(std::span<const char>(text.data(), text.size()), ps, extra, count, ctx, recalc);
}

std::string replace_line(std::string text, const std::string &prefix, const std::string &line)
{
    // Finds the first line that starts with the prefix. The search includes the preceding newline
    // so that the same letters inside a line do not match, and the + 1 steps over it; the plain
    // search serves a prefix at the very start of the text. For a key that occurs in several
    // sections, the earliest one is edited.
    const std::size_t at = text.rfind("\n" + prefix, text.size()) == std::string::npos ? text.find(prefix)
                                                                                       : text.find("\n" + prefix) + 1;
    const std::size_t end = text.find('\n', at);
    // Stops before the newline, so the line count stays the same. A prefix that is not in the text
    // makes replace throw std::out_of_range, so a misspelt key cannot pass unnoticed.
    return text.replace(at, end - at, line);
}

// Integers and grades have to match exactly, while most floats are compared as the six digits the
// file holds. It serves both the combined result and the single scans, with `where` telling them
// apart in a failure message.
void expect_same_result(const LinearResult &a, const LinearResult &b, const std::string &where)
{
    SCOPED_TRACE(where);
    EXPECT_FLOAT_EQ(a.pitch, b.pitch);
    EXPECT_EQ(a.aperture, b.aperture);
    EXPECT_EQ(g(a.size.print_gain), g(b.size.print_gain));
    EXPECT_EQ(g(a.size.ratio), g(b.size.ratio));
    EXPECT_EQ(g(a.size.module_width), g(b.size.module_width));
    EXPECT_EQ(g(a.size.gain_tolerance), g(b.size.gain_tolerance));
    EXPECT_EQ(g(a.size.x_dimension), g(b.size.x_dimension));
    EXPECT_EQ(a.iso.rmin, b.iso.rmin);
    EXPECT_EQ(a.iso.rmax, b.iso.rmax);
    EXPECT_EQ(a.iso.symbol_contrast, b.iso.symbol_contrast);
    EXPECT_EQ(a.iso.edge_contrast, b.iso.edge_contrast);
    EXPECT_EQ(a.iso.threshold, b.iso.threshold);
    EXPECT_EQ(g(a.iso.modulation), g(b.iso.modulation));
    EXPECT_EQ(g(a.iso.defects), g(b.iso.defects));
    EXPECT_EQ(g(a.iso.decodability), g(b.iso.decodability));
    EXPECT_EQ(g(a.iso.reflectance_margin), g(b.iso.reflectance_margin));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(g(a.iso.symbology_measures[i]), g(b.iso.symbology_measures[i]));
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(a.grades.grade[i], b.grades.grade[i]) << "grade " << i;
}

void expect_same_scan(const ScanSlot &a, const ScanSlot &b, int i)
{
    SCOPED_TRACE("scan " + std::to_string(i));
    const ScanRecord &x = *a.scan, &y = *b.scan;
    EXPECT_EQ(x.direction, y.direction);
    EXPECT_EQ(x.symbology, y.symbology);
    EXPECT_EQ(x.element_count, y.element_count);
    // Compares one width more than element_count, so the entry after the last counted element has
    // to survive as well.
    EXPECT_TRUE(std::equal(x.widths.begin(), x.widths.begin() + x.element_count + 1, y.widths.begin()));
    EXPECT_EQ(x.chars.items, y.chars.items);
    EXPECT_EQ(x.chars.aux, y.chars.aux);
    EXPECT_EQ(x.chars.flags, y.chars.flags);
    EXPECT_EQ(x.data.bytes, y.data.bytes);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(x.checks[c].read, y.checks[c].read);
        EXPECT_EQ(x.checks[c].computed, y.checks[c].computed);
        EXPECT_EQ(x.checks[c].mode, y.checks[c].mode);
    }
    EXPECT_EQ(x.flags, y.flags);
    EXPECT_EQ(x.method_mask, y.method_mask);
    EXPECT_EQ(x.method_bit, y.method_bit);

    const SampleRecord &s = *a.samples, &t = *b.samples;
    EXPECT_EQ(s.start, t.start);
    // A fatal check, because the comparison below uses a's count for both sides; with different
    // counts it would report differences that mean nothing.
    ASSERT_EQ(s.count, t.count);
    // Starts at index 0 and not at s.start, so the samples in front of the symbol are compared
    // too.
    EXPECT_TRUE(std::equal(s.samples.begin(), s.samples.begin() + s.start + s.count, t.samples.begin()));

    const ScanGeometry &p = *a.geometry, &q = *b.geometry;
    // Pointers in the pairs avoid copying the two quiet zone records, and one body checks left
    // against left and right against right.
    for (const auto &[m, n] : {std::pair{&p.left, &q.left}, std::pair{&p.right, &q.right}}) {
        EXPECT_EQ(m->required, n->required);
        EXPECT_EQ(g(m->measured), g(n->measured));
        EXPECT_EQ(m->width, n->width);
        EXPECT_EQ(m->state, n->state);
        EXPECT_EQ(g(m->tolerance), g(n->tolerance));
    }
    // Protects the loop: with unequal counts it would compare records that were not read. The same
    // holds for the two checks on the decodability list below.
    ASSERT_EQ(p.count, q.count);
    for (std::size_t k = 0; k < p.count; ++k) {
        const CharGeometryRecord &c = p.chars[k], &d = q.chars[k];
        EXPECT_EQ(c.advance, d.advance);
        EXPECT_EQ(c.elements, d.elements);
        EXPECT_EQ(c.pattern, d.pattern);
        EXPECT_EQ(c.modules, d.modules);
        EXPECT_EQ(c.value, d.value);
        EXPECT_EQ(c.first_element, d.first_element);
        EXPECT_EQ(g(c.gain), g(d.gain));
        EXPECT_EQ(g(c.ratio), g(d.ratio));
        EXPECT_EQ(g(c.module_width), g(d.module_width));
    }
    const DecodabilityList &u = *a.decodability, &v = *b.decodability;
    ASSERT_EQ(u.count, v.count);
    ASSERT_EQ(u.last_bar, v.last_bar);
    for (std::size_t k = 0; k < u.count; ++k) {
        EXPECT_EQ(u.records[k].value, v.records[k].value);
        EXPECT_EQ(g(u.records[k].decodability), g(v.records[k].decodability));
        EXPECT_EQ(g(u.records[k].total_width), g(v.records[k].total_width));
        EXPECT_EQ(u.records[k].widths.wide_bars, v.records[k].widths.wide_bars);
        EXPECT_EQ(g(u.records[k].smallest_wide), g(v.records[k].smallest_wide));
    }
    // last_bar is an index and not a count, hence the <=; a last_bar of 0 still compares one bar.
    for (std::size_t k = 0; k <= u.last_bar; ++k) {
        EXPECT_EQ(u.bars[k].start, v.bars[k].start);
        EXPECT_EQ(g(u.bars[k].width), g(v.bars[k].width));
        EXPECT_EQ(u.bars[k].extreme, v.bars[k].extreme);
        EXPECT_EQ(u.bars[k].inner_extreme, v.bars[k].inner_extreme);
        EXPECT_EQ(u.bars[k].ern, v.bars[k].ern);
        EXPECT_EQ(u.bars[k].margin, v.bars[k].margin);
    }
    expect_same_result(*a.result, *b.result, "scan result");
}

// Every grade of two trees, node by node.
void expect_same_grades(const hbx_param &a, const hbx_param &b)
{
    ASSERT_EQ(a.id, b.id);
    ASSERT_EQ(a.kind, b.kind);
    // Has to hold before the recursion, which indexes both child arrays with a's count. A fatal
    // failure leaves just this call, so the caller goes on with the next sibling.
    ASSERT_EQ(a.child_count, b.child_count) << "node " << a.id;
    if (a.kind == hbx_kind_iso && a.p.iso.has_grade)
        EXPECT_EQ(a.p.iso.grade.u.d.value, b.p.iso.grade.u.d.value) << "node " << a.id;
    for (int32_t i = 0; i < a.child_count; ++i)
        expect_same_grades(a.children[i], b.children[i]);
}

// Builds the parameter tree with made-up lines, 10 apart, one per scan. Both trees of a comparison
// get the same lines, so a difference can come only from the polyscans. The caller frees the
// returned root with hbx_param_free.
hbx_param tree_of(const Polyscan &ps)
{
    std::vector<hbx_param_line> lines;
    for (int i = 0; i < ps.scan_count; ++i)
        lines.push_back({0, 10.0 * i, 600, 10.0 * i});
    hbx_param root{};
    ParamOptions o;
    build_params(root, ps, lines, o);
    return root;
}

TEST(StoredScan, RoundTripKeepsEveryValue)
{
    const Verified v;
    TempDir dir;
    const fs::path path = dir / "scan.txt";
    ASSERT_EQ(write_stored_scan(path.c_str(), *v.ps), 0);
    const std::string text = file_text(path);
    keep_seed(text, "ean13_three_scans");
    // rfind with position 0 tests whether the text starts with the marker line and the header,
    // without searching the rest.
    EXPECT_EQ(text.rfind("!?\nBrelix Verifier 2.", 0), 0u);

    auto back = polyscan_for_caller(10);
    std::vector<uint8_t> extra(16);
    // Starts at a value the reader would not give, so the 0 expected below proves that it sets the
    // count when the file holds no extra bytes.
    std::size_t count = 99;
    // With recalc 0 nothing is recomputed, so the comparisons below see the stored figures
    // themselves and not freshly graded ones.
    ASSERT_EQ(read_stored_scan(path.c_str(), *back, extra, count, v.ctx, 0), 0);
    EXPECT_EQ(count, 0u);
    const Polyscan &a = *v.ps, &b = *back;
    EXPECT_EQ(std::string(a.version.data()), std::string(b.version.data()));
    EXPECT_EQ(b.capacity, a.capacity);
    EXPECT_EQ(b.scan_count, 3);
    EXPECT_EQ(b.scan_limit, a.scan_limit);
    EXPECT_EQ(b.time, a.time);
    EXPECT_EQ(b.nounique, a.nounique);
    EXPECT_EQ(b.flags, a.flags);
    EXPECT_EQ(b.chosen, a.chosen);
    EXPECT_EQ(b.pdf417_rows, a.pdf417_rows);
    EXPECT_EQ(b.reader.tag, a.reader.tag);
    EXPECT_EQ(b.reader.pitch_nm, a.reader.pitch_nm);
    EXPECT_EQ(b.reader.wavelength, a.reader.wavelength);
    EXPECT_EQ(b.reader.calmax, a.reader.calmax);
    EXPECT_EQ(b.reader.ref_high, a.reader.ref_high);
    EXPECT_EQ(std::string(b.reader.text.data()), std::string(a.reader.text.data()));
    expect_same_result(a.combined(), b.combined(), "combined");
    for (int i = 0; i < 3; ++i)
        expect_same_scan(a.slots[std::size_t(i)], b.slots[std::size_t(i)], i);

    // Recombined after reading, the symbol gives the tree it gave before.
    auto again = polyscan_for_caller(10);
    // With recalc 1 the combined result is built anew from the scans read. Grades can match
    // throughout the tree only if the file kept what the combination needs.
    ASSERT_EQ(read_stored_scan(path.c_str(), *again, extra, count, v.ctx, 1), 0);
    hbx_param t1 = tree_of(a), t2 = tree_of(*again);
    expect_same_grades(t1, t2);
    hbx_param_free(&t1);
    hbx_param_free(&t2);
}

TEST(StoredScan, SampleLinesBreakAfterTwelveThenSixteen)
{
    Verified v(1);
    SampleRecord &s = *v.ps->slots[0].samples;
    // Sets the record by hand to get a known number of samples: 500 = 12 on the key's line + 30
    // lines of 16 + 8 on the last line, so the full and the partly filled line are both covered.
    s.start = 0;
    s.count = 500;
    TempDir dir;
    ASSERT_EQ(write_stored_scan((dir / "s").c_str(), *v.ps), 0);
    std::istringstream in(file_text(dir / "s"));
    std::string line;
    while (std::getline(in, line) && line.rfind("anp=", 0) != 0) {
    }
    ASSERT_EQ(line.rfind("anp=0,500 500:", 0), 0u) << line;
    // Counts the samples on a line: after the colon on the line with the key, from the start on a
    // continuation line, which has no colon. It also checks that a sample takes four characters.
    auto samples_on = [](const std::string &l) {
        std::istringstream words(l.substr(l.find(':') == std::string::npos ? 0 : l.find(':') + 1));
        int n = 0;
        for (std::string w; words >> w; ++n)
            EXPECT_EQ(w.size(), 4u);
        return n;
    };
    EXPECT_EQ(samples_on(line), 12);
    for (int k = 0; k < 30; ++k) {
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(samples_on(line), 16) << k;
    }
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(samples_on(line), 8);
    ASSERT_TRUE(std::getline(in, line));
    // The next key follows directly, so no sample line and no blank line comes after the remainder
    // of 8.
    EXPECT_EQ(line.rfind("mar=", 0), 0u);
}

TEST(StoredScan, NumbersUseAPointInAnyLocale)
{
    const Verified v(1);
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the string setlocale returns may be overwritten by the next call.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    char check[16];
    // Printed while the German locale is set and checked after it is restored. Without this proof
    // the test could pass with the locale having had no effect.
    std::snprintf(check, sizeof check, "%g", 0.5);
    TempDir dir;
    const int written = write_stored_scan((dir / "de").c_str(), *v.ps);
    auto back = polyscan_for_caller(10);
    std::vector<uint8_t> extra(4);
    std::size_t count = 0;
    const int read = read_stored_scan((dir / "de").c_str(), *back, extra, count, v.ctx, 0);
    // Restored before the assertions, since a failing ASSERT returns at once and would leave the
    // German locale to the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_STREQ(check, "0,5"); // the locale was in force
    ASSERT_EQ(written, 0);
    ASSERT_EQ(read, 0);
    const std::string text = file_text(dir / "de");
    const std::size_t cop = text.find("\ncop=");
    ASSERT_NE(cop, std::string::npos);
    // Cuts out the first cop line without its newlines: cop is the position of the newline in
    // front, so the text starts at cop + 1 and runs up to the next newline.
    const std::string line = text.substr(cop + 1, text.find('\n', cop + 1) - cop - 1);
    EXPECT_NE(line.find('.'), std::string::npos) << line;
    EXPECT_EQ(line.find(','), std::string::npos) << line;
    expect_same_result(v.ps->combined(), back->combined(), "combined");
}

TEST(StoredScan, WriterFailuresKeepWhatWasThere)
{
    const Verified v(1);
    TempDir dir;
    // The folder does not exist; the writer has to report that and must not create it.
    EXPECT_EQ(write_stored_scan((dir / "missing/scan.txt").c_str(), *v.ps), kStoredCannotCreate);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    auto empty = polyscan_for_caller(10);
    // A polyscan without scans is refused before any file appears under the name.
    EXPECT_EQ(write_stored_scan((dir / "none").c_str(), *empty), kStoredNoScans);
    EXPECT_FALSE(fs::exists(dir / "none"));

    // A write that fails part way (the file-size limit of the process) leaves the good file there.
    const fs::path good = dir / "good.txt";
    ASSERT_EQ(write_stored_scan(good.c_str(), *v.ps), 0);
    const std::string before = file_text(good);
    struct rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write beyond the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error that the writer can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers the soft limit alone. The hard limit stays, so the process can raise the soft one
    // again afterwards without privileges. The limit of 2000 bytes lets the writer begin but not
    // finish.
    small.rlim_cur = 2000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int rc = write_stored_scan(good.c_str(), *v.ps);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(rc, kStoredWriteError);
    EXPECT_EQ(file_text(good), before);
    // The one entry is good.txt: the two refused writes above made nothing, and the failed one may
    // not leave a partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1); // no leftovers
}

struct ReaderCase {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture; they work on the text
    // they are given.
    std::string (*edit)(std::string);
    int rc;
};

TEST(StoredScan, ReaderAnswers)
{
    // Two scans, so that the file has a second section: one case cuts the text inside [sip1],
    // after a complete first scan.
    const Verified v(2);
    TempDir dir;
    ASSERT_EQ(write_stored_scan((dir / "s").c_str(), *v.ps), 0);
    const std::string good = file_text(dir / "s");
    // Each case edits one good text and names the answer for the section where reading has to
    // stop. Counts are tried from both sides: psp=11,12 claims 12 scans for a capacity of 11,
    // while -2 scans get the same answer as 0. A count can also promise more than the text holds,
    // as anp=0,20000 does with no samples after its colon.
    const ReaderCase cases[] = {
        {"another version", [](std::string t) { return replace_line(t, "Brelix", "Brelix Verifier 3.0 Stored Scan"); }, kReadOtherVersion},
        {"another header", [](std::string t) { return replace_line(t, "Brelix", "Stored Scan"); }, kReadNotStoredScan},
        {"no marker", [](std::string t) { return "?!" + t.substr(2); }, kReadNotStoredScan},
        {"empty", [](std::string) { return std::string(); }, kReadNotStoredScan},
        {"no scans", [](std::string t) { return replace_line(t, "psp=", "psp=10,0,1 0 1,4 0 -1"); }, kReadNoScans},
        {"psp of 3 fields", [](std::string t) { return replace_line(t, "psp=", "psp=10,2,1"); }, kReadPolyscanLine},
        {"more scans than the capacity", [](std::string t) { return replace_line(t, "psp=", "psp=11,12,1 0 1,4 0 -1"); }, kReadPolyscanLine},
        {"negative scans", [](std::string t) { return replace_line(t, "psp=", "psp=10,-2,1 0 1,4 0 -1"); }, kReadNoScans},
        {"rip of 12 fields", [](std::string t) { return replace_line(t, "rip=", "rip=1,2,3,4 5,6,7,8 9,10 11,12"); }, kReadReaderInfo},
        {"rip text too long", [](std::string t) { return replace_line(t, "rip=", "rip=1,2,3,4 5,6,7,8 9,10 11,12,13,14 0 0 " + std::string(300, 'x')); }, kReadReaderInfo},
        {"combined app short", [](std::string t) { return replace_line(t, "app=", "app=4,4"); }, kReadCombinedResult},
        {"scan sections out of order", [](std::string t) { return t.replace(t.find("[sip0]"), 6, "[sip1]"); }, kReadScanSection},
        {"bcp of 4 fields", [](std::string t) { return replace_line(t, "bcp=", "bcp=0,0,0 0"); }, kReadScanLine},
        {"negative element count", [](std::string t) { return replace_line(t, "bcp=", "bcp=0,0,0 0,-3 0 0,0 0 0"); }, kReadScanLine},
        {"more elements than the slot holds", [](std::string t) { return replace_line(t, "bcp=", "bcp=0,0,0 0,4096 0 0,0 0 0"); }, kReadScanLine},
        {"negative character count", [](std::string t) {
             // The character line has no key to search for, so it is found by counting: past the
             // end of the bcp line, past one more line, then one character on to its start.
             const std::size_t chars = t.find('\n', t.find('\n', t.find("bcp=")) + 1) + 1;
             return t.replace(chars, t.find('\n', chars) - chars, "-5:");
         }, kReadScanLine},
        {"negative sample count", [](std::string t) { return replace_line(t, "anp=", "anp=0,-4 -4:"); }, kReadSamples},
        {"samples missing", [](std::string t) { return replace_line(t, "anp=", "anp=0,20000 20000:"); }, kReadSamples},
        {"mar of 3 fields", [](std::string t) { return replace_line(t, "mar=", "mar=1,2,3"); }, kReadQuietZones},
        {"too many cgp lines", [](std::string t) { return replace_line(t, "tsp=", "tsp=1025"); }, kReadQuietZones},
        {"negative cgp count", [](std::string t) { return replace_line(t, "tsp=", "tsp=-1"); }, kReadQuietZones},
        {"too many cip lines", [](std::string t) { return replace_line(t, "asp=", "asp=0,1025,3"); }, kReadDecodability},
        {"more bip lines than elements", [](std::string t) { return replace_line(t, "asp=", "asp=0,0,4096"); }, kReadDecodability},
        {"scan result missing", [](std::string t) { return t.substr(0, t.find("cop=", t.find("[sip1]"))); }, kReadScanResult},
    };
    for (const ReaderCase &c : cases) {
        // A new polyscan per case, so nothing a refused read left behind reaches the next one.
        auto ps = polyscan_for_caller(10);
        std::vector<uint8_t> extra(8);
        std::size_t count = 0;
        const std::string text = c.edit(good);
        EXPECT_EQ(read_text(text, *ps, extra, count, v.ctx), c.rc) << c.name;
        keep_seed(text, c.name);
    }
}

TEST(StoredScan, OlderShorterLines)
{
    const Verified v(2);
    TempDir dir;
    ASSERT_EQ(write_stored_scan((dir / "s").c_str(), *v.ps), 0);
    const std::string good = file_text(dir / "s");
    std::vector<uint8_t> extra(8);
    std::size_t count = 7;
    {
        auto ps = polyscan_for_caller(10);
        // One field fewer than the line written today. The chosen scan 3 is kept although the file
        // holds two scans, as recalc is 0 here.
        EXPECT_EQ(read_text(replace_line(good, "psp=", "psp=10,2,2 0 1,4 3"), *ps, extra, count, v.ctx), 0);
        EXPECT_EQ(ps->pdf417_rows, 1); // the row count is nounique
        EXPECT_EQ(ps->chosen, 3);
    }
    {
        // The combined aip line comes first: without its margin the margin is 1.0.
        auto ps = polyscan_for_caller(10);
        const std::size_t at = good.find("aip=");
        std::string text = good;
        // Erases from the last space of the line up to its newline, which drops the last group:
        // "... 0,0 0,0 0.01" becomes "... 0,0 0,0".
        text.erase(text.rfind(' ', text.find('\n', at)), text.find('\n', at) - text.rfind(' ', text.find('\n', at)));
        EXPECT_EQ(read_text(text, *ps, extra, count, v.ctx), 0);
        EXPECT_EQ(ps->combined().iso.reflectance_margin, 1.0f);
    }
    {
        // No extra line: no extra bytes, and success.
        auto ps = polyscan_for_caller(10);
        EXPECT_EQ(read_text(good.substr(0, good.find("extra=")), *ps, extra, count, v.ctx), 0);
        EXPECT_EQ(count, 0u);
    }
}

// Every line of one key (scan results: not the combined result's, which comes first) rewritten.
std::string replace_scan_lines(std::string text, const std::string &prefix, const std::string &line)
{
    // Starting at [sip0] skips the combined result. Searching on from at + 1 passes the newline
    // just used, so a rewritten line, which begins with the same prefix, is not found again and
    // the loop ends.
    for (std::size_t at = text.find("\n" + prefix, text.find("[sip0]")); at != std::string::npos;
         at = text.find("\n" + prefix, at + 1)) {
        const std::size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, line);
    }
    return text;
}

// What reading recomputes follows the "recalc" setting. With every scan's values and grades
// spoilt in the file: 1 recombines what was read; 2 grades the scans again from the values read
// (the spoilt grades come back, the values stay); above 2 grades them again from their samples
// (values and grades come back).
TEST(StoredScan, RecalcGradesTheScansAgain)
{
    Verified v(2);
    TempDir dir;
    ASSERT_EQ(write_stored_scan((dir / "s").c_str(), *v.ps), 0);
    const std::string good = file_text(dir / "s");
    // The combined result keeps its good grades in the file, so a low combined grade after reading
    // shows that it was recomputed.
    const std::string no_grades = replace_scan_lines(good, "app=", "app=0,0,0,0,0,0,0 0");
    const std::string spoilt = replace_scan_lines(no_grades, "aip=", "aip=20000,30000,10000,900,25000 0.09,0.5,0.2 0,0 0,0 0.01");
    for (int recalc : {1, 2, 3}) {
        SCOPED_TRACE("recalc " + std::to_string(recalc));
        // Sets the value in the context, which the nullopt passed below makes the reader use.
        v.ctx.settings[kRecalc] = recalc;
        auto ps = polyscan_for_caller(10);
        std::vector<uint8_t> extra(8);
        std::size_t count = 0;
        // Recalc 2 grades from the values in the file, so it gets the text with good values; with
        // spoilt ones the old grades could not come back. Recalc 3 starts from the samples and has
        // to repair both.
        ASSERT_EQ(read_text(recalc == 2 ? no_grades : spoilt, *ps, extra, count, v.ctx, std::nullopt), 0);
        for (int i = 0; i < 2; ++i) {
            const LinearResult &want = *v.ps->slots[std::size_t(i)].result, &got = *ps->slots[std::size_t(i)].result;
            if (recalc == 1) {
                EXPECT_EQ(got.grades.grade[kOverall], 0.0f);
                EXPECT_EQ(got.iso.rmin, 20000);
                continue;
            }
            // Stops before kOverall, comparing the single grades. Tolerances are needed here and
            // below because the new figures come from rounded stored values or from a fresh
            // analysis of the samples.
            for (std::size_t k = 0; k < kOverall; ++k)
                EXPECT_NEAR(got.grades.grade[k], want.grades.grade[k], 0.1f) << "scan " << i << " grade " << k;
            EXPECT_NEAR(got.iso.rmin, want.iso.rmin, 50) << "scan " << i;
            EXPECT_NEAR(got.iso.edge_contrast, want.iso.edge_contrast, 300) << "scan " << i;
            EXPECT_NEAR(got.iso.decodability, want.iso.decodability, 0.02f) << "scan " << i;
        }
        // Both directions in one check: with recalc 1 the zero scan grades must pull the combined
        // grade down, and with 2 and 3 it must be above 3.5 again.
        EXPECT_EQ(ps->combined().grades.grade[kOverall] > 3.5f, recalc > 1);
    }
}

// A file from before the scan flags were stored (5-field "bcp" lines) gets the flags the decode
// check finds, here an infringed quiet zone; with the flags stored they are taken as they stand.
TEST(StoredScan, OlderScanLinesGetTheDecodeCheckFlags)
{
    const Verified v(1);
    TempDir dir;
    ASSERT_EQ(write_stored_scan((dir / "s").c_str(), *v.ps), 0);
    const std::string good = file_text(dir / "s");
    // The symbol itself carries no flags, so the flag expected below can come only from the edited
    // quiet zone.
    ASSERT_EQ(v.ps->slots[0].scan->flags, 0u);
    std::string infringed = good;
    const std::size_t mar = infringed.find("\nmar=", infringed.find("[sip0]")) + 1;
    // Finds the last field of the first group: the first space after the key ends the group, and
    // the last comma before that space precedes the state. That field becomes 2, the state of an
    // infringed quiet zone.
    const std::size_t state = infringed.rfind(',', infringed.find(' ', mar)) + 1;
    infringed.replace(state, infringed.find(' ', mar) - state, "2");
    const ScanRecord &s = *v.ps->slots[0].scan;
    // The short line keeps the real direction, symbology and element count, so the lines after it
    // still fit the scan.
    const std::string bcp = "bcp=" + std::to_string(s.direction) + ",0,0 " + std::to_string(s.symbology) + "," +
                            std::to_string(s.element_count);
    for (const bool older : {false, true}) {
        auto ps = polyscan_for_caller(10);
        std::vector<uint8_t> extra(8);
        std::size_t count = 0;
        const std::string text = older ? replace_line(infringed, "bcp=", bcp) : infringed;
        if (older)
            keep_seed(text, "older bcp line");
        ASSERT_EQ(read_text(text, *ps, extra, count, v.ctx, 0), 0);
        // Both texts have the infringed quiet zone. The newer one also stores flags of 0, and
        // these win over what the decode check would find.
        EXPECT_EQ(ps->slots[0].scan->flags, older ? kFlagMarginInfringement : 0u) << (older ? "older" : "newer");
    }
}

TEST(StoredScan, ExtraBlockIntoBuffers)
{
    const Verified v(1);
    TempDir dir;
    std::vector<uint8_t> block(100);
    // Gives 100 different values, since multiples of 7 repeat modulo 256 only after 256 steps; a
    // shifted or swapped byte therefore shows. Byte 37 wraps round: 37 * 7 + 1 = 260, stored as 4.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7 + 1);
    ASSERT_EQ(write_stored_scan((dir / "x").c_str(), *v.ps, block), 0);
    keep_seed(file_text(dir / "x"), "extra_block");
    // A buffer of exactly the block's size receives all 100 bytes and still gives its own code,
    // since a full buffer cannot tell the caller whether more was there. The int() makes both
    // pairs the same type, which the braced list needs.
    for (const auto &[size, rc] : {std::pair{std::size_t(100), int(kReadExtraFillsBuffer)}, std::pair{std::size_t(200), 0}}) {
        auto ps = polyscan_for_caller(10);
        // Filled with a value other than 0, so the zero expected after the block has to come from
        // the reader.
        std::vector<uint8_t> buffer(size, 0xEE);
        std::size_t count = 0;
        EXPECT_EQ(read_stored_scan((dir / "x").c_str(), *ps, buffer, count, v.ctx), rc) << size;
        EXPECT_EQ(count, 100u);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), buffer.begin()));
        if (size > 100)
            EXPECT_EQ(buffer[100], 0);
    }
}

TEST(StoredScan, TruncatedFilesAreRefused)
{
    const Verified v(2);
    TempDir dir;
    ASSERT_EQ(write_stored_scan((dir / "t").c_str(), *v.ps), 0);
    const std::string good = file_text(dir / "t");
    // Cuts stay in front of the extra line, because a file without that line is complete and reads
    // with success.
    const std::size_t end = good.find("extra=");
    int refused = 0;
    // A step of 397 spreads the cuts over the sections without reading the file once per byte; the
    // first cut, at 0, is the empty text.
    for (std::size_t cut = 0; cut < end; cut += 397) {
        auto ps = polyscan_for_caller(10);
        std::vector<uint8_t> extra(8);
        std::size_t count = 0;
        const int rc = read_text(good.substr(0, cut), *ps, extra, count, v.ctx, 1);
        refused += rc < 0;
        // Holds after refused reads too: a cut file may not leave a scan count above that of the
        // whole one.
        EXPECT_LE(ps->scan_count, 2);
    }
    // Only a cut inside the samples of the last scan can lose nothing the reader needs.
    EXPECT_GT(refused, int(end / 397) - 3);
}

} // namespace

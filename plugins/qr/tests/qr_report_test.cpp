// The text report of the diagnostic run, line by line against expected files, and the modules it
// marks through the drawing callback.
#include <gtest/gtest.h>

#include <zint.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <hbx/symbol_render.h>

#include "qr_grading.h"
#include "qr_handle.h"
#include "qr_host.h"
#include "qr_report.h"

using namespace qrtest;
namespace q = hbx::qr;
namespace ht = hbx::test;

namespace {

// The elapsed time is the one value that changes from run to run.
std::string without_time(const std::string &text)
{
    static const std::regex time_line("time elapsed: [0-9]+ms");
    return std::regex_replace(text, time_line, "time elapsed: #ms");
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string report_of(const ht::Rendered &r)
{
    char *buf = nullptr;
    size_t size = 0;
    std::FILE *out = open_memstream(&buf, &size);
    q::Handle h;
    const hbxr_info info = reader_info(r.image.width(), r.image.height());
    q::decode_all(h, r.image.get()->data, info, out);
    std::fclose(out);
    std::string text(buf, size);
    std::free(buf);
    return text;
}

// Compares with tests/data/<name>; HBXQR_WRITE_EXPECTED=1 writes the file instead (to be read over
// before it is committed).
void expect_report(const std::string &actual, const std::string &name)
{
    const std::string path = std::string(HBX_TEST_DATA) + "/" + name;
    if (std::getenv("HBXQR_WRITE_EXPECTED") != nullptr) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    const std::vector<std::string> want = lines_of(without_time(expected.str()));
    const std::vector<std::string> got = lines_of(without_time(actual));
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "<no line>";
        const std::string g = i < got.size() ? got[i] : "<no line>";
        EXPECT_EQ(g, w) << name << " line " << i + 1;
    }
    EXPECT_EQ(actual.back(), '\n');
}

const ht::Symbol &v1_low()
{
    static const ht::Symbol s = ht::make_symbol(BARCODE_QRCODE, "HBX REPORT", {.option_1 = 1, .option_2 = 1});
    return s;
}

ht::Placement clean() { return {.ppm = 6, .quiet_zone = 4, .dark = 10000, .light = 60000}; }

// Version 1-L with the modules of codewords 2, 9 and 15 drawn inverted: three errors against a capacity
// of two. The symbol is printed transposed (mirror image): the plain reading cannot take it, and the
// transposed one that follows stops at the failed block with the symbol's own format and blocks.
ht::Symbol three_bad_codewords()
{
    const ht::Rendered r = ht::render_single(v1_low(), clean());
    const hbxr_info info = reader_info(r.image.width(), r.image.height());
    QrHandle h;
    EXPECT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 1);
    EXPECT_EQ(qr().decode(h, 0), 0);
    hbxqr_codeword *cw = nullptr;
    EXPECT_EQ(qr().get_message_detail(h, &cw, 0), 26);
    ht::Symbol out = v1_low();
    for (int i : {2, 9, 15})
        for (const hbxqr_module_pos &p : cw[i].bit) {
            uint8_t &m = out.modules[size_t(p.row) * size_t(out.cols) + size_t(p.column)];
            m = m ? 0 : 1;
        }
    ht::Symbol transposed = out;
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.cols; ++c)
            transposed.modules[size_t(c) * size_t(out.cols) + size_t(r)] = out.modules[size_t(r) * size_t(out.cols) + size_t(c)];
    return transposed;
}

TEST(QrReport, CleanSymbol)
{
    const std::string text = report_of(ht::render_single(v1_low(), clean()));
    expect_report(text, "qr_report_clean.txt");
}

TEST(QrReport, SymbolWithAFailedBlock)
{
    const std::string text = report_of(ht::render_single(three_bad_codewords(), clean()));
    expect_report(text, "qr_report_failed_block.txt");
    // Codewords and blocks are printed, the data is not.
    EXPECT_NE(text.find("\terror correction failed!\n"), std::string::npos);
    EXPECT_EQ(text.find("data bit stream:"), std::string::npos);
    EXPECT_NE(text.find("  error status: ecc error (8)\n"), std::string::npos);
    EXPECT_NE(text.find("block (26, 19, 2)\n"), std::string::npos);
    EXPECT_NE(text.find("  mirror: yes\n"), std::string::npos);
}

TEST(QrReport, ImageWithoutSymbols)
{
    const std::vector<uint16_t> blank(200 * 150, 41000);
    ht::Rendered r{ht::Image(200, 150), {}};
    std::copy(blank.begin(), blank.end(), r.image.get()->data);
    expect_report(report_of(r), "qr_report_empty.txt");
}

TEST(QrReport, ThresholdFailureShowsOnlyWhatWasMeasured)
{
    q::Handle h;
    q::Symbol s;
    s.status = HBXQR_GLOBAL_THRESHOLD_ERROR;
    s.dark_level = 10000;
    s.light_level = 40000;
    s.global_threshold = 25000;
    s.threshold_accurate = 1;
    s.provisional_version = 3;
    q::grade(h, s);
    char *buf = nullptr;
    size_t size = 0;
    std::FILE *out = open_memstream(&buf, &size);
    q::report_symbol(out, h, s, 7);
    std::fclose(out);
    const std::vector<std::string> got = lines_of(std::string(buf, size));
    std::free(buf);
    const std::vector<std::string> want = {
        "qr code 7:",
        "  ul: (0.00, 0.00)",
        "  ur: (0.00, 0.00)",
        "  dl: (0.00, 0.00)",
        "  ul_x, ur_x, dl_y: 0.00, 0.00, 0.00",
        "  qz: ul invalid",
        "      ur invalid",
        "      dl invalid",
        "  nominal xdim: 0.00",
        "  global threshold: 25000",
        "  global threshold is accurate: 1",
        "  mirror: no",
        "  inverted: no",
        "  error status: global threshold error (1)",
        "verification:",
        "\tsymbol contrast:         2.3 (C) (45.8%)",
        "\tmodulation:              n/a",
        "\tcontrast uniformity:     n/a",
        "\treflectance margin:      n/a",
        "\taxial nonuniformity:     n/a",
        "\tgrid nonuniformity:      n/a",
        "\tunused_error_correction: n/a",
        "\tfixed pattern damage:    n/a",
        "\tformat information:      n/a",
        "\tversion information:     n/a",
        "\tdecode:                  0.0 (F)",
        "\toverall:                 0.0 (F)",
    };
    EXPECT_EQ(got, want);
}

struct Marks {
    int points = 0;
};
Marks *g_marks = nullptr;

// The exported run prints on standard output and marks modules through the point slot.
TEST(QrReport, ExportPrintsOnStandardOutputAndMarksModules)
{
    const hbx_visual_cbs cbs{nullptr, [](int32_t, int32_t, int32_t size, int32_t colour) {
                                 EXPECT_EQ(size, 1);
                                 EXPECT_EQ(colour, 0xFFFF);
                                 ++g_marks->points;
                             },
                             nullptr, nullptr, nullptr};
    struct Case {
        const char *name;
        ht::Rendered image;
        int symbols;
        int marks;
    };
    std::vector<Case> cases;
    cases.push_back({"clean: the three finders", ht::render_single(v1_low(), clean()), 1, 3});
    // The failed block's 26 codewords, 8 modules each, beside the finders.
    cases.push_back({"failed block", ht::render_single(three_bad_codewords(), clean()), 1, 3 + 26 * 8});
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Marks marks;
        g_marks = &marks;
        QrHandle h;
        qr().set_callbacks(h, &cbs);
        const hbxr_info info = reader_info(c.image.image.width(), c.image.image.height());
        testing::internal::CaptureStdout();
        const int n = qr().decode_all(h, c.image.image.get()->data, &info);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(n, c.symbols);
        EXPECT_EQ(without_time(out), without_time(report_of(c.image)));
        EXPECT_EQ(marks.points, c.marks);
        g_marks = nullptr;
    }
    // Bad arguments print nothing.
    const hbxr_info info = reader_info(10, 10);
    testing::internal::CaptureStdout();
    EXPECT_EQ(qr().decode_all(nullptr, nullptr, &info), -1);
    QrHandle h;
    EXPECT_EQ(qr().decode_all(h, nullptr, &info), -1);
    EXPECT_EQ(qr().decode_all(h, nullptr, nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace

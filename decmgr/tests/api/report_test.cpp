// Reports: the shipped text and HTML reports and the summary template of a stored verified scan
// match their expected texts; the template loader runs the operator's file-name templates; report
// files are never half written, replaced without being asked, or lost to a failing script.
#include "large_scans.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

const fs::path kData = fs::path(HBX_SOURCE_DIR) / "decmgr" / "tests" / "data";
const std::string kLoader = (staged_scripts() / "common" / "template-report.lua").string();
const std::string kText = (staged_scripts() / "reports" / "text-report.lua").string();
const std::string kHtml = (staged_scripts() / "reports" / "html-report.lua").string();
const std::string kSummary = (staged_scripts() / "reports" / "summary.html").string();

// The stored scan, reported in UTC under a comma-decimal locale (numbers must still use ".").
class StoredScan : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        ASSERT_EQ(hbx_dec_mgr_set_metric(h, 1), 0);
        ASSERT_EQ(hbx_dec_mgr_load(h, (kData / "gs1-scan.png").c_str(), 1), 1);
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
    Handle h;
    bool german = false;
};

TEST_F(StoredScan, ReportsMatchTheirExpectedTexts)
{
    const struct {
        std::string script;
        const char *templ;
        int code;
        const char *expected;
    } cases[] = {
        {kText, nullptr, 0, "gs1-scan.txt"},
        {kHtml, nullptr, -1, "gs1-scan.html"},
        {kLoader, kSummary.c_str(), 0, "gs1-scan-summary.html"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string text = str_report(h, c.code, c.script, c.templ);
        if (std::getenv("HBX_REGENERATE"))
            write_file(kData / c.expected, text);
        EXPECT_EQ(text, read_file(kData / c.expected));
    }
    if (!german)
        GTEST_SKIP() << "no de_DE.UTF-8 locale: decimal points checked under C only";
}

// With Imperial units every length of the reports is in mil, the aperture and the reader's pixel
// size as well as the parameters: none is left in micrometres beside them.
TEST_F(StoredScan, ImperialReportsGiveEveryLengthInMil)
{
    ASSERT_EQ(hbx_dec_mgr_set_metric(h, 0), 0);
    const struct {
        std::string script;
        int code;
        std::vector<std::string> lines;
    } cases[] = {
        {kText, 0,
         {"Reader:         07a69, 0.984 mil/pixel, 625 nm\n", "Aperture:       6.9 mil\n",
          "  X Dimension                         6.9 mil\n", "  Y Print Gain                        -0.2 mil (-2.7 %)\n"}},
        {kHtml, -1,
         {"<td>Reader</td><td>07a69, 0.984 mil/pixel, 625 nm</td>", "<td>Aperture</td><td>6.9 mil</td>",
          "<td>X Dimension</td><td>6.9 mil</td>", "<td>Y Print Gain</td><td>-0.2 mil (-2.7 %)</td>"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const std::string text = str_report(h, c.code, c.script, nullptr);
        EXPECT_EQ(text.find("µm"), std::string::npos) << text;
        for (const std::string &line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

TEST_F(StoredScan, ReportInformation)
{
    const struct {
        std::string script;
        const char *templ;
        const char *title, *extension;
        int can_append, all_codes;
    } cases[] = {
        {kText, nullptr, "Text Report", ".txt", 1, 0},
        {kHtml, nullptr, "HTML Report", ".html", 0, 1},
        {kLoader, kSummary.c_str(), "", ".html", 0, 0},
        {"text-report.lua", nullptr, "Text Report", ".txt", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        TDecMgrReportInfo *info = nullptr;
        ASSERT_EQ(hbx_dec_mgr_report_info(h, &info, c.script.c_str(), c.templ), 0) << lua_error(h);
        EXPECT_STREQ(info->Title, c.title);
        EXPECT_STREQ(info->Description, c.extension);
        EXPECT_EQ(info->CanAppend, c.can_append);
        EXPECT_EQ(info->AllCodes, c.all_codes);
        hbx_dec_mgr_free_report_info(h, info);
    }
    TDecMgrReportInfo *info = nullptr;
    EXPECT_EQ(hbx_dec_mgr_report_info(h, &info, "no-such-report.lua", nullptr), HBX_DEC_MGR_EREPORT);
    EXPECT_EQ(info, nullptr);
}

// File-name templates as the operator types them, with the settings' own examples.
TEST_F(StoredScan, FileNameTemplates)
{
    EXPECT_EQ(str_report(h, 0, kLoader, "{*reader.serial*}"), "07a69"); // as the program shows the serial
    EXPECT_EQ(str_report(h, 0, kLoader, "{*general.msg.get_ai(\"01\")*}"), "09506000134352");
    EXPECT_EQ(str_report(h, 0, kLoader, "{*reader.serial*}-{*general.msg.get_ai(\"01\")*}"), "07a69-09506000134352");
    EXPECT_EQ(str_report(h, 0, kLoader, "{*general.msg.get_ai(\"21\")*}"), "-"); // no serial number AI
    EXPECT_EQ(str_report(h, 0, kLoader, "{*user.batch*}_{*os.date('!%Y%m%d', scan.time)*}_{*general.symbology*}"),
              "L-042_20240131_GS1 DataMatrix");
    EXPECT_EQ(str_report(h, 0, kLoader, "A/B:C"), "A/B:C"); // plain text stays; the application sanitises
    int rc = 0;
    str_report(h, 0, kLoader, "{*general.nothing.at_all*}", &rc);
    EXPECT_EQ(rc, HBX_DEC_MGR_ELUA);
    EXPECT_NE(lua_error(h).find("template:1:"), std::string::npos) << lua_error(h);
    str_report(h, 0, kLoader, "{*while true do end*}", &rc);
    EXPECT_EQ(rc, HBX_DEC_MGR_ELUA);
    str_report(h, 0, kLoader, "{%while true do end%}", &rc);
    EXPECT_EQ(rc, HBX_DEC_MGR_ELUA);
    EXPECT_NE(lua_error(h).find("instruction budget"), std::string::npos) << lua_error(h);
    str_report(h, 0, kLoader, "{*io.open('/etc/passwd'):read('a')*}", &rc);
    EXPECT_EQ(rc, HBX_DEC_MGR_ELUA);
    str_report(h, 5, kLoader, "{*reader.serial*}", &rc);
    EXPECT_EQ(rc, HBX_DEC_MGR_EINVAL);
}

// On a fresh decode: a plain QR code has no GTIN.
TEST(FileNameTemplate, PlainCodeHasNoAi)
{
    Gs1Scene scene;
    ASSERT_GE(scene.qr, 0);
    EXPECT_EQ(str_report(scene.h, scene.qr, kLoader, "{*general.msg.get_ai(\"01\")*}"), "-");
    EXPECT_EQ(str_report(scene.h, scene.good, kLoader, "{*general.msg.get_ai(\"01\")*}"), "09506000134352");
}

// Every report names the reader as the program's windows do: its serial in five lower-case hex
// digits, and the simulated reader as simulated, so that its grades never pass for a real reader's.
TEST(ReaderInReports, SerialAsShownAndTheSimulatedReaderSaidToBeOne)
{
    const ht::Symbol s = ht::make_symbol(BARCODE_DATAMATRIX, "READER NAMED");
    ht::Placement p;
    p.ppm = 8;
    const ht::Rendered r = ht::render_single(s, p, {.blur_sigma = 0.6, .supersample = 3}, 20);
    for (const bool simulated : {true, false}) {
        SCOPED_TRACE(simulated ? "simulated" : "real");
        Handle h;
        ASSERT_EQ(hbx_dec_mgr_set_metric(h, 1), 0); // the pixel size in micrometres
        hbxr_info info = reader_info(r.image.width(), r.image.height());
        info.serial = 0x05100;
        info.simulated = simulated ? 1 : 0;
        ASSERT_EQ(hbx_dec_mgr_set_reader(h, &info), 0);
        uint32_t count = 0;
        std::memcpy(hbx_dec_mgr_get_image(h, &count), r.image.get()->data, r.image.view().size() * 2);
        ASSERT_EQ(hbx_dec_mgr_update_scan_metadata(h), 0);
        ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 1);
        ASSERT_EQ(hbx_dec_mgr_verify(h, 0, 150), 0);
        const std::string name = simulated ? "05100 (simulated)" : "05100";
        EXPECT_NE(str_report(h, 0, kText, nullptr).find("Reader:         " + name + ", 25.00 µm/pixel"),
                  std::string::npos);
        EXPECT_NE(str_report(h, -1, kHtml, nullptr).find("<td>Reader</td><td>" + name + ", 25.00 µm/pixel"),
                  std::string::npos);
        EXPECT_NE(str_report(h, 0, kLoader, kSummary.c_str()).find("Reader " + name + "</p>"), std::string::npos);
        EXPECT_EQ(str_report(h, 0, kLoader, "{*reader.serial*}"), "05100");
    }
}

size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The shipped reports of the largest parameter trees the station makes (eight graded Code 128
// symbols on one label; QR Code version 40, Data Matrix 144 x 144, a large PDF417) are made within
// an eighth of the default memory cap: a script gets the tables of a tree as it reads them (copied
// whole, one label's trees took 143 MB, and four Code 128 symbols failed the 64 MB cap).
TEST(LargeScans, ReportsNeedASmallPartOfTheMemoryCap)
{
    const TempDir dir("hbx_decmgr_large_reports");
    write_file(dir / "decode.ini", "[lua]\nmax_memory_mb=8\n");
    for (int which = 0; which < int(std::size(kLargeScans)); ++which) {
        const LargeScan &scan = kLargeScans[which];
        SCOPED_TRACE(scan.name);
        Handle h((dir / "decode.ini").c_str());
        ASSERT_EQ(decode_large_scan(h, which), scan.codes);
        const std::string html = str_report(h, -1, kHtml, nullptr);
        EXPECT_EQ(count_of(html, "<h3>Parameters</h3>"), size_t(scan.codes));
        EXPECT_EQ(count_of(html, "<tr><td>Grade</td><td>"), size_t(scan.codes));
        for (int code = 0; code < scan.codes; ++code) {
            const std::string text = str_report(h, code, kText, nullptr);
            EXPECT_NE(text.find("\nGrade:          "), std::string::npos) << text;
            EXPECT_NE(text.find("\nParameters:\n"), std::string::npos) << text;
            if (which == 0) {
                EXPECT_NE(text.find("\nMessage:        LOT-4711-"), std::string::npos) << text;
                const std::string row = "<tr><td>Message</td><td>" + label_message(code) + "</td></tr>";
                EXPECT_NE(html.find(row), std::string::npos);
            }
        }
    }
}

TEST_F(StoredScan, ReportFiles)
{
    const TempDir dir("hbx_decmgr_reports");
    const std::string file = (dir / "r.txt").string();
    const std::string expected = read_file(kData / "gs1-scan.txt");
    const auto create = [&](const std::string &script, const std::string &path, int append, int flag) {
        return hbx_dec_mgr_create_report(h, 0, script.c_str(), path.c_str(), nullptr, append, flag);
    };
    ASSERT_EQ(create(kText, file, 0, 0), 0) << lua_error(h);
    EXPECT_EQ(read_file(file), expected);
    // An existing file is replaced only with the flag; an unknown script is refused before anything.
    EXPECT_EQ(create(kText, file, 0, 0), HBX_DEC_MGR_EFILEEXISTS);
    EXPECT_EQ(create("unknown.lua", file, 0, 1), HBX_DEC_MGR_EREPORT);
    EXPECT_EQ(create("unknown.lua", (dir / "new.txt").string(), 0, 0), HBX_DEC_MGR_EREPORT);
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
    write_file(file, "old text\n");
    ASSERT_EQ(create(kText, file, 0, 1), 0);
    EXPECT_EQ(read_file(file), expected);
    // Appending adds a separated report to the end; to a missing file it writes the first one.
    ASSERT_EQ(create(kText, file, 1, 0), 0);
    EXPECT_EQ(read_file(file), expected + std::string(72, '-') + "\n" + expected);
    ASSERT_EQ(create(kText, (dir / "appended.txt").string(), 1, 0), 0);
    EXPECT_EQ(read_file(dir / "appended.txt"), expected);
    // Only the reports are left in the folder: no temporary files.
    int files = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 2);
}

// A name the file system cannot take (longer than 255 bytes) is a file error, not a name taken: the
// program tries the next numbered name only while names are taken, and each would fail alike.
TEST_F(StoredScan, ReportNameTooLongIsAFileError)
{
    const TempDir dir("hbx_decmgr_long_name");
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "new");
        const std::string file = (dir / (std::string(300, 'r') + ".txt")).string();
        EXPECT_EQ(hbx_dec_mgr_create_report(h, 0, kText.c_str(), file.c_str(), nullptr, 0, replace ? 1 : 0),
                  HBX_DEC_MGR_EFILE);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A failing script writes nothing: the old file stays as it was, whatever was asked.
TEST_F(StoredScan, FailingScriptLeavesTheFile)
{
    const ScriptFolder scripts;
    scripts.use_in(h);
    const std::string failing = scripts.write("reports/failing.lua", R"(
return { title = "Failing", extension = ".txt", can_append = true,
         report = function(scan, index) return "half" .. nil end })");
    const std::string looping = scripts.write("reports/looping.lua",
                                              "return { report = function() while true do end end }");
    const std::string no_text = scripts.write("reports/no-text.lua", "return { report = function() return {} end }");
    const std::string no_function = scripts.write("reports/no-function.lua", "return { title = 'x' }");
    const TempDir dir("hbx_decmgr_failing");
    const std::string file = (dir / "keep.txt").string();
    write_file(file, "precious\n");
    for (const std::string &script : {failing, looping, no_text}) {
        SCOPED_TRACE(script);
        for (int append = 0; append < 2; ++append) {
            EXPECT_EQ(hbx_dec_mgr_create_report(h, 0, script.c_str(), file.c_str(), nullptr, append, 1),
                      HBX_DEC_MGR_ELUA);
            EXPECT_EQ(read_file(file), "precious\n");
        }
        EXPECT_EQ(hbx_dec_mgr_create_report(h, 0, script.c_str(), (dir / "new.txt").c_str(), nullptr, 0, 0),
                  HBX_DEC_MGR_ELUA);
        EXPECT_FALSE(fs::exists(dir / "new.txt"));
    }
    EXPECT_NE(lua_error(h).find("reports/no-text.lua"), std::string::npos) << lua_error(h);
    EXPECT_EQ(hbx_dec_mgr_create_report(h, 0, failing.c_str(), file.c_str(), nullptr, 0, 1), HBX_DEC_MGR_ELUA);
    EXPECT_NE(lua_error(h).find("reports/failing.lua:3:"), std::string::npos) << lua_error(h);
    EXPECT_EQ(hbx_dec_mgr_create_report(h, 0, no_function.c_str(), file.c_str(), nullptr, 0, 1),
              HBX_DEC_MGR_EREPORT);
    EXPECT_EQ(read_file(file), "precious\n");
    // A script may not be taken from the template's place.
    EXPECT_EQ(hbx_dec_mgr_create_report(h, 0, kSummary.c_str(), file.c_str(), nullptr, 0, 1), HBX_DEC_MGR_EREPORT);
}

} // namespace

// Every value a scan record stores is held to what the station produces: a record with a value
// outside (a grade of 999999 that showed as "(A)", an aperture of INT_MIN, a scan time of 2^63 - 1
// that failed every report) is refused with the field named, and the scan in memory stays. Values
// at the ends of each range load.
#include "decode_manager.h"
#include "dpm_reference.h"
#include "stored_scan.h"

#include <hbx/param_tree.h>

#include <hbx/captured_stderr.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace hbx::decmgr;
using namespace decmgr_core_test;

// Infinity and NaN are tried apart because they behave differently in comparisons: infinity is
// caught by a plain upper bound, while every ordered comparison with NaN is false, so a check
// written as "below the minimum or above the maximum" would let it through.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kTimeMax = std::numeric_limits<int64_t>::max();

using Change = std::function<void(ScanRecord &)>;

// A top-level parameter added to the first code.
Change with_param(std::function<void(hbx_param &)> fill)
{
    // The filler is captured by value, so the returned change stays usable after the argument is
    // gone. It is handed a newly added parameter and must initialise it before setting anything
    // else on it.
    return [fill](ScanRecord &r) { fill(*r.codes.at(0).params.add(hbx_category_general)); };
}

// Adds a plug-in result under a name of its own to the first code, with only the grade left to the
// caller. The refusal test passes grades outside the range and the range-end test passes kNoGrade
// and 0, so both go through the same record shape.
Change with_plugin_grade(double grade)
{
    return [grade](ScanRecord &r) {
        PluginResultData d;
        d.status = psPass;
        d.name = "range.lua";
        d.grade = grade;
        r.codes.at(0).plugin_results.put(std::move(d));
    };
}

// Each row changes the stored scan and is then checked twice: record_of must throw with the exact
// field name, and DecodeManager::load must turn the same bytes into its load error while leaving
// the earlier scan untouched. The first check tells which rule refused the record, which the
// return code of the second cannot.
TEST(ScanRecordRange, ValuesOutsideWhatTheStationStoresAreRefused)
{
    // One byte over the limit, the shortest name that must be refused. The rows capture it by
    // reference, so it has to be declared before the table and outlive it.
    const std::string long_name(kMaxNameBytes + 1, 'n');
    const struct {
        const char *field; // as the error names it
        Change change;
    } cases[] = {
        {"software version", [](ScanRecord &r) { r.header.major = -1; }},
        {"software build", [&](ScanRecord &r) { r.header.build = long_name; }},
        {"build time", [](ScanRecord &r) { r.header.build_time = -1; }},
        {"scan time", [](ScanRecord &r) { r.header.scan_time = kTimeMax; }},
        {"scan time", [](ScanRecord &r) { r.header.scan_time = kMaxTime + 1; }},
        {"user name", [&](ScanRecord &r) { r.header.user = long_name; }},
        {"computer name", [&](ScanRecord &r) { r.header.computer = long_name; }},
        {"system version", [&](ScanRecord &r) { r.header.os = long_name; }},
        {"pixel size", [](ScanRecord &r) { r.header.reader.pixel_size = 1e6; }}, // a pHYs of 1 pixel a metre
        {"pixel size", [](ScanRecord &r) { r.header.reader.pixel_size = 0.5; }},
        {"pixel size", [](ScanRecord &r) { r.header.reader.pixel_size = kNaN; }},
        {"base aperture", [](ScanRecord &r) { r.header.reader.base_aperture = 999999; }},
        {"base aperture", [](ScanRecord &r) { r.header.reader.base_aperture = -1; }},
        {"grey levels", [](ScanRecord &r) { r.header.reader.pixel_min = r.header.reader.pixel_max = 500; }},
        {"factory calibration time", [](ScanRecord &r) { r.header.reader.factory_time = -1; }},
        {"user calibration time", [](ScanRecord &r) { r.header.reader.user_time = kTimeMax; }},
        {"DPM gain", [](ScanRecord &r) { r.header.dpm_gain = kInf; }},
        {"DPM gain", [](ScanRecord &r) { r.header.dpm_gain = kMinDpmGain / 2; }},
        {"module size", [](ScanRecord &r) { r.codes.at(0).module_size = -1; }},
        {"module size", [](ScanRecord &r) { r.codes.at(0).module_size = kInf; }},
        {"recommended aperture", [](ScanRecord &r) { r.codes.at(0).recommended_aperture = kIntMin; }},
        {"decode time", [](ScanRecord &r) { r.codes.at(0).decode_time = kTimeMax; }},
        {"DPM reference", [](ScanRecord &r) { r.codes.at(0).dpm_reference = -1; }},
        {"outline point", [](ScanRecord &r) { r.codes.at(0).quads.at(0).p[2].x = kIntMin; }},
        {"grade", [](ScanRecord &r) { r.codes.at(0).verification.Grade = 999999; }},
        {"grade", [](ScanRecord &r) { r.codes.at(0).verification.Grade = -kInf; }},
        {"grade", [](ScanRecord &r) { r.codes.at(0).verification.Grade = kNaN; }},
        {"grade", [](ScanRecord &r) { r.codes.at(0).verification.Grade = 4.5; }},
        {"grade", [](ScanRecord &r) { r.codes.at(0).verification.Grade = -1; }}, // graded without a grade
        {"message", [](ScanRecord &r) { r.codes.at(0).decoded = false; }}, // a message not decoded
        {"grade", [](ScanRecord &r) { // graded, not decoded
             // Clearing the message matters: the row above shows that a message on a code not
             // decoded is refused as "message". With it gone, the grade that is still set is the
             // one thing left to object to.
             r.codes.at(0).decoded = false;
             r.codes.at(0).message.clear();
         }},
        {"aperture", [](ScanRecord &r) { r.codes.at(0).verification.Aperture = kIntMin; }},
        {"wavelength", [](ScanRecord &r) { r.codes.at(0).verification.Wavelength = -2; }},
        {"DPM reference", [](ScanRecord &r) { r.codes.at(0).verification.DpmReference = 1e9; }},
        {"plug-in grade", with_plugin_grade(999999)},
        {"plug-in grade", with_plugin_grade(kNaN)},
        {"outline point", with_param([](hbx_param &p) {
             // The parameter is made valid first and its location set afterwards, so that the
             // location alone is out of range. Only the second corner of the area is bad, which
             // shows that the check goes beyond the first point.
             hbx_param_init_string(&p, hbx_param_overall, "x");
             p.location_type = hbx_location_area;
             p.location.area[1].y = std::numeric_limits<int32_t>::max();
         })},
        {"parameter location", with_param([](hbx_param &p) {
             hbx_param_init_string(&p, hbx_param_overall, "x");
             p.location_type = hbx_location_line;
             p.location.line.x1 = kInf;
         })},
        {"time value", with_param([](hbx_param &p) {
             // The cast keeps the value, as 2^63 - 1 fits in 64 unsigned bits. The time therefore
             // reaches the record as a huge positive number and not as a negative one.
             hbx_param_value v{};
             hbx_value_time(&v, uint64_t(kTimeMax));
             hbx_param_init_base(&p, hbx_param_overall, 1, &v);
         })},
    };

    // The process id keeps test processes that run at the same time from writing into each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("hbx_record_range-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    DecodeManager m(IniStore(ini_new()), fs::path(HBX_STAGE_DIR) / "plugins");
    // A good scan has to be in memory before the loop, otherwise there would be nothing to show
    // that a refused load leaves it alone. One manager serves all rows, so every refusal is tried
    // on the state left by those before it.
    ASSERT_EQ(m.load(kStoredScan.string(), true), 1);
    const std::string message = m.codes().at(0).message;
    const int64_t scan_time = m.scan_time();
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        const std::string bytes = stored_scan_with(c.change);
        try {
            record_of(png_of_bytes(bytes));
            ADD_FAILURE() << "accepted";
        } catch (const ScanFileError &e) {
            // The whole text is compared, so a record refused for some other field fails the row
            // even though it was refused.
            EXPECT_EQ(std::string(e.what()), std::string("scan record: ") + c.field + " out of range");
        }
        const fs::path file = dir / ("bad-" + std::to_string(n++) + ".png");
        std::ofstream(file, std::ios::binary) << bytes;
        EXPECT_EQ(m.load(file.string(), true), HBX_DEC_MGR_ELOAD);
        // This has to be an ASSERT, since the next line indexes the first code.
        ASSERT_EQ(m.codes().size(), 1u);
        EXPECT_EQ(m.codes()[0].message, message) << "the scan in memory changed";
        EXPECT_EQ(m.scan_time(), scan_time);
        // 25 is the pixel size of the stored scan. The rows that change the reader's pixel size
        // would show here if a refused header were taken over before the rest was checked.
        EXPECT_EQ(m.reader().pixel_size, 25);
    }
    fs::remove_all(dir);
}

// Several limits share one record, since a record that loads proves all of them at once. The lower
// and upper ends of one field need separate records, as with the pixel size and the DPM gain. Only
// the decoding is tried here, without a DecodeManager.
TEST(ScanRecordRange, TheEndsOfEachRangeLoad)
{
    const Change cases[] = {
        [](ScanRecord &r) {
            r.header.scan_time = kMaxTime;
            r.header.build_time = 0;
            r.header.user = std::string(kMaxNameBytes, 'u');
            r.header.reader.pixel_size = kMinPixelUm;
            r.header.reader.base_aperture = kMaxApertureUm;
            r.header.dpm_gain = kMaxDpmGain;
            r.codes.at(0).verification.Grade = kMaxGrade;
            r.codes.at(0).verification.PassGrade = kNoGrade;
            r.codes.at(0).verification.Aperture = kMaxApertureUm;
            r.codes.at(0).quads.at(0).p[0] = {-kMaxCoordinate, kMaxCoordinate};
        },
        [](ScanRecord &r) {
            r.header.reader.pixel_size = kMaxPixelUm;
            r.header.dpm_gain = kMinDpmGain;
            // Graded must be cleared together with the grade: a code marked as graded that holds
            // -1 is refused, as the test above shows.
            r.codes.at(0).verification.Graded = 0;
            r.codes.at(0).verification.Grade = kNoGrade;
            r.codes.at(0).verification.PassGrade = kMaxGrade;
            // The upper end for the reference is derived from the largest gain, times 88/78 or
            // about 1.128, so it moves when kMaxDpmGain does.
            r.codes.at(0).dpm_reference = kMaxDpmGain * 88 / 78;
            r.codes.at(0).module_size = kMaxLengthUm;
        },
        with_plugin_grade(kNoGrade),
        with_plugin_grade(0),
    };
    for (const Change &change : cases)
        EXPECT_NO_THROW(record_of(png_of_bytes(stored_scan_with(change))));
}

// Earlier versions stored the operator's pass grade as it was typed and apertures to a metre (a
// Laetus aperture, 80 % of a large module); such files load, each value brought into range (a pass
// grade above 4 as 4, below 0 or not a number as none, an aperture as 10 mm) and named once on
// standard error and in the load's notice. What loads saves and loads again as it loaded.
TEST(ScanRecordRange, EarlierVersionsValuesLoadBroughtIntoRange)
{
    // Fields a row leaves alone keep the stored scan's values, hence the 175 for the aperture and
    // the 1.5 for the pass grade. A recommended aperture of -1 in this table means that it is not
    // compared.
    const struct {
        const char *what;
        Change change;
        double pass_grade;
        int aperture, recommended;
        const char *notice;
    } cases[] = {
        {"pass grade above 4", [](ScanRecord &r) { r.codes.at(0).verification.PassGrade = 7.2; }, 4, 175, -1,
         "code 1: pass grade 7.2 loaded as 4"},
        // Named as stored, not rounded to the grade it is loaded as.
        {"pass grade a hair above 4", [](ScanRecord &r) { r.codes.at(0).verification.PassGrade = 4.0000001; }, 4, 175,
         -1, "code 1: pass grade 4.0000001 loaded as 4"},
        {"pass grade below 0", [](ScanRecord &r) { r.codes.at(0).verification.PassGrade = -3; }, -1, 175, -1,
         "code 1: pass grade -3 loaded as none"},
        {"pass grade not a number", [](ScanRecord &r) { r.codes.at(0).verification.PassGrade = kNaN; }, -1, 175, -1,
         "code 1: pass grade nan loaded as none"},
        {"Laetus aperture of a metre",
         [](ScanRecord &r) {
             // Both apertures are set so that one load has two values to bring into range. The
             // notice then holds two entries joined by "; ", the recommended aperture first.
             r.codes.at(0).recommended_aperture = 1000000;
             r.codes.at(0).verification.Aperture = 1000000;
         },
         1.5, kMaxApertureUm, kMaxApertureUm,
         "code 1: recommended aperture 1000000 µm loaded as 10000 µm; code 1: aperture 1000000 µm loaded as 10000 µm"},
    };
    const fs::path dir = fs::temp_directory_path() / ("hbx_record_earlier-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / ("earlier-" + std::to_string(n) + ".png");
        // The number is raised here and not in the line before, so that both files of a row carry
        // the same one.
        const fs::path again = dir / ("again-" + std::to_string(n++) + ".png");
        std::ofstream(file, std::ios::binary) << stored_scan_with(c.change);
        // A new manager for each row, so that the codes and the notice can only come from this
        // load.
        DecodeManager m(IniStore(ini_new()), fs::path(HBX_STAGE_DIR) / "plugins");
        // A failing ASSERT inside the lambda leaves only the lambda, not the test. The check of
        // the code count that follows is what stops the test before a missing code is indexed.
        const std::string log = hbx::test::captured_stderr([&] { ASSERT_EQ(m.load(file.string(), true), 1); });
        ASSERT_EQ(m.codes().size(), 1u);
        const Code &code = m.codes()[0];
        // Exact comparison is right here: the expected grades are 4, -1 and 1.5, all held exactly
        // by a double, and a stored NaN has become -1 by now.
        EXPECT_EQ(code.verification.PassGrade, c.pass_grade);
        EXPECT_EQ(code.verification.Aperture, c.aperture);
        if (c.recommended >= 0) {
            EXPECT_EQ(code.recommended_aperture, c.recommended);
        }
        EXPECT_EQ(m.load_notice(), c.notice);
        // Counts the full notice in the captured output, so a value reported twice during one load
        // fails as surely as one not reported.
        EXPECT_EQ(hbx::test::occurrences(log, c.notice), 1u) << log;

        // The round trip shows that the corrected values are what gets saved. A 7.2 loaded as 4 is
        // written as 4, so the second load finds nothing to change and its notice is empty.
        ASSERT_EQ(m.save(again.string()), 0);
        DecodeManager back(IniStore(ini_new()), fs::path(HBX_STAGE_DIR) / "plugins");
        ASSERT_EQ(back.load(again.string(), true), 1);
        EXPECT_EQ(back.codes()[0].verification.PassGrade, c.pass_grade);
        EXPECT_EQ(back.codes()[0].verification.Aperture, c.aperture);
        EXPECT_EQ(back.load_notice(), "");
    }
    fs::remove_all(dir);
}

} // namespace

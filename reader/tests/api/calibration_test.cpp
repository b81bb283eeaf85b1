// Exposure search, field calibration and user calibration on the simulated reader: what they measure,
// what they store (EEPROM, reader INI), what they refuse before touching anything, and what the
// corrected frames read afterwards.
#include <array>
#include <cmath>
#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <csignal>

#include <hbx/ini.h>

#include "sim_fixture.h"

namespace {

constexpr uint32_t kSerial = 0x01a2f;
constexpr int kW = 1280, kH = 960;

iquad rect(int x0, int y0, int x1, int y1) { return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}; }

class Calibration : public SimIniTest {
protected:
    // A reader of this preset, activated with its information read and its lights on.
    int reader(int preset = HBXR_SIM_FACTORY)
    {
        const int id = hbxr_sim_attach(preset, kSerial);
        EXPECT_GT(id, 0);
        EXPECT_EQ(hbxr_activate(kSerial), 0);
        info();
        EXPECT_EQ(hbxr_lights_on(), 0);
        hbxr_sim_clear_requests(id);
        return id;
    }

    // Writes a factory record of 15 um pixels into a reader that has none; the record as stored.
    hbxr_info give_factory_record()
    {
        hbxr_info rec{};
        rec.pixel_size = 15.0;
        rec.base_aperture = 80.0;
        rec.wavelength = 660;
        EXPECT_EQ(hbxr_set_info(&rec), 0);
        return rec;
    }

    std::vector<uint16_t> scan()
    {
        const hbxr_info i = info();
        std::vector<uint16_t> px(size_t(i.width) * i.height);
        EXPECT_EQ(hbxr_getscan(px.data(), uint32_t(px.size() * 2)), 0);
        return px;
    }

    static std::vector<uint8_t> eeprom(int id, uint32_t address, uint32_t length)
    {
        std::vector<uint8_t> out(length);
        hbxr_sim_read_eeprom(id, address, out.data(), length);
        return out;
    }

    // Mean of the frame over [x0, x1) x [y0, y1), as a fraction of 65535.
    static double mean(const std::vector<uint16_t> &px, int w, int x0, int y0, int x1, int y1)
    {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += px[size_t(y * w + x)];
        return sum / double((x1 - x0) * (y1 - y0)) / 65535.0;
    }

    // Every pixel of the full frame within 1 % of reflectance r.
    static void expect_reads(const std::vector<uint16_t> &px, double r)
    {
        const auto [lo, hi] = std::minmax_element(px.begin(), px.end());
        EXPECT_NEAR(*lo, r * 65535, 0.01 * r * 65535) << "darkest pixel at " << (lo - px.begin());
        EXPECT_NEAR(*hi, r * 65535, 0.01 * r * 65535) << "brightest pixel at " << (hi - px.begin());
    }
};

// Field calibration over a uniform 90 % target with 15 um pixels: 160-pixel segments, an 8 x 6 grid
// written in one block, and the target reading 90 % everywhere afterwards, as it reads on the
// program's simulated reader as it comes from the factory.
TEST_F(Calibration, FieldCalibrationOfAUniformTarget)
{
    const int id = reader(HBXR_SIM_READER);
    const hbxr_info rec = give_factory_record();
    hbxr_sim_clear_requests(id);
    ASSERT_EQ(hbxr_calib_field(0.9), 0);
    std::vector<SimRequest> writes;
    for (auto &r : sim_controls(id))
        if (r.rec.request == 0xBA && r.rec.type == 0x40)
            writes.push_back(r);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].rec.value, 0x4412);
    ASSERT_EQ(writes[0].data.size(), 196u);
    EXPECT_EQ(std::vector<uint8_t>(writes[0].data.begin(), writes[0].data.begin() + 4), (std::vector<uint8_t>{0, 8, 0, 6}));
    expect_reads(scan(), 0.9);

    // The grid stays on the reader: the next activation loads it.
    ASSERT_EQ(hbxr_activate(kSerial), 0);
    EXPECT_EQ(info().factory_time, rec.factory_time);
    hbxr_lights_on();
    const uint16_t exposure = state(id).exposure;
    hbxr_set_exposure(exposure); // the camera keeps the search's exposure
    expect_reads(scan(), 0.9);

    hbxr_deactivate();
    const int program = hbxr_sim_attach(HBXR_SIM_PROGRAM, 0x05101);
    hbxr_sim_set_noise(program, 0, 0);
    hbxr_sim_set_scene(program, HBXR_SIM_SCENE_UNIFORM, 0.9, 0);
    ASSERT_EQ(hbxr_activate(0x05101), 0);
    info();
    hbxr_lights_on();
    expect_reads(scan(), 0.9);
}

// The segment levels from exact raw frames: lit mean 45000 over a dark offset of 100 at target 0.9
// gives calmax round(49988.9) = 49989. A 320 x 160 sensor at 15 um gives two 160-pixel segments.
TEST_F(Calibration, FieldCalibrationLevelsAndRefusals)
{
    struct Case {
        const char *name;
        uint16_t lit1, dark1; // the second segment; the first is lit 45000, dark 1000
        int result;
        std::vector<uint8_t> stored; // segments (dark offset, calmax) as written, when written
    };
    const Case cases[] = {
        {"dark offset 100", 45000, 1100, 0, {0, 0, 0xC3, 0x50, 0, 100, 0xC3, 0x45}}, // 50000, 49989
        {"calmax overflow", 60000, 1000, HBXR_EFAILED, {}},                         // 66666.7
        {"lit below its dark offset", 1500, 3000, HBXR_EFAILED, {}},                // calmax 1444.4 < 2000
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        next_case();
        const int id = hbxr_sim_attach(HBXR_SIM_FACTORY, kSerial);
        hbxr_sim_set_sensor(id, 320, 160);
        std::vector<uint16_t> lit(320 * 160), dark(320 * 160);
        for (int y = 0; y < 160; ++y) {
            for (int x = 0; x < 320; ++x) {
                lit[size_t(y * 320 + x)] = x < 160 ? 45000 : c.lit1;
                dark[size_t(y * 320 + x)] = x < 160 ? 1000 : c.dark1;
            }
        }
        hbxr_sim_set_raw_frames(id, lit.data(), dark.data(), uint32_t(lit.size()));
        ASSERT_EQ(hbxr_activate(kSerial), 0);
        info();
        const auto before = eeprom(id, 0x4412, 4 + 8 * 6 * 4);
        EXPECT_EQ(hbxr_calib_field(0.9), c.result);
        if (c.result == 0) {
            EXPECT_EQ(eeprom(id, 0x4412, 4), (std::vector<uint8_t>{0, 2, 0, 1}));
            EXPECT_EQ(eeprom(id, 0x4416, 8), c.stored);
        } else {
            EXPECT_EQ(eeprom(id, 0x4412, uint32_t(before.size())), before);
        }
    }
}

// Refused before anything in memory, on the reader or in its EEPROM changes: scans read as before.
TEST_F(Calibration, FieldCalibrationRefusesBadSettingsUntouched)
{
    struct Case {
        const char *name;
        uint32_t pixel_nm;
        double target;
        int preview; // 1 preview, 2 a window short of the full frame
        int result;
    };
    const Case cases[] = {
        {"pixel size 0", 0, 0.9, 0, HBXR_EFAILED},
        {"pixel size above 7000 um", 7000001, 0.9, 0, HBXR_EFAILED},
        {"target 0", 15000, 0.0, 0, HBXR_EFAILED},
        {"target above 1", 15000, 1.5, 0, HBXR_EFAILED},
        {"target not a number", 15000, std::nan(""), 0, HBXR_EFAILED},
        {"preview", 15000, 0.9, 1, HBXR_EINVAL},
        {"a window short of the full frame", 15000, 0.9, 2, HBXR_EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        next_case();
        const int id = hbxr_sim_attach(HBXR_SIM_FACTORY, kSerial);
        const std::array<uint8_t, 4> nm = {uint8_t(c.pixel_nm >> 24), uint8_t(c.pixel_nm >> 16),
                                           uint8_t(c.pixel_nm >> 8), uint8_t(c.pixel_nm)};
        hbxr_sim_write_eeprom(id, 0x4408, nm.data(), 4);
        ASSERT_EQ(hbxr_activate(kSerial), 0);
        info();
        hbxr_lights_on();
        if (c.preview == 1) {
            ASSERT_EQ(hbxr_preview_mode(1), 0);
        } else if (c.preview == 2) {
            ASSERT_EQ(hbxr_set_img_dim(640, 480), 0);
        }
        const auto frame = scan();
        const auto grid = eeprom(id, 0x4412, 4 + 8 * 6 * 4);
        const uint16_t exposure = state(id).exposure;
        hbxr_sim_clear_requests(id);
        EXPECT_EQ(hbxr_calib_field(c.target), c.result);
        EXPECT_TRUE(sim_controls(id).empty()); // nothing asked of the reader
        EXPECT_EQ(state(id).exposure, exposure);
        EXPECT_EQ(eeprom(id, 0x4412, uint32_t(grid.size())), grid);
        EXPECT_TRUE(scan() == frame);
    }
}

// The search over a small flat area at the centre of a white target (no field calibration: raw
// frames) ends within 4 exposure units of where the area's upper edge, the first of the histogram's
// 1/99 steps above the area's level, first rises above 95 % of the target.
TEST_F(Calibration, ExposureSearchEndsAtTheEdgeCrossing)
{
    const int id = reader(HBXR_SIM_READER);
    hbxr_sim_set_scene(id, HBXR_SIM_SCENE_UNIFORM, 1.0, 0);
    const iquad area = rect(630, 470, 650, 490);
    for (double target : {0.9, 0.5}) {
        SCOPED_TRACE(target);
        hbxr_sim_clear_requests(id);
        ASSERT_EQ(hbxr_start_user_calib(target, 0.05, &area), 0);
        const int found = state(id).exposure;
        // Bisection of 0..1000 down to 4 units: eight steps, two scans each.
        int steps = 0, scans = 0;
        for (auto &r : sim_controls(id)) {
            steps += r.rec.request == 0xB7 ? 1 : 0;
            scans += r.rec.request == 0xB1 ? 1 : 0;
        }
        EXPECT_EQ(steps, 8);
        EXPECT_EQ(scans, 16);
        const auto above = [&](int exposure) {
            hbxr_set_exposure(uint16_t(exposure));
            const auto px = scan();
            uint16_t top = 0;
            for (int y = 470; y <= 490; ++y)
                for (int x = 630; x <= 650; ++x)
                    top = std::max(top, px[size_t(y * kW + x)]);
            // The edge is the first step above the area's level.
            const long step = std::lround(top * 99.0 / 65535.0) + 1;
            return std::lround(step * 65535.0 / 99.0) > target * 65535 * 0.95;
        };
        int crossing = 0;
        for (int lo = 0, hi = 1000; hi - lo > 1;) {
            const int mid = (lo + hi) / 2;
            (above(mid) ? hi : lo) = mid;
            crossing = hi;
        }
        EXPECT_LE(std::abs(found - crossing), 4) << "found " << found << ", crossing at " << crossing;
    }
}

// End of a user calibration: the levels of the card as measured, stored in the serial's section with
// the time of the clock and the exposure of the start; refused, with the INI untouched, when the
// levels leave their ranges or the reflectances make no card.
TEST_F(Calibration, EndStoresTheLevelsOrRefusesUntouched)
{
    const std::string other = "[general]\ngetscan_retry=1\n[00abc]\ntime=1709000000\nexposure=7\ncalmin=100\ncalmax=60000\n";
    use_ini(other);
    const int id = reader();
    const iquad area = rect(400, 300, 880, 660);
    ASSERT_EQ(hbxr_start_user_calib(0.9, 0.05, &area), 0);
    struct Case {
        const char *name;
        double rmax_ref, rmin_ref, rmax_meas, rmin_meas;
    };
    const Case refused[] = {
        {"measured exactly as printed: calmin 0", 0.90, 0.05, 0.90, 0.05},
        {"card maximum not above its minimum", 0.05, 0.05, 0.85, 0.10},
        {"card maximum below its minimum", 0.05, 0.90, 0.85, 0.10},
        {"card maximum 0", 0.0, -0.1, 0.85, 0.10},
        {"not a number", 0.90, 0.05, std::nan(""), 0.10},
        {"infinite", 0.90, 0.05, INFINITY, 0.10},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hbxr_end_user_calib(c.rmax_ref, c.rmin_ref, c.rmax_meas, c.rmin_meas), HBXR_EFAILED);
        EXPECT_EQ(read_text(ini_path_), other);
    }
    const uint16_t exposure = state(id).exposure;
    ASSERT_EQ(hbxr_end_user_calib(0.90, 0.05, 0.85, 0.10), 0);
    std::unique_ptr<ini, void (*)(ini *)> stored(ini_load(ini_path_.c_str()), ini_free);
    ASSERT_TRUE(stored);
    // The virtual clock started at kSimStartMs with its count at 1.
    EXPECT_EQ(ini_get_int64(stored.get(), "01a2f", "time", 0), (kSimStartMs - 1 + hbxr_sim_clock_ms()) / 1000);
    EXPECT_EQ(ini_get_int(stored.get(), "01a2f", "exposure", 0), exposure);
    EXPECT_EQ(ini_get_long(stored.get(), "01a2f", "calmin", 0), 3662);
    EXPECT_EQ(ini_get_long(stored.get(), "01a2f", "calmax", 0), 61487);
    // Other readers' calibrations and the settings stay, and the old file is kept beside it.
    EXPECT_EQ(ini_get_long(stored.get(), "00abc", "calmax", 0), 60000);
    EXPECT_EQ(ini_get_int(stored.get(), "general", "getscan_retry", 0), 1);
    EXPECT_EQ(read_text(ini_path_ + ".bak"), other);
    EXPECT_EQ(info().user_time, ini_get_int64(stored.get(), "01a2f", "time", 0));
}

// A section another station added to the shared file after this one loaded it survives the rewrite.
TEST_F(Calibration, RewriteKeepsWhatOthersWroteMeanwhile)
{
    use_ini("[general]\n");
    reader();
    std::ofstream(ini_path_, std::ios::binary | std::ios::app) << "[00abc]\ncalmax=60000\n";
    ASSERT_EQ(hbxr_end_user_calib(0.90, 0.05, 0.85, 0.10), 0);
    const std::string text = read_text(ini_path_);
    EXPECT_NE(text.find("[00abc]"), std::string::npos) << text;
    EXPECT_NE(text.find("calmax=61487"), std::string::npos) << text;
}

// A file that exists but did not load is never overwritten; a missing one is created.
TEST_F(Calibration, UnreadableIniIsNeverOverwritten)
{
    const std::string garbage = "[01a2f\ntime=1\n\x01\x02 not an INI file\n";
    std::ofstream(ini_path_, std::ios::binary) << garbage;
    ASSERT_EQ(hbxr_init(ini_path_.c_str()), HBXR_EFILE);
    reader();
    EXPECT_EQ(hbxr_end_user_calib(0.90, 0.05, 0.85, 0.10), HBXR_EFILE);
    EXPECT_EQ(read_text(ini_path_), garbage);
    // Mended since by someone else: still not this program's to overwrite until it loads it.
    const std::string mended = "[00abc]\ncalmax=60000\n";
    std::ofstream(ini_path_, std::ios::binary) << mended;
    EXPECT_EQ(hbxr_end_user_calib(0.90, 0.05, 0.85, 0.10), HBXR_EFILE);
    EXPECT_EQ(read_text(ini_path_), mended);

    std::remove(ini_path_.c_str());
    ASSERT_EQ(hbxr_init(ini_path_.c_str()), HBXR_EFILE);
    EXPECT_EQ(hbxr_end_user_calib(0.90, 0.05, 0.85, 0.10), 0);
    std::unique_ptr<ini, void (*)(ini *)> stored(ini_load(ini_path_.c_str()), ini_free);
    ASSERT_TRUE(stored);
    EXPECT_EQ(ini_get_long(stored.get(), "01a2f", "calmin", 0), 3662);
}

// A write cut short (here by a file-size limit, in a child process) puts the old content back and
// gives -5; a roll-back then loads what the file holds, not the levels that were not stored.
TEST_F(Calibration, FailedWriteRestoresTheOldContent)
{
    const std::string old = "[general]\ngetscan_retry=1\n";
    use_ini(old);
    reader();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{old.size() + 8, old.size() + 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool failed = hbxr_end_user_calib(0.90, 0.05, 0.85, 0.10) == HBXR_EFILE;
        const bool unchanged = read_text(ini_path_) == old;
        hbxr_info i{};
        const bool rolled_back = hbxr_rollback_user_calib() == 0 && hbxr_get_info(&i) == 0 && i.user_time == 0;
        std::exit(failed && unchanged && rolled_back ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// The calibration log, written as it is before hbxr_init: the levels with two decimals, the segment
// dimension of the field calibration.
TEST(CalibrationLog, LevelsAndSegmentDimension)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ::testing::TempDir() + "hbxr_calib_log_" + std::to_string(::getpid()) + ".log";
    const auto child = [&] {
        hbxr_sim_reset();
        hbxr_sim_virtual_clock(kSimStartMs);
        hbxr_sim_attach(HBXR_SIM_FACTORY, kSerial);
        hbxr_set_log_file(path.c_str());
        hbxr_activate(kSerial);
        hbxr_info info{};
        hbxr_get_info(&info);
        const bool end = hbxr_end_user_calib(0.90, 0.05, 0.85, 0.10) == 0;
        const bool field = hbxr_calib_field(0.9) == 0;
        hbxr_set_log_file(nullptr);
        const std::string text = read_text(path);
        const bool logged = text.find("User calibration (0.90, 0.05)\n\tCalmax: 61487.25\n\tCalmin: 3662.25\n") !=
                                std::string::npos &&
                            text.find("\tSegment dimension: 160\n") != std::string::npos;
        std::exit(end && field && logged ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

// Field and user calibration together: the card (5 % and 90 % patches) measured on field-corrected
// frames after the start; then uniform targets read within 1 % of their reflectance. A roll-back
// restores the stored state; removing the user calibration leaves field-corrected frames, which read
// the level model of the calibration; removing all calibration leaves raw frames.
TEST_F(Calibration, FieldThenUserCalibrationReadTrueReflectance)
{
    use_ini("[general]\n");
    const int id = reader(HBXR_SIM_READER);
    give_factory_record();
    ASSERT_EQ(hbxr_calib_field(0.9), 0);

    hbxr_sim_set_scene(id, HBXR_SIM_SCENE_CARD, 0.05, 0.90);
    const iquad light_patch = rect(kW / 2 + 40, 40, kW - 41, kH - 41);
    ASSERT_EQ(hbxr_start_user_calib(0.90, 0.05, &light_patch), 0);
    const auto card = scan();
    const double rmax_meas = mean(card, kW, kW / 2 + 40, 40, kW - 40, kH - 40);
    const double rmin_meas = mean(card, kW, 40, 40, kW / 2 - 40, kH - 40);
    ASSERT_EQ(hbxr_end_user_calib(0.90, 0.05, rmax_meas, rmin_meas), 0);
    EXPECT_GT(info().user_time, 0);

    for (double r : {0.2, 0.8}) {
        SCOPED_TRACE(r);
        hbxr_sim_set_scene(id, HBXR_SIM_SCENE_UNIFORM, r, 0);
        expect_reads(scan(), r);
    }
    const auto stored = scan();
    ASSERT_EQ(hbxr_start_user_calib(0.5, 0.05, &light_patch), 0);
    EXPECT_FALSE(scan() == stored);
    ASSERT_EQ(hbxr_rollback_user_calib(), 0);
    EXPECT_TRUE(scan() == stored);

    // The level model: field-corrected, a surface of reflectance R reads c0 + R x (c1 - c0).
    std::unique_ptr<ini, void (*)(ini *)> levels(ini_load(ini_path_.c_str()), ini_free);
    const double c0 = ini_get_long(levels.get(), "01a2f", "calmin", 0) / 65535.0;
    const double c1 = ini_get_long(levels.get(), "01a2f", "calmax", 0) / 65535.0;
    hbxr_remove_user_calib();
    expect_reads(scan(), c0 + 0.8 * (c1 - c0));

    // Raw: the sensor model itself at the camera's exposure.
    hbxr_remove_calib();
    const auto raw = scan();
    const double e = state(id).exposure;
    for (const auto &[x, y] : {std::pair{0, 0}, std::pair{kW / 2, kH / 2}, std::pair{kW - 1, kH - 1}, std::pair{100, 700}}) {
        const double cx = (kW - 1) / 2.0, cy = (kH - 1) / 2.0;
        const double g = 1.0 - 0.1 * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (cx * cx + cy * cy);
        const double model = 1500 + 400.0 * (x + y) / (kW - 1 + kH - 1) + 120 * e * g * 0.8;
        EXPECT_NEAR(raw[size_t(y * kW + x)], model, 1.0) << x << ", " << y;
    }
}

} // namespace

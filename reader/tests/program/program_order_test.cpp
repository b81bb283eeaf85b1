// The program's calling order on the simulated reader it gets with HBX_READER=sim, on the real clock:
// set-up, listing and activation, scanning in preview and in a window, a user calibration on a
// two-patch card from a worker thread, closing.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <hbx/reader.h>
#include <hbx/reader_sim.h>

namespace {

std::atomic<int> arrivals = 0;
void on_plug(void *, int arrived) { arrivals += arrived; }

// Mean reflectance of [x0, x1) x [y0, y1) of a frame of width w.
double mean(const std::vector<uint16_t> &px, int w, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += px[size_t(y * w + x)];
    return sum / double((x1 - x0) * (y1 - y0)) / 65535.0;
}

std::vector<uint16_t> scan(hbxr_info &info)
{
    EXPECT_EQ(hbxr_get_info(&info), 0);
    std::vector<uint16_t> px(size_t(info.width) * info.height);
    EXPECT_EQ(hbxr_getscan(px.data(), uint32_t(px.size() * 2)), 0);
    return px;
}

TEST(ProgramOrder, ListActivateScanCalibrateClose)
{
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("hbxr_program_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto ini = dir / "reader.ini";
    std::ofstream(ini) << "[general]\n";
    std::ofstream(dir / "pm_qos");

    // 1. Log, INI, hot-plug notification.
    ASSERT_EQ(hbxr_set_log_file((dir / "reader.log").c_str()), 0);
    ASSERT_EQ(hbxr_init(ini.c_str()), 0);
    ASSERT_EQ(hbxr_notify(nullptr, &on_plug), 0);

    // 2. Listed, no driver problem, activated with a factory calibration, lights on, trigger polled.
    uint32_t list[10] = {};
    ASSERT_EQ(hbxr_enum(list, 10), 1);
    EXPECT_EQ(list[0], HBXR_SIM_PROGRAM_SERIAL);
    EXPECT_EQ(hbxr_has_driver_problem(), 0);
    ASSERT_EQ(hbxr_activate(list[0]), 0);
    hbxr_info info{};
    ASSERT_EQ(hbxr_get_info(&info), 0);
    EXPECT_GT(info.factory_time, 0);
    EXPECT_EQ(info.user_time, 0);
    ASSERT_EQ(hbxr_lights_on(), 0);
    EXPECT_EQ(hbxr_trigger_pressed(), 0);

    // 3. Scanning: preview, then a window.
    hbxr_sim_set_pm_qos_path((dir / "pm_qos").c_str());
    ASSERT_EQ(hbxr_set_powersave(0), 0);
    ASSERT_EQ(hbxr_preview_mode(1), 0);
    auto preview = scan(info);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_EQ(hbxr_get_preview_mode(), 1);
    ASSERT_EQ(hbxr_set_img_offset(400, 200), 0);
    ASSERT_EQ(hbxr_set_img_dim(400, 200), 0);
    auto window = scan(info);
    EXPECT_EQ(info.width, 400);
    EXPECT_EQ(info.height, 200);
    EXPECT_EQ(info.offset_x, 400);
    EXPECT_EQ(info.offset_y, 200);
    EXPECT_EQ(hbxr_get_preview_mode(), 0);
    // Both show the calibration card the reader starts with: dark modules on a light ground.
    for (const auto *frame : {&preview, &window}) {
        const auto [lo, hi] = std::minmax_element(frame->begin(), frame->end());
        EXPECT_LT(*lo, 0.15 * 65535);
        EXPECT_GT(*hi, 0.8 * 65535);
    }
    ASSERT_EQ(hbxr_set_powersave(1), 0);

    // 4. User calibration on a two-patch card, started on a worker thread with power save off,
    //    measured on the frames after the start, ended, the information read again.
    const int id = 1; // the reader the library started with
    ASSERT_EQ(hbxr_sim_set_scene(id, HBXR_SIM_SCENE_CARD, 0.05, 0.90), 0);
    ASSERT_EQ(hbxr_set_img_offset(0, 0), 0);
    ASSERT_EQ(hbxr_set_img_dim(1280, 960), 0);
    ASSERT_EQ(hbxr_set_powersave(0), 0);
    const iquad light_patch{{{680, 40}, {1239, 40}, {1239, 919}, {680, 919}}};
    int started = -1;
    std::thread([&] { started = hbxr_start_user_calib(0.90, 0.05, &light_patch); }).join();
    ASSERT_EQ(started, 0);
    const auto card = scan(info);
    const double rmax = mean(card, 1280, 680, 40, 1240, 920), rmin = mean(card, 1280, 40, 40, 600, 920);
    ASSERT_EQ(hbxr_end_user_calib(0.90, 0.05, rmax, rmin), 0);
    ASSERT_EQ(hbxr_get_info(&info), 0);
    EXPECT_GE(info.user_time, info.factory_time);
    EXPECT_GT(info.user_time, 0);
    ASSERT_EQ(hbxr_set_powersave(1), 0);

    // The card reads as printed now.
    const auto calibrated = scan(info);
    EXPECT_NEAR(mean(calibrated, 1280, 680, 40, 1240, 920), 0.90, 0.01);
    EXPECT_NEAR(mean(calibrated, 1280, 40, 40, 600, 920), 0.05, 0.01);

    // 5. Closing.
    EXPECT_EQ(hbxr_lights_off(), 0);
    EXPECT_EQ(hbxr_deactivate(), 0);
    EXPECT_EQ(hbxr_exit(), 0);
    hbxr_set_log_file(nullptr);
    std::ifstream stored(ini);
    const std::string text((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[05100]"), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

} // namespace

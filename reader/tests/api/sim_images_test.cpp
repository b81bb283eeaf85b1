// The program's simulated reader: calibrated as it comes from the factory, never quite still, and
// showing the PNG images of its folder, switched by serial and file name.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <hbx/png_out.h>

#include "sim_fixture.h"

namespace {

constexpr int kW = 1280, kH = 960;

// A 16-bit grey PNG whose left half has reflectance `left` and right half `right`.
void write_halves(const std::filesystem::path &path, int w, int h, double left, double right)
{
    std::vector<uint16_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y * w + x)] = uint16_t(std::lround((x < w / 2 ? left : right) * 65535));
    const img im{px.data(), w, h};
    dyn_array png{};
    ASSERT_EQ(img_save_png_buf(&png, &im, 0), 0);
    std::ofstream(path, std::ios::binary).write(static_cast<const char *>(png.items), std::streamsize(png.count));
    std::free(png.items);
}

class ProgramReader : public SimTest {};

TEST_F(ProgramReader, FactoryCalibratedWithLightNoiseShowingTheCard)
{
    const int id = hbxr_sim_attach(HBXR_SIM_PROGRAM, HBXR_SIM_PROGRAM_SERIAL);
    ASSERT_EQ(hbxr_activate(HBXR_SIM_PROGRAM_SERIAL), 0);
    hbxr_info info{};
    ASSERT_EQ(hbxr_get_info(&info), 0);
    EXPECT_EQ(info.factory_time, 1705276800); // a fixed time past: user calibrations from then on count
    EXPECT_DOUBLE_EQ(info.pixel_size, 15.0);
    EXPECT_EQ(info.wavelength, 660);
    EXPECT_EQ(info.user_time, 0);
    EXPECT_EQ(info.simulated, 1); // whatever takes its grades knows them for a simulated reader's
    ASSERT_EQ(hbxr_lights_on(), 0);

    std::vector<uint16_t> a(size_t(kW) * kH), b(a.size());
    ASSERT_EQ(hbxr_getscan(a.data(), uint32_t(a.size() * 2)), 0);
    ASSERT_EQ(hbxr_getscan(b.data(), uint32_t(b.size() * 2)), 0);
    // The card: a Data Matrix at 3 % and 88 % in the middle, its light ground around it.
    size_t dark = 0, light = 0;
    for (int y = kH / 2 - 200; y < kH / 2 + 200; ++y) {
        for (int x = kW / 2 - 200; x < kW / 2 + 200; ++x) {
            const double r = a[size_t(y * kW + x)] / 65535.0;
            dark += r < 0.1 ? 1 : 0;
            light += r > 0.8 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 20000u);
    EXPECT_GT(light, 20000u);
    EXPECT_NEAR(a[size_t(20 * kW + 20)] / 65535.0, 0.88, 0.03);
    // Light noise: frames differ, by little.
    double diff = 0;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        diff += d * d;
        differing += d != 0 ? 1 : 0;
    }
    EXPECT_GT(differing, a.size() / 2);
    EXPECT_LT(std::sqrt(diff / double(a.size())), 0.005 * 65535);
    (void)id;
}

// Without a folder the program's reader shows what the program folder holds: the calibration card
// first, then the station's sample scenes in file-name order. hbxr_sim_next_scene moves it on as an
// operator putting the next item under it would; a reader whose scene was set otherwise keeps it.
TEST_F(ProgramReader, DefaultScenesFollowOneAnother)
{
    const int id = hbxr_sim_attach(HBXR_SIM_PROGRAM, HBXR_SIM_PROGRAM_SERIAL);
    ASSERT_EQ(hbxr_sim_set_noise(id, 0, 0), 0);
    ASSERT_EQ(hbxr_activate(HBXR_SIM_PROGRAM_SERIAL), 0);
    hbxr_info info{};
    ASSERT_EQ(hbxr_get_info(&info), 0);
    ASSERT_EQ(hbxr_lights_on(), 0);
    const auto scan = [] {
        std::vector<uint16_t> px(size_t(kW) * kH);
        EXPECT_EQ(hbxr_getscan(px.data(), uint32_t(px.size() * 2)), 0);
        return px;
    };
    const auto card = scan();
    ASSERT_EQ(hbxr_sim_show(HBXR_SIM_PROGRAM_SERIAL, "calibration-card.png"), 0);
    EXPECT_EQ(scan(), card);

    ASSERT_EQ(hbxr_sim_next_scene(HBXR_SIM_PROGRAM_SERIAL), 0);
    const auto first = scan();
    EXPECT_NE(first, card);
    ASSERT_EQ(hbxr_sim_show(HBXR_SIM_PROGRAM_SERIAL, "datamatrix-gs1.png"), 0); // the first by name
    EXPECT_EQ(scan(), first);
    ASSERT_EQ(hbxr_sim_next_scene(HBXR_SIM_PROGRAM_SERIAL), 0);
    const auto second = scan();
    ASSERT_EQ(hbxr_sim_show(HBXR_SIM_PROGRAM_SERIAL, "datamatrix.png"), 0);
    EXPECT_EQ(scan(), second);
    ASSERT_EQ(hbxr_sim_show(HBXR_SIM_PROGRAM_SERIAL, "several-symbols.png"), 0); // the last
    ASSERT_EQ(hbxr_sim_next_scene(HBXR_SIM_PROGRAM_SERIAL), 0);
    EXPECT_EQ(scan(), card); // round again

    // A scene set by hand stays.
    ASSERT_EQ(hbxr_sim_set_scene(id, HBXR_SIM_SCENE_UNIFORM, 0.5, 0), 0);
    const auto uniform = scan();
    EXPECT_EQ(hbxr_sim_next_scene(HBXR_SIM_PROGRAM_SERIAL), 1);
    EXPECT_EQ(scan(), uniform);
    EXPECT_EQ(hbxr_sim_next_scene(0x12345), HBXR_EINVAL);
}

// The images of a folder given as HBX_READER=sim:<folder>, which the library reads when it starts:
// so in a fresh process. PNG files only, in subfolders too, in file-name order with the card; a file
// that is no image is passed over by "next" and refused by name; images larger than the sensor are
// shrunk to fit, and every image is centred.
TEST(SimImages, FolderImagesByNameAndInTurn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("hbxr_images_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "sub");
    write_halves(folder / "b-halves.png", 200, 100, 0.1, 0.9);
    write_halves(folder / "sub" / "C-wide.PNG", 2560, 200, 0.1, 0.9);
    std::ofstream(folder / "a-broken.png") << "not a PNG file";
    std::ofstream(folder / "notes.txt") << "not an image";
    const auto child = [&] {
        setenv("HBX_READER", ("sim:" + folder.string()).c_str(), 1);
        bool ok = true;
        const auto check = [&](bool c, const char *what) {
            if (!c)
                std::fprintf(stderr, "failed: %s\n", what);
            ok = ok && c;
        };
        uint32_t list[10] = {};
        check(hbxr_enum(list, 10) == 1 && list[0] == HBXR_SIM_PROGRAM_SERIAL, "the program's reader is there");
        hbxr_sim_virtual_clock(kSimStartMs);
        hbxr_sim_set_noise(1, 0, 0);
        check(hbxr_activate(HBXR_SIM_PROGRAM_SERIAL) == 0, "activated");
        hbxr_info info{};
        hbxr_get_info(&info);
        hbxr_lights_on();
        std::vector<uint16_t> px(size_t(kW) * kH);
        const auto reads = [&](int x, int y, double lo, double hi) {
            const double r = px[size_t(y * kW + x)] / 65535.0;
            return r >= lo && r <= hi;
        };
        const auto scan = [&] { return hbxr_getscan(px.data(), uint32_t(px.size() * 2)) == 0; };
        // First in name order: the wide image, shrunk by 2 to 1280 x 100 in rows 430..529.
        check(scan(), "scan");
        check(reads(320, 480, 0, 0.3) && reads(960, 480, 0.7, 1) && reads(640, 100, 0.35, 0.65), "the wide image");
        // Next: the broken file is passed over, the halves come, centred at (540, 430).
        check(hbxr_sim_show(HBXR_SIM_PROGRAM_SERIAL, nullptr) == 0 && scan(), "next");
        check(reads(590, 480, 0, 0.3) && reads(690, 480, 0.7, 1) && reads(500, 480, 0.35, 0.65) &&
                  reads(640, 300, 0.35, 0.65),
              "the halves");
        check(hbxr_sim_show(HBXR_SIM_PROGRAM_SERIAL, "a-broken.png") == HBXR_EFILE && scan() &&
                  reads(590, 480, 0, 0.3),
              "a broken file refused, the scene kept");
        check(hbxr_sim_show(HBXR_SIM_PROGRAM_SERIAL, "calibration-card.png") == 0 && scan() &&
                  reads(20, 20, 0.85, 0.91),
              "the card by name");
        check(hbxr_sim_show(HBXR_SIM_PROGRAM_SERIAL, nullptr) == 0 && scan() && reads(320, 480, 0, 0.3), "wrapped");
        check(hbxr_sim_show(HBXR_SIM_PROGRAM_SERIAL, "notes.txt") == HBXR_EINVAL, "not an image of the list");
        check(hbxr_sim_show(0x12345, nullptr) == HBXR_EINVAL, "no such reader");
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(folder);
}

} // namespace

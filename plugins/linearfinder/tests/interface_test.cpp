// The exports' edge cases: result capacity, zoom and scale, Sauvola on a uniform image, the drawing
// and message callbacks, the continue callback, the section name, settings OpenCV refuses and
// settings that cannot search. Leaks show under the sanitizer build.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include "finder_host.h"

using namespace lftest;

namespace {

constexpr double kPixel = 330.0 / 4; // 4 pixels per module of 330 um

// An EAN-13 symbol upright and a Code 128 symbol turned by 60 degrees: two angle peaks.
const hbx::test::Rendered &two_symbols()
{
    static const hbx::test::Symbol ean = hbx::test::make_symbol(BARCODE_EANX, "590123412345");
    static const hbx::test::Symbol c128 = hbx::test::make_symbol(BARCODE_CODE128, "PEAK TWO");
    static const hbx::test::Rendered r = [] {
        hbx::test::Placement a, b;
        a.ppm = b.ppm = 4;
        a.quiet_zone = b.quiet_zone = 12;
        a.cx = 260, a.cy = 200;
        b.cx = 720, b.cy = 330, b.angle_deg = 60;
        hbx::test::Scene sc;
        sc.width = 1000, sc.height = 620, sc.blur_sigma = 0.7, sc.noise_sigma = 400, sc.supersample = 3;
        return hbx::test::render(sc, {{&ean, a}, {&c128, b}});
    }();
    return r;
}

// A uniform frame: no edge, no segment, no candidate.
hbx::test::Image flat_image(int width, int height, uint16_t grey)
{
    hbx::test::Image flat(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            flat.at(x, y) = grey;
    return flat;
}

std::vector<std::string> messages(const Results &r)
{
    std::vector<std::string> m;
    for (int i = 0; i < r.count; ++i)
        m.push_back(message_of(r.entries[size_t(i)]));
    std::sort(m.begin(), m.end());
    return m;
}

// Callback records, reset by each test.
struct Calls {
    static inline int messages = 0, updates = 0, lines = 0, continues = 0;
    static inline int message_answer = 0, continue_answer = 1;
    static inline int last_codes = -1; // the codes the last message said its peak gave
    static void reset()
    {
        messages = updates = lines = continues = 0;
        message_answer = 0;
        continue_answer = 1;
        last_codes = -1;
    }
    static int message(const char *text)
    {
        EXPECT_EQ(std::string(text).rfind("done anglepeak ", 0), 0u) << text;
        EXPECT_EQ(std::sscanf(text, "done anglepeak %*d of %*d, %d codes", &last_codes), 1) << text;
        ++messages;
        return message_answer;
    }
    static void update() { ++updates; }
    static void line(int32_t, int32_t, int32_t, int32_t, int32_t) { ++lines; }
    static int keep_going(void *user)
    {
        EXPECT_EQ(user, &continues);
        ++continues;
        return continue_answer;
    }
};

} // namespace

class Interface : public ::testing::Test {
protected:
    void SetUp() override
    {
        Calls::reset();
        tuned_settings();
    }
};

TEST_F(Interface, BothSymbolsFoundWithTheirMessages)
{
    Results r(8);
    ASSERT_EQ(find(r, two_symbols().image.get(), kPixel), 2);
    EXPECT_EQ(messages(r), (std::vector<std::string>{"5901234123457", "PEAK TWO"}));
}

// Each row changes one thing of the search and gives the results it should.
TEST_F(Interface, SettingsAndInputsTable)
{
    struct Row {
        const char *name;
        int expected;
        void (*change)(hbxl_settings &s, int &max_results, int &scale, double &pixel);
    };
    const Row rows[] = {
        {"max_results 0 decodes nothing", 0, [](hbxl_settings &, int &m, int &, double &) { m = 0; }},
        {"zoom 1", 2, [](hbxl_settings &s, int &, int &, double &) { s.hough_zoom = 1; }},
        {"zoom 2", 2, [](hbxl_settings &s, int &, int &, double &) { s.hough_zoom = 2; }},
        {"scale 0 as 1", 2, [](hbxl_settings &, int &, int &sc, double &) { sc = 0; }},
        {"scale -3 as 1", 2, [](hbxl_settings &, int &, int &sc, double &) { sc = -3; }},
        {"Canny aperture 4 refused by OpenCV", 0,
         [](hbxl_settings &s, int &, int &, double &) { s.canny_aperture_size = 4; }},
        {"no angle bins", 0, [](hbxl_settings &s, int &, int &, double &) { s.angle.num_bins = 0; }},
        {"negative angle bins", 0, [](hbxl_settings &s, int &, int &, double &) { s.angle.num_bins = -5; }},
        {"Hough rho 0", 0, [](hbxl_settings &s, int &, int &, double &) { s.hough_rho = 0; }},
        {"Hough theta 0", 0, [](hbxl_settings &s, int &, int &, double &) { s.hough_theta = 0; }},
        {"pixel size 0", 0, [](hbxl_settings &, int &, int &, double &p) { p = 0; }},
        {"pixel size negative", 0, [](hbxl_settings &, int &, int &, double &p) { p = -80; }},
        {"peak list of 64 is held to 32", 2,
         [](hbxl_settings &s, int &, int &, double &) { s.angle.n_distances = 64; }},
        {"one result slot", 1, [](hbxl_settings &, int &m, int &, double &) { m = 1; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        hbxl_settings &s = tuned_settings();
        int max_results = 8, scale = 1;
        double pixel = kPixel;
        row.change(s, max_results, scale, pixel);
        Results r(8);
        const hbxl_image_input input{two_symbols().image.get(), pixel, scale, {}};
        r.count = finder().find_barcodes(r.entries.data(), max_results, &input, nullptr);
        EXPECT_EQ(r.count, row.expected);
    }
}

TEST_F(Interface, SauvolaOnAUniformImageFindsNothing)
{
    hbxl_settings &s = tuned_settings();
    s.sauvola_enable = 1;
    const hbx::test::Image flat = flat_image(300, 200, 30000);
    Results r(4);
    EXPECT_EQ(find(r, flat.get(), kPixel), 0);
    // The same edge map finds the symbols of a real image.
    Results found(8);
    EXPECT_EQ(find(found, two_symbols().image.get(), kPixel), 2);
}

TEST_F(Interface, EmptyAndNullInputsFindNothing)
{
    Results r(4);
    const img empty{};
    EXPECT_EQ(find(r, &empty, kPixel), 0);
    EXPECT_EQ(find(r, nullptr, kPixel), 0);
    EXPECT_EQ(finder().find_barcodes(r.entries.data(), 4, nullptr, nullptr), 0);
    const hbxl_image_input input{two_symbols().image.get(), kPixel, 1, {}};
    EXPECT_EQ(finder().find_barcodes(nullptr, 4, &input, nullptr), 0);
}

TEST_F(Interface, MessageCallbackStopsOrAsksForUpdates)
{
    hbx_visual_cbs ops{};
    ops.message = &Calls::message;
    ops.update = &Calls::update;
    {
        SCOPED_TRACE("answer 1: update after every peak");
        Calls::message_answer = 1;
        Results r(8);
        EXPECT_EQ(find(r, two_symbols().image.get(), kPixel, &ops), 2);
        EXPECT_GE(Calls::messages, 2);
        EXPECT_EQ(Calls::updates, Calls::messages);
    }
    {
        SCOPED_TRACE("answer -1: the search ends after the first decoded peak, with its codes");
        Calls::reset();
        Calls::message_answer = -1;
        Results r(8);
        const int found = find(r, two_symbols().image.get(), kPixel, &ops);
        EXPECT_GE(found, 1);
        EXPECT_EQ(found, Calls::last_codes);
        EXPECT_EQ(Calls::messages, 1);
        EXPECT_EQ(Calls::updates, 0);
    }
    {
        SCOPED_TRACE("no update: no message either");
        Calls::reset();
        Calls::message_answer = -1;
        hbx_visual_cbs no_update{};
        no_update.message = &Calls::message;
        no_update.line = &Calls::line;
        Results r(8);
        EXPECT_EQ(find(r, two_symbols().image.get(), kPixel, &no_update), 2);
        EXPECT_EQ(Calls::messages, 0);
        EXPECT_GT(Calls::lines, 0);
        // A later call without callbacks keeps using the copy handed in before.
        Calls::lines = 0;
        Results again(8);
        EXPECT_EQ(find(again, two_symbols().image.get(), kPixel, nullptr), 2);
        EXPECT_GT(Calls::lines, 0);
    }
    // Leave no callbacks behind for the other tests.
    const hbx_visual_cbs none{};
    Results r(1);
    find(r, two_symbols().image.get(), kPixel, &none);
}

TEST_F(Interface, ContinueCallbackAbandonsTheSearch)
{
    finder().set_continue_cb(&Calls::keep_going, &Calls::continues);
    Calls::continue_answer = 0;
    Results r(8);
    EXPECT_EQ(find(r, two_symbols().image.get(), kPixel), 0);
    EXPECT_EQ(Calls::continues, 1);
    // Answering 1 lets it run: polled before each candidate.
    Calls::reset();
    Results again(8);
    EXPECT_EQ(find(again, two_symbols().image.get(), kPixel), 2);
    EXPECT_GE(Calls::continues, 2);
    finder().set_continue_cb(nullptr, nullptr);
}

// The search asks once its segments are found, before the first candidate: a frame without a
// candidate asks too (its host may want to stop after a long Hough transform), and an answer of 0
// there ends the search with nothing.
TEST_F(Interface, ContinueCallbackAskedBeforeTheCandidates)
{
    finder().set_continue_cb(&Calls::keep_going, &Calls::continues);
    const hbx::test::Image flat = flat_image(400, 300, 40000);
    Results r(8);
    EXPECT_EQ(find(r, flat.get(), kPixel), 0);
    EXPECT_EQ(Calls::continues, 1);
    finder().set_continue_cb(nullptr, nullptr);
}

TEST_F(Interface, OnlyTheSectionLinearIsRead)
{
    ini *store = ini_parse("[Linear]\nangle.num_bins = 7\n[linear]\nangle.num_bins = 90\nhough.theta = 2\n");
    ASSERT_NE(store, nullptr);
    hbxl_settings *s = finder().set_continue_cb(nullptr, nullptr);
    EXPECT_EQ(finder().initialise(store, "linear"), 0);
    EXPECT_EQ(s->angle.num_bins, 90);
    EXPECT_DOUBLE_EQ(s->hough_theta, 2 * 0.017453292519943295);
    EXPECT_EQ(s->canny_threshold2, 100); // missing keys take their defaults
    EXPECT_EQ(finder().initialise(store, "Linear"), 0);
    EXPECT_EQ(s->angle.num_bins, 90); // another section leaves the settings as they are
    ini_free(store);
}

TEST_F(Interface, EntriesAreReusedAcrossCalls)
{
    Results r(8);
    ASSERT_EQ(find(r, two_symbols().image.get(), kPixel), 2);
    const hbx::test::Image flat = flat_image(200, 100, 40000);
    // The same array again, holding parts, messages and polyscans: reused, nothing leaks.
    EXPECT_EQ(find(r, flat.get(), kPixel), 0);
    EXPECT_EQ(find(r, two_symbols().image.get(), kPixel), 2);
    EXPECT_EQ(messages(r), (std::vector<std::string>{"5901234123457", "PEAK TWO"}));
}

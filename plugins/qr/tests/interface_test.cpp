// The exported interface: argument checks, the records a located symbol starts with, the continue
// callback, and images that give the search nothing to hold on to.
#include <gtest/gtest.h>

#include <zint.h>

#include <cstring>
#include <random>
#include <vector>

#include <hbx/symbol_render.h>

#include "qr_host.h"

using namespace qrtest;
namespace ht = hbx::test;

namespace {

// One version 1 symbol, plain or colour-reversed, 6 pixels per module.
ht::Rendered one_symbol(bool inverted)
{
    // Static, so the symbol is encoded once and shared by both colour variants; the inverted flag
    // only reaches the placement passed to render. A version 1 symbol has 21 modules a side, so
    // with 4 quiet modules on both sides it spans (21 + 8) * 6 = 174 pixels and fits the 240 pixel
    // image.
    static const ht::Symbol symbol = ht::make_symbol(BARCODE_QRCODE, "HBX", {.option_1 = 1, .option_2 = 1});
    return ht::render({.width = 240, .height = 240},
                      {{&symbol, {.cx = 120, .cy = 120, .ppm = 6, .quiet_zone = 4, .inverted = inverted}}});
}

// Locates one symbol first, so that handle h is good and index 0 exists on it. Each rejection
// below then comes from the one bad argument and not from an empty handle.
TEST(QrInterface, BadHandleOrIndexGivesMinusOne)
{
    const ht::Rendered r = one_symbol(false);
    const hbxr_info info = reader_info(r.image.width(), r.image.height());
    QrHandle h;
    ASSERT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 1);

    EXPECT_EQ(qr().locate(nullptr, r.image.get()->data, &info, 0), -1);
    EXPECT_EQ(qr().locate(h, r.image.get()->data, nullptr, 0), -1);
    EXPECT_EQ(qr().locate(h, nullptr, &info, 0), -1);
    EXPECT_EQ(qr().get_qz_size(nullptr), -1);
    EXPECT_EQ(qr().set_callbacks(nullptr, nullptr), -1);
    EXPECT_EQ(qr().set_continue_cb(nullptr, nullptr, nullptr), -1);
    // The failed calls above left the located symbol alone.
    iquad quad;
    // The second output quad may be null; only the first is asked for here.
    EXPECT_EQ(qr().get_location(h, 0, &quad, nullptr), 0);

    for (hbxqr_handle *handle : {static_cast<hbxqr_handle *>(nullptr), h.h}) {
        // With one symbol located, -1 is just below the valid range and 1 just past it. 1 << 30 is
        // large enough that multiplying it by a record size in 32 bits would overflow, so a check
        // made after such arithmetic would show up.
        for (int index : {-1, 1, 1 << 30}) {
            if (handle != nullptr && index == 0)
                continue;
            SCOPED_TRACE(testing::Message() << "handle " << handle << " index " << index);
            // The outputs stay uninitialised because every call in this loop must fail, and
            // nothing reads them afterwards.
            int32_t length;
            double values[HBXQR_VERIFICATION_SLOTS];
            hbxqr_decode_info di;
            hbxqr_module *modules;
            hbxqr_codeword *codewords;
            hbxqr_chunk chunk;
            char data[8];
            EXPECT_EQ(qr().get_location(handle, index, &quad, &quad), -1);
            EXPECT_EQ(qr().get_data_length(handle, index, &length), -1);
            EXPECT_EQ(qr().get_data(handle, index, data), -1);
            EXPECT_EQ(qr().get_verification(handle, index, values), -1);
            EXPECT_EQ(qr().get_decode_info(handle, index, &di), -1);
            EXPECT_EQ(qr().get_modules(handle, &modules, index, 0), -1);
            EXPECT_EQ(qr().get_dec_modules(handle, &modules, index, 0), -1);
            // This getter returns a pointer, so its failure value is null instead of -1.
            EXPECT_EQ(qr().get_module(handle, index, 0, 0), nullptr);
            EXPECT_EQ(qr().get_message_detail(handle, &codewords, index), -1);
            EXPECT_EQ(qr().get_encodation_chunk(handle, &chunk, 0, index), -1);
            // On a located symbol a null chunk is accepted and gives 0, as the next test checks.
            // Here the bad handle or index must still win.
            EXPECT_EQ(qr().get_encodation_chunk(handle, nullptr, 0, index), -1);
        }
    }
    // Returns nothing to compare; the check is that a null handle gets through without a crash.
    qr().exit(nullptr);
}

TEST(QrInterface, LocatedSymbolStartsUnreadAndHandsOutNoStaleBytes)
{
    const ht::Rendered r = one_symbol(false);
    const hbxr_info info = reader_info(r.image.width(), r.image.height(), 12.5);
    QrHandle h;
    ASSERT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 1);

    // Slot 22 holds a 32-bit flag; the four bytes behind it are never written by grading and must
    // not carry whatever the memory held.
    double values[HBXQR_VERIFICATION_SLOTS];
    // A non-zero fill makes a slot the call skips visible: it would read back as neither -1.0 nor
    // zero bytes.
    std::memset(values, 0xAB, sizeof values);
    ASSERT_EQ(qr().get_verification(h, 0, values), 0);
    for (int i = 0; i < HBXQR_VERIFICATION_SLOTS; ++i) {
        if (i == HBXQR_SLOT_THRESHOLD_ACCURATE) {
            // Compared as bytes because the slot holds an integer flag, not a double. A double
            // comparison with 0.0 would also accept -0.0, whose sign bit is set.
            const uint8_t zero[8] = {};
            EXPECT_EQ(std::memcmp(&values[i], zero, 8), 0);
        } else {
            EXPECT_EQ(values[i], -1.0) << "slot " << i;
        }
    }

    hbxqr_decode_info di;
    std::memset(&di, 0xAB, sizeof di);
    // Keeps the fill pattern, so fields the call must leave alone can be compared with it later.
    const hbxqr_decode_info untouched = di;
    ASSERT_EQ(qr().get_decode_info(h, 0, &di), 0);
    EXPECT_EQ(di.version, -1);
    EXPECT_EQ(di.mask, 255u);
    EXPECT_EQ(di.ec_level, -1);
    EXPECT_EQ(di.status, HBXQR_SUCCESS);
    EXPECT_EQ(di.aim_modifier, 1);
    EXPECT_EQ(di.x_dim, -12.5);
    EXPECT_EQ(di.y_dim, -12.5);
    // The symbol is drawn at 6 pixels per module and the info was built with 12.5, giving 75. The
    // 5 percent tolerance accepts 71.25 to 78.75, as this size is estimated from the image.
    EXPECT_NEAR(di.nominal_x_dim, 6 * 12.5, 0.05 * 6 * 12.5);
    EXPECT_EQ(di.x_growth_valid, 0);
    EXPECT_EQ(di.y_growth_valid, 0);
    // Growth is written only once measured.
    EXPECT_EQ(std::memcmp(&di.x_growth, &untouched.x_growth, 16), 0);

    // Starts at a value that is neither 0 nor -1, so the 0 below must have been written by the
    // call.
    int32_t length = -5;
    EXPECT_EQ(qr().get_data_length(h, 0, &length), 0);
    EXPECT_EQ(length, 0);
    hbxqr_module *modules = nullptr;
    // Relies on the module types being consecutive values. An unread symbol gives 0 for a valid
    // type, while the types 4 and -1 below are errors.
    for (int type = HBXQR_MODULES_GRID; type <= HBXQR_MODULES_QZ_DL; ++type) {
        EXPECT_EQ(qr().get_modules(h, &modules, 0, type), 0);
        EXPECT_EQ(qr().get_dec_modules(h, &modules, 0, type), 0);
    }
    EXPECT_EQ(qr().get_modules(h, &modules, 0, 4), -1);
    EXPECT_EQ(qr().get_dec_modules(h, &modules, 0, -1), -1);
    EXPECT_EQ(qr().get_module(h, 0, 0, 0), nullptr);
    hbxqr_codeword *codewords = nullptr;
    EXPECT_EQ(qr().get_message_detail(h, &codewords, 0), 0);
    hbxqr_chunk chunk;
    // No chunk exists before decoding: the call without an output gives 0, and asking for chunk 0
    // itself fails.
    EXPECT_EQ(qr().get_encodation_chunk(h, nullptr, 0, 0), 0);
    EXPECT_EQ(qr().get_encodation_chunk(h, &chunk, 0, 0), -1);
}

TEST(QrInterface, NewImageDropsTheSymbolsOfThePreviousOne)
{
    const ht::Rendered r = one_symbol(false);
    const hbxr_info info = reader_info(r.image.width(), r.image.height());
    QrHandle h;
    ASSERT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 1);
    // One uniform grey level at the same size, so the same info still describes it. Index 0, valid
    // after the first locate, must then be rejected.
    const std::vector<uint16_t> blank(size_t(r.image.width()) * r.image.height(), 40000);
    EXPECT_EQ(qr().locate(h, blank.data(), &info, 0), 0);
    iquad quad;
    EXPECT_EQ(qr().get_location(h, 0, &quad, nullptr), -1);
}

struct ContinueCase {
    const char *name;
    bool inverted;  // the symbol is colour-reversed: only the inverted pass finds it
    int stop_at;    // the call that answers 0 (1-based); 0: never
    int symbols;    // located
    int calls;      // callback calls made
};

void PrintTo(const ContinueCase &c, std::ostream *os)
{
    *os << c.name;
}

class ContinueCallback : public testing::TestWithParam<ContinueCase> {};

struct Counter {
    int calls = 0;
    int stop_at = 0;
};

// Counts before comparing, which makes stop_at 1-based: with stop_at 3, calls 1 and 2 answer 1,
// and call 3 and later ones answer 0. The second condition keeps stop_at 0 from stopping at once.
int count_and_answer(void *user)
{
    auto *c = static_cast<Counter *>(user);
    // A caller that wants the search to stop keeps saying so.
    return ++c->calls >= c->stop_at && c->stop_at > 0 ? 0 : 1;
}

// Each image search asks after its row and its column pass, locate once more after each image and
// after making the stick images of the direct-part-mark passes.
TEST_P(ContinueCallback, StopsAfterTheCurrentPass)
{
    const ContinueCase &tc = GetParam();
    const ht::Rendered r = one_symbol(tc.inverted);
    const hbxr_info info = reader_info(r.image.width(), r.image.height());
    QrHandle h;
    Counter counter{0, tc.stop_at};
    ASSERT_EQ(qr().set_continue_cb(h, count_and_answer, &counter), 0);
    EXPECT_EQ(qr().locate(h, r.image.get()->data, &info, 1), tc.symbols);
    EXPECT_EQ(counter.calls, tc.calls);
}

// Calls 1 to 3 belong to the first image, 4 to 6 to the inverted one, 7 follows the making of the
// stick images and 8 to 10 belong to the first of those. Stopping at call 1 skips the column pass,
// but locate still asks once, hence 2 calls. A stop inside an image yields no symbol from it,
// while a stop at call 3 keeps what the first image found.
INSTANTIATE_TEST_SUITE_P(
    Locate, ContinueCallback,
    testing::Values(ContinueCase{"never_stops", false, 0, 1, 12},
                    ContinueCase{"after_the_stick_images", false, 7, 1, 7},
                    ContinueCase{"after_the_first_stick_image", false, 10, 1, 10},
                    ContinueCase{"after_rows_of_the_first_image", false, 1, 0, 2},
                    ContinueCase{"after_columns_of_the_first_image", false, 2, 0, 3},
                    ContinueCase{"after_the_first_image", false, 3, 1, 3},
                    ContinueCase{"reversed_after_the_first_image", true, 3, 0, 3},
                    ContinueCase{"reversed_after_rows_of_the_inverted_image", true, 4, 0, 5},
                    ContinueCase{"reversed_never_stops", true, 0, 1, 12}),
    [](const auto &info) { return std::string(info.param.name); });

struct HostileImage {
    const char *name;
    int width, height;
    std::vector<uint16_t> pixels;
};

// GoogleTest finds this by argument type, so it must stay in the type's namespace. Without it a
// failure would print the raw bytes of the struct.
void PrintTo(const HostileImage &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<HostileImage> hostile_images()
{
    std::vector<HostileImage> v;
    v.push_back({"empty", 0, 0, {}});
    v.push_back({"one_pixel", 1, 1, {12345}});
    v.push_back({"one_row", 500, 1, std::vector<uint16_t>(500, 0)});
    v.push_back({"seven_by_seven", 7, 7, std::vector<uint16_t>(49, 65535)});
    v.push_back({"blank_large", 3000, 2000, std::vector<uint16_t>(size_t(3000) * 2000, 50000)});
    // The fixed seed gives the same pixels on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::vector<uint16_t> noise(size_t(400) * 300);
    for (uint16_t &p : noise)
        p = uint16_t(rng());
    v.push_back({"white_noise", 400, 300, noise});
    // Blocks of random grey 4 pixels wide: edges everywhere at finder-sized spacings.
    std::vector<uint16_t> blocks(size_t(400) * 400);
    std::vector<uint16_t> cell(100 * 100);
    for (uint16_t &p : cell)
        p = rng() & 1 ? 60000 : 3000;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            blocks[size_t(y) * 400 + x] = cell[size_t(y / 4) * 100 + x / 4];
    // Each of the 100 by 100 cells covers 4 by 4 pixels: pixel (399, 5) takes cell 1 * 100 + 99.
    v.push_back({"random_modules", 400, 400, blocks});
    // Vertical 1:1:3:1:1 stripes: every row crosses "finders", no column does.
    std::vector<uint16_t> stripes(size_t(300) * 300);
    // Entries are 5 pixels wide, 0 dark and 1 light: 5 dark, 5 light, 15 dark, 5 light, 5 dark,
    // then a 15 pixel light gap. The period is 50 pixels, so a row holds six repeats. The lookup
    // ignores y, which leaves each column a single grey level.
    static constexpr int pattern[] = {0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            stripes[size_t(y) * 300 + x] = pattern[(x / 5) % 10] ? 60000 : 2000;
    v.push_back({"finder_stripes", 300, 300, stripes});
    return v;
}

class HostileImages : public testing::TestWithParam<HostileImage> {};

TEST_P(HostileImages, LocateNothing)
{
    const HostileImage &tc = GetParam();
    const hbxr_info info = reader_info(tc.width, tc.height);
    QrHandle h;
    // The 0 by 0 image passes a null pointer and must give 0, an empty result. Null pixels with a
    // real size are an error instead and give -1.
    EXPECT_EQ(qr().locate(h, tc.pixels.empty() ? nullptr : tc.pixels.data(), &info, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Locate, HostileImages, testing::ValuesIn(hostile_images()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

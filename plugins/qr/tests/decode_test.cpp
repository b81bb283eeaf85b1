// Decoding rendered symbols end to end through the exported interface: every version, level and
// mask, turned, blurred, noisy, reversed and mirrored; damaged symbols fail with their status and
// never hand out a message.
#include <gtest/gtest.h>

#include <zint.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include <hbx/symbol_render.h>

#include "qr_decode.h"
#include "qr_handle.h"
#include "qr_host.h"
#include "qr_tables.h"

using namespace qrtest;
namespace ht = hbx::test;

namespace {

// zint's option_1 (1 L, 2 M, 3 Q, 4 H) for our level index (0 M, 1 L, 2 H, 3 Q).
constexpr int kZintLevel[4] = {2, 1, 4, 3};

// Data that fills most of the symbol and mixes digit runs, upper-case runs and other bytes, so that
// zint uses several modes. No backslash: the message escapes it.
std::string filling_data(int version, int level, uint32_t seed)
{
    const hbx::qr::LevelBlocks *lb = hbx::qr::level_blocks(version, level);
    const int k = lb->group1.count * lb->group1.k + lb->group2.count * lb->group2.k;
    std::mt19937 rng(seed);
    std::string s;
    while (int(s.size()) < k - 3) {
        const int kind = int(rng() % 3);
        const int run = 1 + int(rng() % 12);
        for (int i = 0; i < run && int(s.size()) < k - 3; ++i) {
            char ch = kind == 0 ? char('0' + rng() % 10) : kind == 1 ? char('A' + rng() % 26) : char(rng() % 256);
            s += ch == '\\' ? '/' : ch;
        }
    }
    return s;
}

struct DecodeCase {
    int version;
    int level; // 0 M, 1 L, 2 H, 3 Q
    int mask;
    double ppm;
    double angle;
    double blur;
    double noise;
    bool inverted;
    bool mirrored;
};

std::string case_name(const DecodeCase &c)
{
    static const char *levels = "MLHQ";
    std::string n = "v" + std::to_string(c.version) + "_" + levels[c.level] + "_mask" + std::to_string(c.mask);
    if (c.inverted)
        n += "_reversed";
    if (c.mirrored)
        n += "_mirrored";
    return n;
}

void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << case_name(c);
}

// Every version once; levels and masks cycle so that each occurs with small and large versions;
// module sizes from 4 to 5 pixels (the finder search needs 4), turns over the full circle.
std::vector<DecodeCase> decode_cases()
{
    std::vector<DecodeCase> cases;
    for (int v = 1; v <= 40; ++v) {
        DecodeCase c;
        c.version = v;
        c.level = v % 4;
        c.mask = (v * 3) % 8;
        c.ppm = 4 + 0.25 * (v % 5);
        c.angle = (v * 37) % 360 - 180 + 0.5 * (v % 3);
        c.blur = 0.4 + 0.1 * (v % 5);
        c.noise = (v % 3) * 900;
        c.inverted = v % 6 == 5;
        c.mirrored = v % 9 == 4;
        cases.push_back(c);
    }
    return cases;
}

ht::Symbol transposed(const ht::Symbol &z)
{
    ht::Symbol t = z;
    for (int r = 0; r < z.rows; ++r)
        for (int c = 0; c < z.cols; ++c)
            t.modules[size_t(r + c * z.cols)] = z.modules[size_t(c + r * z.cols)];
    return t;
}

struct Outcome {
    int index = -1;        // the first symbol decoded with status 0
    std::string message;
    hbxqr_decode_info info{};
    std::vector<int> failed; // statuses of the symbols that failed
    int wrong_messages = 0; // symbols with status 0 but another message than the first
};

// Locates and decodes every symbol in ascending order, as the decode manager does.
Outcome decode_all(hbxqr_handle *h, const ht::Image &image)
{
    const hbxr_info info = reader_info(image.width(), image.height());
    Outcome out;
    const int n = qr().locate(h, image.get()->data, &info, 0);
    for (int i = 0; i < n; ++i) {
        if (qr().decode(h, i) == -2)
            continue;
        hbxqr_decode_info di{};
        EXPECT_EQ(qr().get_decode_info(h, i, &di), 0);
        int32_t len = -1;
        EXPECT_EQ(qr().get_data_length(h, i, &len), 0);
        std::string msg(size_t(std::max(len, 0)), '\0');
        EXPECT_EQ(qr().get_data(h, i, msg.data()), 0);
        if (di.status != HBXQR_SUCCESS) {
            out.failed.push_back(di.status);
            // A failure before the data step hands out no message at all.
            if (di.status != HBXQR_DATA_ERROR)
                EXPECT_EQ(len, 0) << "status " << di.status;
            continue;
        }
        if (out.index < 0) {
            out.index = i;
            out.message = msg;
            out.info = di;
        } else if (msg != out.message) {
            ++out.wrong_messages;
        }
    }
    return out;
}

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesTheExactMessage)
{
    const DecodeCase &c = GetParam();
    const std::string data = filling_data(c.version, c.level, uint32_t(c.version));
    ht::Symbol z = ht::make_symbol(BARCODE_QRCODE, data,
                                   {.option_1 = kZintLevel[c.level], .option_2 = c.version,
                                    .option_3 = (c.mask + 1) << 8});
    ASSERT_EQ(z.cols, 4 * c.version + 17);
    if (c.mirrored)
        z = transposed(z);
    const ht::Rendered r = ht::render_single(z, {.ppm = c.ppm, .angle_deg = c.angle, .quiet_zone = 4,
                                                 .inverted = c.inverted},
                                             {.blur_sigma = c.blur, .noise_sigma = c.noise, .seed = uint32_t(c.version), .supersample = 4});
    QrHandle h;
    const Outcome out = decode_all(h, r.image);
    ASSERT_GE(out.index, 0) << "no symbol decoded";
    EXPECT_EQ(out.message, data);
    EXPECT_EQ(out.wrong_messages, 0);
    EXPECT_EQ(out.info.version, c.version);
    EXPECT_EQ(out.info.ec_level, c.level);
    EXPECT_EQ(out.info.mask, uint32_t(c.mask));
    EXPECT_EQ(out.info.aim_modifier, 1);
    EXPECT_NEAR(out.info.x_dim, c.ppm * 10, 0.3 * 10);
    EXPECT_NEAR(out.info.nominal_x_dim, c.ppm * 10, 0.5 * 10);
    // Levels in the printed polarity: 6000 and 52000 of the renderer, widened by the noise (they are
    // the means of the 1 % darkest and lightest pixels).
    const double spread = 2 + 3 * c.noise * 100 / 65535;
    EXPECT_NEAR(out.info.dark_level, 6000 * 100.0 / 65535, spread);
    EXPECT_NEAR(out.info.light_level, 52000 * 100.0 / 65535, spread);

    // A transposed symbol is read with rows and columns exchanged, and the grid is handed out so.
    const int n = 4 * c.version + 17;
    hbxqr_module *grid = nullptr;
    ASSERT_EQ(qr().get_modules(h, &grid, out.index, HBXQR_MODULES_GRID), n * n);
    EXPECT_EQ(qr().get_module(h, out.index, 1, 0) - grid, c.mirrored ? n : 1);
    hbxqr_module *decoded = nullptr;
    ASSERT_EQ(qr().get_dec_modules(h, &decoded, out.index, HBXQR_MODULES_GRID), n * n);
    EXPECT_NE(decoded, grid);
    EXPECT_EQ(std::memcmp(decoded, grid, sizeof(hbxqr_module) * size_t(n * n)), 0);
    for (int qz : {HBXQR_MODULES_QZ_UL, HBXQR_MODULES_QZ_UR, HBXQR_MODULES_QZ_DL}) {
        hbxqr_module *m = nullptr;
        EXPECT_EQ(qr().get_modules(h, &m, out.index, qz), 104);
    }

    // The codewords in placement order: all of them, every data codeword of the blocks.
    hbxqr_codeword *cw = nullptr;
    EXPECT_EQ(qr().get_message_detail(h, &cw, out.index), hbx::qr::total_codewords(c.version));
    // The chunks hand back the message piecewise.
    const int chunks = qr().get_encodation_chunk(h, nullptr, 0, out.index);
    EXPECT_GE(chunks, 1);
    std::string joined;
    for (int k = 0; k < chunks; ++k) {
        hbxqr_chunk ch{};
        ASSERT_EQ(qr().get_encodation_chunk(h, &ch, k, out.index), 0);
        joined.append(ch.text, size_t(ch.length));
    }
    EXPECT_EQ(joined, data);
}

INSTANTIATE_TEST_SUITE_P(Rendered, Decode, testing::ValuesIn(decode_cases()),
                         [](const auto &info) { return case_name(info.param); });

} // namespace

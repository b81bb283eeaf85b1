// Decoding rendered symbols end to end through the exported interface: every version, level and
// mask, turned, blurred, noisy, reversed and mirrored; damaged symbols fail with their status and
// never hand out a message.
#include <gtest/gtest.h>

#include <zint.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include <hbx/symbol_render.h>

#include <hbx/rs.h>

#include "codewords.h"
#include "module_matrix.h"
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
            if (di.status != HBXQR_DATA_ERROR) {
                EXPECT_EQ(len, 0) << "status " << di.status;
            }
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
    // Only modules of bits that the error correction changed carry the error flag; for a mirrored
    // symbol none of the first, untransposed reading.
    size_t corrected_bits = 0, flagged = 0;
    hbxqr_codeword *words = nullptr;
    const int nwords = qr().get_message_detail(h, &words, out.index);
    for (int k = 0; k < nwords; ++k)
        if (words[k].corrected)
            corrected_bits += size_t(std::popcount(unsigned(words[k].value ^ words[k].corrected_value)));
    for (int k = 0; k < n * n; ++k)
        flagged += grid[k].error != 0;
    EXPECT_EQ(flagged, corrected_bits);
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

namespace {

// A square of modules inverted: columns c0..c0 + n - 1, rows r0..r0 + n - 1.
std::function<void(ht::Symbol &)> invert_square(int c0, int r0, int n)
{
    return [=](ht::Symbol &z) {
        for (int r = r0; r < r0 + n; ++r)
            for (int c = c0; c < c0 + n; ++c)
                z.modules[size_t(c + r * z.cols)] ^= 1;
    };
}

struct DamageCase {
    const char *name;
    int version;
    std::function<void(ht::Symbol &)> damage;
    int status;
};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

// Both format copies with 5 wrong bits.
void spoil_format(ht::Symbol &z)
{
    const int n = z.cols;
    for (int i = 0; i < 5; ++i) {
        z.modules[size_t(8 + i * n)] ^= 1;           // column 8, rows 0..4
        z.modules[size_t(n - 1 - i + 8 * n)] ^= 1;   // row 8, columns n-1 .. n-5
    }
}

// Both version blocks hold a code at least 4 bits from every version code.
void spoil_version(ht::Symbol &z)
{
    uint32_t code = 0;
    for (uint32_t c = 1; c < (1u << 18); ++c) {
        bool far = true;
        for (uint32_t v : hbx::qr::kVersionCodes)
            far = far && std::popcount(c ^ v) >= 4;
        if (far) {
            code = c;
            break;
        }
    }
    const int n = z.cols;
    for (int k = 0; k < 18; ++k) {
        const uint8_t bit = (code >> k) & 1;
        z.modules[size_t(n - 11 + k % 3 + (k / 3) * n)] = bit;
        z.modules[size_t(k / 3 + (n - 11 + k % 3) * n)] = bit;
    }
}

std::vector<DamageCase> damage_cases()
{
    return {
        // More wrong codewords than error correction can mend.
        {"codewords_v1", 1, invert_square(10, 12, 6), HBXQR_ECC_ERROR},
        {"codewords_v2", 2, invert_square(9, 15, 6), HBXQR_ECC_ERROR},
        {"codewords_v3", 3, invert_square(9, 18, 7), HBXQR_ECC_ERROR},
        {"codewords_v5", 5, invert_square(12, 24, 8), HBXQR_ECC_ERROR},
        {"format_information", 4, spoil_format, HBXQR_FORMAT_INFORMATION_ERROR},
        {"version_information", 8, spoil_version, HBXQR_VERSION_INFORMATION_ERROR},
    };
}

class Damaged : public testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, FailsWithItsStatusAndNoMessage)
{
    const DamageCase &c = GetParam();
    ht::Symbol z = ht::make_symbol(BARCODE_QRCODE, "DAMAGED SYMBOL " + std::to_string(c.version),
                                   {.option_1 = 1, .option_2 = c.version});
    c.damage(z);
    const ht::Rendered r = ht::render_single(z, {.ppm = 4.5, .angle_deg = 12, .quiet_zone = 4}, {.blur_sigma = 0.5});
    QrHandle h;
    const Outcome out = decode_all(h, r.image);
    EXPECT_LT(out.index, 0) << "decoded: " << out.message;
    // The true finder triple fails with the damage's status; false triples (finder-like shapes in the
    // data) may fail otherwise.
    EXPECT_NE(std::find(out.failed.begin(), out.failed.end(), c.status), out.failed.end());
}

INSTANTIATE_TEST_SUITE_P(Rendered, Damaged, testing::ValuesIn(damage_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A symbol turned so that its lower-right corner points down, with that corner cut off by the image's
// lower border: the three finders are whole, the modules around the corner lie outside.
TEST(DamagedByBorder, ModulesOutsideTheImageGiveModuleError)
{
    const ht::Symbol z = ht::make_symbol(BARCODE_QRCODE, "CUT BY THE BORDER", {.option_1 = 1, .option_2 = 3});
    const double ppm = 4.5;
    // Turned clockwise by 45 degrees: upper-left corner on top, lower-right at the bottom.
    const ht::Placement pl{.cx = 200, .cy = 170, .ppm = ppm, .angle_deg = -45, .quiet_zone = 4};
    const auto corners = ht::place(z, pl).corners();
    ASSERT_GT(corners[2].y, corners[1].y + 50);
    // The border runs 4 modules above the corner; the lower-left and upper-right corners stay inside.
    const int height = int(corners[2].y - 4 * ppm * std::sqrt(2.0));
    ASSERT_GT(height, int(std::max(corners[1].y, corners[3].y)) + 10);
    const ht::Rendered r = ht::render({.width = 400, .height = height, .blur_sigma = 0.5}, {{&z, pl}});
    QrHandle h;
    const Outcome out = decode_all(h, r.image);
    EXPECT_LT(out.index, 0);
    EXPECT_NE(std::find(out.failed.begin(), out.failed.end(), int(HBXQR_MODULE_ERROR)), out.failed.end());
}

// The duplicate rule, on the core's records: a symbol whose finders lie inside the quiet-zone outline
// of an earlier symbol is skipped unless that one failed.
TEST(DecodeDuplicates, SecondSightingOfADecodedSymbolIsSkipped)
{
    const ht::Symbol z = ht::make_symbol(BARCODE_QRCODE, "SEEN TWICE", {.option_1 = 2, .option_2 = 2});
    const ht::Rendered r = ht::render_single(z, {.ppm = 5, .angle_deg = 10, .quiet_zone = 4});
    const img *im = r.image.get();
    hbx::qr::Handle h;
    ASSERT_EQ(hbx::qr::locate(h, im->data, reader_info(im->width, im->height), false), 1);
    h.symbols.push_back(h.symbols[0]); // the same finders seen once more, as a stick pass would
    EXPECT_EQ(hbx::qr::decode(h, 2), -1);
    EXPECT_EQ(hbx::qr::decode(h, -1), -1);
    ASSERT_EQ(hbx::qr::decode(h, 0), 0);
    ASSERT_EQ(h.symbols[0].status, HBXQR_SUCCESS);
    EXPECT_EQ(h.symbols[0].message, "SEEN TWICE");
    EXPECT_EQ(hbx::qr::decode(h, 1), -2);
    EXPECT_EQ(h.symbols[1].status, HBXQR_SUCCESS);
    EXPECT_TRUE(h.symbols[1].message.empty());
    // An earlier symbol that failed does not hide the later one.
    h.symbols[0].status = HBXQR_DATA_ERROR;
    EXPECT_EQ(hbx::qr::decode(h, 1), 0);
    EXPECT_EQ(h.symbols[1].message, "SEEN TWICE");
}

// A version 1-L symbol whose data is one alphanumeric segment of a single character with the 6-bit
// value given, re-encoded with valid error correction into a symbol zint made.
ht::Symbol alphanumeric_symbol(unsigned value)
{
    ht::Symbol z = ht::make_symbol(BARCODE_QRCODE, "A", {.option_1 = 1, .option_2 = 1, .option_3 = 1 << 8});
    const hbx::qr::ModuleMatrix m = hbx::qr::matrix_from_modules(z.cols, std::span<const uint8_t>(z.modules));
    hbx::qr::CodewordRead read;
    EXPECT_EQ(hbx::qr::read_format_codewords(m, 1, false, read), HBXQR_SUCCESS);
    EXPECT_EQ(read.codewords.size(), 26u);
    // Mode 0010, count 1 in 9 bits, the character in 6 bits, terminator, then pad codewords.
    std::vector<uint8_t> words(26, 0);
    const uint32_t bits = (2u << 19) | (1u << 10) | (value << 4); // 23 bits, one zero bit to the byte
    words[0] = uint8_t(bits >> 15);
    words[1] = uint8_t(bits >> 7);
    words[2] = uint8_t(bits << 1);
    for (int i = 3; i < 19; ++i)
        words[size_t(i)] = i % 2 ? 0xEC : 0x11;
    rs_codec *codec = nullptr;
    rs_init_qr(&codec, 26, 19);
    rs_encode_u8(codec, words.data(), words.data() + 19);
    rs_free(codec);
    for (size_t i = 0; i < 26; ++i) {
        for (int b = 0; b < 8; ++b) {
            const int col = int(read.codewords[i].bit[b].column), row = int(read.codewords[i].bit[b].row);
            const bool dark = ((words[i] >> b) & 1) != hbx::qr::mask_condition(read.mask, row, col);
            z.modules[size_t(col + row * z.cols)] = dark ? 1 : 0;
        }
    }
    return z;
}

// An alphanumeric value beyond the 45-character set is a data error, never a character read from
// past the table; the value 44 next to it reads as ':'.
TEST(DecodeData, AlphanumericValueBeyondTheCharacterSetIsADataError)
{
    const struct {
        unsigned value;
        int status;
        const char *message;
    } cases[] = {{44, HBXQR_SUCCESS, ":"}, {45, HBXQR_DATA_ERROR, ""}, {63, HBXQR_DATA_ERROR, ""}};
    for (const auto &c : cases) {
        const ht::Symbol z = alphanumeric_symbol(c.value);
        const ht::Rendered r = ht::render_single(z, {.ppm = 5, .angle_deg = 7, .quiet_zone = 4}, {.blur_sigma = 0.5});
        QrHandle h;
        const hbxr_info info = reader_info(r.image.width(), r.image.height());
        ASSERT_GE(qr().locate(h, r.image.get()->data, &info, 0), 1);
        ASSERT_EQ(qr().decode(h, 0), 0);
        hbxqr_decode_info di{};
        qr().get_decode_info(h, 0, &di);
        EXPECT_EQ(di.status, c.status) << "value " << c.value;
        int32_t len = -1;
        qr().get_data_length(h, 0, &len);
        std::string msg(size_t(std::max(len, 0)), '\0');
        qr().get_data(h, 0, msg.data());
        EXPECT_EQ(msg, c.message) << "value " << c.value;
    }
}

} // namespace

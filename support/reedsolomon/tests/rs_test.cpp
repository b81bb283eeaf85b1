#include <hbx/rs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Init = int (*)(rs_codec **, int, int);

struct Codec {
    std::unique_ptr<rs_codec, void (*)(rs_codec *)> p{nullptr, rs_free};
    Codec(Init init, int n, int k)
    {
        rs_codec *raw = nullptr;
        EXPECT_EQ(init(&raw, n, k), RS_OK);
        p.reset(raw);
    }
    rs_codec *get() const { return p.get(); }
};

std::vector<int> encode(rs_codec *rs, const std::vector<int> &data, int n)
{
    std::vector<int> word = data;
    word.resize(size_t(n), -99);
    rs_encode(rs, data.data(), word.data() + data.size());
    return word;
}

// Decodes and writes the corrections back, as the plug-ins do.
int decode_into(rs_codec *rs, std::vector<int> &word)
{
    const int result = rs_decode(rs, word.data());
    if (result > 0) {
        std::vector<int> pos(static_cast<size_t>(result)), val(static_cast<size_t>(result));
        rs_get_corrections(rs, pos.data(), val.data());
        for (int i = 0; i < result; ++i)
            word[size_t(pos[size_t(i)])] = val[size_t(i)];
    }
    return result;
}

struct Family {
    const char *name;
    Init init;
    int q, n, k;
};

// One entry per symbology family and field, short and long blocks.
const Family kFamilies[] = {
    {"test 15/9", rs_init_test, 16, 15, 9},
    {"test 15/4 (odd check count)", rs_init_test, 16, 15, 4},
    {"qr 1-M", rs_init_qr, 256, 26, 16},
    {"qr 1-L (odd check count)", rs_init_qr, 256, 26, 19},
    {"qr 255/225", rs_init_qr, 256, 255, 225},
    {"dmx 10x10", rs_init_dmx, 256, 8, 3},
    {"dmx 144x144 block", rs_init_dmx, 256, 218, 156},
    {"pdf417 level 2", rs_init_pdf417, 929, 40, 32},
    {"pdf417 level 5", rs_init_pdf417, 929, 164, 100},
    {"pdf417 928/800", rs_init_pdf417, 929, 928, 800},
};

std::vector<int> random_data(std::mt19937 &rng, int k, int q)
{
    std::vector<int> d(static_cast<size_t>(k));
    for (int &s : d)
        s = int(rng() % unsigned(q));
    return d;
}

std::vector<int> distinct_positions(std::mt19937 &rng, int n, int count)
{
    std::vector<int> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(size_t(count));
    return all;
}

bool is_codeword(rs_codec *rs, const std::vector<int> &word, int k)
{
    const std::vector<int> data(word.begin(), word.begin() + k);
    return encode(rs, data, int(word.size())) == word;
}

TEST(ReedSolomon, DataMatrix10x10Example)
{
    // ISO/IEC 16022 "123456" in a 10x10 symbol.
    Codec c(rs_init_dmx, 8, 3);
    const std::vector<int> expected{142, 164, 186, 114, 25, 5, 88, 102};
    EXPECT_EQ(encode(c.get(), {142, 164, 186}, 8), expected);

    uint8_t parity[5] = {};
    const uint8_t data[3] = {142, 164, 186};
    rs_encode_u8(c.get(), data, parity);
    EXPECT_EQ(std::vector<int>(parity, parity + 5), std::vector<int>(expected.begin() + 3, expected.end()));

    EXPECT_EQ(rs_decode(c.get(), expected.data()), 0);

    // t = 2: any two symbol errors are corrected.
    std::vector<int> word = expected;
    word[0] = 0;
    word[6] = 255;
    EXPECT_EQ(decode_into(c.get(), word), 2);
    EXPECT_EQ(word, expected);
}

TEST(ReedSolomon, QrVersion1MHelloWorld)
{
    Codec c(rs_init_qr, 26, 16);
    const std::vector<int> data{32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236, 17, 236, 17};
    const std::vector<int> check{196, 35, 39, 119, 235, 215, 231, 226, 93, 23};
    std::vector<int> word = encode(c.get(), data, 26);
    EXPECT_EQ(std::vector<int>(word.begin() + 16, word.end()), check);
    EXPECT_EQ(rs_decode(c.get(), word.data()), 0);

    std::vector<uint8_t> bytes(word.begin(), word.end());
    bytes[3] ^= 0x55;
    bytes[20] = 0;
    ASSERT_EQ(rs_decode_u8(c.get(), bytes.data()), 2);
    int pos[2];
    uint8_t val[2];
    rs_get_corrections_u8(c.get(), pos, val);
    EXPECT_EQ(pos[0], 3);
    EXPECT_EQ(val[0], 120);
    EXPECT_EQ(pos[1], 20);
    EXPECT_EQ(val[1], 235);
}

TEST(ReedSolomon, EncodedWordsDecodeClean)
{
    std::mt19937 rng(7);
    for (const Family &f : kFamilies) {
        SCOPED_TRACE(f.name);
        Codec c(f.init, f.n, f.k);
        for (int i = 0; i < 20; ++i) {
            const std::vector<int> word = encode(c.get(), random_data(rng, f.k, f.q), f.n);
            EXPECT_EQ(rs_decode(c.get(), word.data()), 0);
        }
    }
}

// Every mix of errors e and erasures f with 2e + f <= n - k (rounded down to even) is corrected
// exactly, with the erasures listed after the errors.
TEST(ReedSolomon, CorrectsWithinCapacity)
{
    std::mt19937 rng(12345);
    for (const Family &f : kFamilies) {
        SCOPED_TRACE(f.name);
        Codec c(f.init, f.n, f.k);
        const int two_t = (f.n - f.k) / 2 * 2;
        for (int trial = 0; trial < 300; ++trial) {
            const int erasures = int(rng() % unsigned(two_t + 1));
            const int errors = int(rng() % unsigned((two_t - erasures) / 2 + 1));
            const std::vector<int> sent = encode(c.get(), random_data(rng, f.k, f.q), f.n);
            std::vector<int> word = sent;
            const std::vector<int> where = distinct_positions(rng, f.n, errors + erasures);
            for (int i = 0; i < errors; ++i) {
                int &s = word[size_t(where[size_t(i)])];
                s = (s + 1 + int(rng() % unsigned(f.q - 1))) % f.q; // a different symbol
            }
            for (int i = errors; i < errors + erasures; ++i)
                word[size_t(where[size_t(i)])] = -1;

            const int result = rs_decode(c.get(), word.data());
            ASSERT_EQ(result, errors + erasures) << "errors " << errors << " erasures " << erasures;
            std::vector<int> pos(static_cast<size_t>(result)), val(static_cast<size_t>(result));
            rs_get_corrections(c.get(), pos.data(), val.data());
            std::vector<int> err_pos(where.begin(), where.begin() + errors);
            std::vector<int> era_pos(where.begin() + errors, where.end());
            std::sort(err_pos.begin(), err_pos.end());
            std::sort(era_pos.begin(), era_pos.end());
            err_pos.insert(err_pos.end(), era_pos.begin(), era_pos.end());
            EXPECT_EQ(pos, err_pos);
            for (int i = 0; i < result; ++i)
                word[size_t(pos[size_t(i)])] = val[size_t(i)];
            ASSERT_EQ(word, sent);
        }
    }
}

// Beyond the capacity a word is refused or, rarely, moved onto another codeword; never onto a word
// that fails the check symbols. The odd check counts (10x10, QR 1-L) hold a check symbol that takes no
// part in the correction, which a decoder must still honour.
TEST(ReedSolomon, BeyondCapacityNeverYieldsANonCodeword)
{
    std::mt19937 rng(2024);
    for (const Family &f : kFamilies) {
        SCOPED_TRACE(f.name);
        Codec c(f.init, f.n, f.k);
        const int t = (f.n - f.k) / 2;
        int refused = 0, miscorrected = 0;
        const int trials = 400;
        for (int trial = 0; trial < trials; ++trial) {
            const std::vector<int> sent = encode(c.get(), random_data(rng, f.k, f.q), f.n);
            std::vector<int> word = sent;
            const int errors = t + 1 + int(rng() % unsigned(f.n - t));
            for (int p : distinct_positions(rng, f.n, errors)) {
                int &s = word[size_t(p)];
                s = (s + 1 + int(rng() % unsigned(f.q - 1))) % f.q;
            }
            const int result = decode_into(c.get(), word);
            if (result < 0) {
                ++refused;
                continue;
            }
            ++miscorrected;
            ASSERT_TRUE(is_codeword(c.get(), word, f.k)) << "result " << result;
            EXPECT_NE(word, sent);
        }
        // A decoder that accepted most such words would be worthless for verification.
        EXPECT_GT(refused, trials / 2) << "miscorrected " << miscorrected;
    }
}

TEST(ReedSolomon, ErasuresBeyondCapacityAreRefusedAtOnce)
{
    Codec c(rs_init_pdf417, 40, 32); // 8 check symbols: up to 8 erasures
    std::vector<int> word = encode(c.get(), std::vector<int>(32, 100), 40);
    for (int i = 0; i < 9; ++i)
        word[size_t(i * 4)] = -1;
    EXPECT_EQ(rs_decode(c.get(), word.data()), RS_ERR_CAPACITY);
}

// Erased symbols whose true value is 0 leave the syndromes at zero; they are still reported so the
// caller replaces its erasure marks.
TEST(ReedSolomon, ErasedZeroSymbolsAreStillReported)
{
    Codec c(rs_init_pdf417, 12, 6);
    const std::vector<int> sent = encode(c.get(), {0, 0, 5, 0, 0, 0}, 12);
    std::vector<int> word = sent;
    word[0] = -1;
    word[4] = -1;
    ASSERT_EQ(decode_into(c.get(), word), 2);
    EXPECT_EQ(word, sent);
}

TEST(ReedSolomon, ListsFollowTheLastDecode)
{
    Codec c(rs_init_dmx, 8, 3);
    const std::vector<int> good{142, 164, 186, 114, 25, 5, 88, 102};
    std::vector<int> bad = good;
    bad[2] = 7;
    ASSERT_EQ(rs_decode(c.get(), bad.data()), 1);

    int pos = -5, val = -5;
    rs_get_corrections(c.get(), &pos, nullptr);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(val, -5);
    rs_get_corrections(c.get(), nullptr, &val);
    EXPECT_EQ(val, 186);

    pos = val = -5;
    ASSERT_EQ(rs_decode(c.get(), good.data()), 0);
    rs_get_corrections(c.get(), &pos, &val);
    EXPECT_EQ(pos, -5);
    EXPECT_EQ(val, -5);
}

// A block longer than the field minus one would give two positions the same locator.
TEST(ReedSolomon, ConstructorsRefuseBadLengths)
{
    struct Case {
        Init init;
        int n, k;
        int expected;
    };
    const Case cases[] = {
        {rs_init_test, 15, 5, RS_OK},         {rs_init_test, 16, 5, RS_ERR_ARGUMENT},
        {rs_init_qr, 255, 200, RS_OK},        {rs_init_qr, 256, 200, RS_ERR_ARGUMENT},
        {rs_init_dmx, 255, 200, RS_OK},       {rs_init_dmx, 300, 200, RS_ERR_ARGUMENT},
        {rs_init_pdf417, 928, 900, RS_OK},    {rs_init_pdf417, 929, 900, RS_ERR_ARGUMENT},
        {rs_init_dmx, 8, 9, RS_ERR_ARGUMENT}, {rs_init_dmx, 0, 0, RS_ERR_ARGUMENT},
        {rs_init_dmx, 8, -1, RS_ERR_ARGUMENT}, {rs_init_dmx, 8, 8, RS_OK},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << tc.n << " k " << tc.k);
        rs_codec *rs = reinterpret_cast<rs_codec *>(&rs); // must be overwritten
        EXPECT_EQ(tc.init(&rs, tc.n, tc.k), tc.expected);
        EXPECT_EQ(rs == nullptr, tc.expected != RS_OK);
        rs_free(rs);
    }
    EXPECT_EQ(rs_init_qr(nullptr, 26, 16), RS_ERR_ARGUMENT);
}

// A found error root that falls on an erasure gives the errata locator a double root: its derivative
// vanishes there and no magnitude exists. The word below (GF(16), 4 check symbols, erasures at 7 and
// 11) drives the decoder into exactly that case.
TEST(ReedSolomon, ZeroLocatorDerivativeIsUncorrectable)
{
    Codec c(rs_init_test, 15, 11);
    const std::vector<int> word{14, 6, 11, 14, 12, 4, 3, -1, 14, 8, 14, -1, 6, 0, 14};
    EXPECT_EQ(rs_decode(c.get(), word.data()), RS_ERR_MAGNITUDE);
    int pos = -5;
    rs_get_corrections(c.get(), &pos, nullptr);
    EXPECT_EQ(pos, -5);
}

TEST(ReedSolomon, SymbolsOutsideTheFieldAreRefused)
{
    Codec pdf(rs_init_pdf417, 12, 6);
    std::vector<int> word = encode(pdf.get(), {1, 2, 3, 4, 5, 928}, 12);
    EXPECT_EQ(rs_decode(pdf.get(), word.data()), 0);
    word[3] = 929;
    EXPECT_EQ(rs_decode(pdf.get(), word.data()), RS_ERR_ARGUMENT);

    Codec gf16(rs_init_test, 15, 9);
    const std::vector<uint8_t> bytes(15, 16);
    EXPECT_EQ(rs_decode_u8(gf16.get(), bytes.data()), RS_ERR_ARGUMENT);
    EXPECT_EQ(rs_decode(nullptr, word.data()), RS_ERR_ARGUMENT);
    EXPECT_EQ(rs_decode(pdf.get(), nullptr), RS_ERR_ARGUMENT);
}

} // namespace

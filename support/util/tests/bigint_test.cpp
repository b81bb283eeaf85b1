/*
 * Exercises arithmetic on numbers held as digit arrays in a chosen base, least significant digit
 * first. Tables of digits are loaded into an owning wrapper, one library call runs, and its status
 * and exact digit vector are compared with the expected ones, so an extra or missing leading zero
 * counts as a failure. Result objects often start with stale digits to show that a call replaces
 * them. Base conversion is also checked against 64-bit machine integers, and the last tests cover
 * operands reused as results and rejected arguments.
 */
#include <hbx/bigint.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Digits = std::vector<int32_t>; // least significant first

// Owns the digit buffer and releases it with free(), so the buffer must come from the malloc
// family. Copying is deleted because two copies would free the same items.
struct Big {
    bigint b{};
    Big() = default;
    explicit Big(const Digits &d)
    {
        for (int32_t v : d)
            HBX_DYN_PUSH(&b, int32_t, v);
    }
    Big(const Big &) = delete;
    ~Big() { free(b.items); }
    Digits digits() const
    {
        // With a count of zero the range is empty, and adding zero to a null pointer is valid C++,
        // so a fresh object yields an empty vector.
        const auto *p = static_cast<const int32_t *>(b.items);
        return Digits(p, p + b.count);
    }
};

} // namespace

TEST(Bigint, FromNumAndFromStr)
{
    // Zero has no digits at all here, while the string "0" further down keeps one zero digit.
    const struct {
        uint64_t v;
        int base;
        Digits expected;
    } nums[] = {
        {0, 10, {}},
        {10, 10, {0, 1}},
        {9, 10, {9}},
        {900, 900, {0, 1}},
        {UINT64_MAX, 10, {5, 1, 6, 1, 5, 5, 9, 0, 7, 3, 7, 0, 4, 4, 7, 6, 4, 4, 8, 1}},
        {UINT64_MAX, 2147483647, {3, 8, 4}}, // 4 p^2 + 8 p + 3 with p = 2^31 - 1
    };
    for (const auto &c : nums) {
        Big r(Digits{7, 7, 7}); // an old value is replaced
        EXPECT_EQ(bigint_from_num(&r.b, c.v, c.base), 0);
        EXPECT_EQ(r.digits(), c.expected) << c.v << " base " << c.base;
    }

    // Each character becomes its code minus 48 with no check that it is a digit: 'a' gives 97 - 48
    // = 49 and '/' gives 47 - 48 = -1. Leading zeros of the text end up as the last entries.
    const struct {
        const char *s;
        Digits expected;
    } strs[] = {{"", {}}, {"0", {0}}, {"00123", {3, 2, 1, 0, 0}}, {"1a/", {-1, 49, 1}}};
    for (const auto &c : strs) {
        Big r;
        EXPECT_EQ(bigint_from_str(&r.b, c.s), 0);
        EXPECT_EQ(r.digits(), c.expected) << c.s;
    }
}

TEST(Bigint, AddMulPowerDigits)
{
    // The largest digit squared shows the carry: with B = 46340, (B - 1)^2 = (B - 2) * B + 1,
    // hence {1, 46338}.
    const struct {
        char op; // '+', '*' or '^' (b's only digit is the power)
        Digits a, b;
        int base;
        Digits expected;
    } cases[] = {
        {'+', {9, 9, 9}, {1}, 10, {0, 0, 0, 1}}, // carry into a new digit
        {'+', {1}, {1}, 10, {2}},                // the spare top digit is dropped
        {'+', {}, {}, 10, {}},
        {'+', {5, 0, 0}, {1}, 10, {6, 0, 0}}, // operands' leading zeros stay
        {'+', {899, 899}, {1}, 900, {0, 0, 1}},
        {'*', {9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}, 10, {1, 0, 0, 0, 0, 8, 9, 9, 9, 9}},
        {'*', {}, {}, 10, {}},
        {'*', {}, {5}, 10, {}},
        {'*', {2}, {3}, 10, {6}},
        {'*', {46339}, {46339}, 46340, {1, 46338}},
        {'*', {2147483646}, {2147483646}, 2147483647, {1, 2147483645}}, // beyond 32-bit products
        {'^', {7, 3}, {0}, 10, {1}},
        {'^', {}, {0}, 10, {1}},
        {'^', {2}, {10}, 10, {4, 2, 0, 1}},
        {'^', {1, 1}, {3}, 10, {1, 3, 3, 1}},
        {'^', {0, 1}, {5}, 900, {0, 0, 0, 0, 0, 1}},
    };
    for (const auto &c : cases) {
        Big a(c.a), b(c.b), r(Digits{4, 4});
        // Starts at a value other than success, so an operator without a case fails the check
        // below.
        int rc = -9;
        switch (c.op) {
        case '+': rc = bigint_add(&r.b, &a.b, &b.b, c.base); break;
        case '*': rc = bigint_mul(&r.b, &a.b, &b.b, c.base); break;
        // The exponent is a plain int taken from the table, not a digit array.
        case '^': rc = bigint_power(&r.b, &a.b, c.b[0], c.base); break;
        }
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(r.digits(), c.expected) << c.op << " case " << (&c - cases);
    }
}

TEST(Bigint, BaseChange)
{
    // In {1, 0, 1, 1} from base 2 the value is 1 + 4 + 8 = 13, a single digit in base 16.
    const struct {
        Digits a;
        int from, to;
        Digits expected;
    } cases[] = {
        {{0, 1}, 900, 10, {0, 0, 9}},
        {{0}, 900, 10, {}},
        {{}, 900, 10, {}},
        {{899, 899}, 900, 10, {9, 9, 9, 9, 0, 8}}, // 809999
        {{0, 0, 9}, 10, 900, {0, 1}},
        {{1, 0, 1, 1}, 2, 16, {13}},
        {{5, 0}, 10, 2, {1, 0, 1}},
        {{0, 0}, 900, 10, {0, 0}}, // zero digits on top of the source can stay
    };
    for (const auto &c : cases) {
        Big a(c.a), r(Digits{3});
        EXPECT_EQ(bigint_base(&r.b, &a.b, c.from, c.to), 0);
        EXPECT_EQ(r.digits(), c.expected) << "case " << (&c - cases);
    }
}

TEST(Bigint, BaseChangeAgreesWithMachineIntegers)
{
    std::mt19937_64 rng(12345);
    const int bases[] = {2, 3, 10, 16, 113, 900, 46340};
    for (int k = 0; k < 200; ++k) {
        // The random shift of 0 to 63 bits spreads the values over small and large magnitudes; the
        // fixed seed keeps runs repeatable.
        const uint64_t v = rng() >> (rng() % 64);
        const int from = bases[rng() % 7], to = bases[rng() % 7];
        Big src, expected, r;
        bigint_from_num(&src.b, v, from);
        bigint_from_num(&expected.b, v, to);
        ASSERT_EQ(bigint_base(&r.b, &src.b, from, to), 0);
        EXPECT_EQ(r.digits(), expected.digits()) << v << " " << from << "->" << to;
    }
}

TEST(Bigint, FortyFiveDigitRoundTrip)
{
    // The longest numeric group: 45 decimal digits through base 900 and back.
    const char *text = "123456789012345678901234567890123456789012345";
    Big dec, b900, back;
    bigint_from_str(&dec.b, text);
    ASSERT_EQ(bigint_base(&b900.b, &dec.b, 10, 900), 0);
    // 900^15 is about 2.06e44, below the largest 45-digit number, and 900^16 is about 1.85e47, so
    // 16 digits are enough for 45 decimal ones.
    EXPECT_LE(b900.b.count, 16u);
    ASSERT_EQ(bigint_base(&back.b, &b900.b, 900, 10), 0);
    EXPECT_EQ(back.digits(), dec.digits());
}

TEST(Bigint, ResultMayBeAnOperand)
{
    // Each step feeds the next, so order matters. A call that cleared its result before reading
    // the operands would lose its input.
    Big a(Digits{9, 9}), b(Digits{2});
    ASSERT_EQ(bigint_add(&a.b, &a.b, &b.b, 10), 0); // 99 + 2
    EXPECT_EQ(a.digits(), (Digits{1, 0, 1}));
    ASSERT_EQ(bigint_mul(&a.b, &a.b, &a.b, 10), 0); // 101 x 101
    EXPECT_EQ(a.digits(), (Digits{1, 0, 2, 0, 1}));
    ASSERT_EQ(bigint_power(&b.b, &b.b, 5, 10), 0);
    EXPECT_EQ(b.digits(), (Digits{2, 3}));
    ASSERT_EQ(bigint_base(&b.b, &b.b, 10, 2), 0);
    EXPECT_EQ(b.digits(), (Digits{0, 0, 0, 0, 0, 1}));
}

TEST(Bigint, RejectsBadArguments)
{
    // In base 10 the digits must lie in 0 to 9, so 10 and -1 are both out of range.
    Big ok(Digits{1, 2}), bad(Digits{1, 10}), neg(Digits{-1});
    Big r(Digits{5});
    EXPECT_EQ(bigint_from_num(&r.b, 10, 1), -1); // would never finish
    EXPECT_EQ(bigint_from_num(&r.b, 10, 0), -1);
    EXPECT_EQ(bigint_from_num(nullptr, 10, 10), -1);
    EXPECT_EQ(bigint_from_str(&r.b, nullptr), -1);
    EXPECT_EQ(bigint_add(&r.b, &ok.b, &bad.b, 10), -1);
    EXPECT_EQ(bigint_mul(&r.b, &neg.b, &ok.b, 10), -1);
    EXPECT_EQ(bigint_mul(&r.b, &ok.b, &ok.b, -5), -1);
    EXPECT_EQ(bigint_power(&r.b, &ok.b, -1, 10), -1);
    EXPECT_EQ(bigint_base(&r.b, &bad.b, 10, 900), -1);
    EXPECT_EQ(bigint_base(&r.b, &ok.b, 10, 1), -1);
    // The old digit 5 is gone after the failures: an error leaves an empty result, not the
    // previous value.
    EXPECT_EQ(r.b.count, 0u);
}

// C linkage is needed for the linker to find a function compiled as C, whose name is not mangled.
extern "C" int util_headers_c_check(void);

TEST(UtilHeaders, CompileAsC)
{
    EXPECT_EQ(util_headers_c_check(), 1);
}

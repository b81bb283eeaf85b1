// The range reader of the plug-ins' and the decode manager's settings: a value is taken when its
// whole text is a number of the key's type within the range; any other text keeps the default and is
// reported once. Read as far as a number goes, "5x" was 5 and "" was 0, within range and unreported.
#include <hbx/captured_stderr.h>
#include <hbx/ini.h>
#include <hbx/ini_range.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Store {
    ini *s;
    explicit Store(const std::string &text) : s(ini_parse(text.c_str())) {}
    ~Store() { ini_free(s); }
};

// Whole numbers in the range -10 to 1000 and decimals in -10 to 1e6, default 7; each text under a
// key of its own (a text is reported once a process).
TEST(IniRange, OnlyAWholeNumberOfTheKeysTypeIsTaken)
{
    const struct {
        const char *text;
        int whole;     // 7: the default kept, and reported
        double number; // 7: the default kept, and reported
    } cases[] = {
        {"42", 42, 42},
        {" +42 ", 42, 42},
        {"-3", -3, -3},
        {"1000", 1000, 1000},
        {"2.5", 7, 2.5},
        {"1e3", 7, 1000},
        {".5", 7, 0.5},
        {"", 7, 7},
        {"nan", 7, 7},
        {"inf", 7, 7},
        {"-inf", 7, 7},
        {"0x7fffffff", 7, 7},
        {"0x10", 7, 7},
        {"1e999", 7, 7},
        {"1e-999", 7, 7},
        {"5x", 7, 7},
        {"5 6", 7, 7},
        {"+-5", 7, 7},
        {"++5", 7, 7},
        {"1001", 7, 1001},
        {"-11", 7, 7},
        {"99999999999", 7, 7},
        {"2000000", 7, 7},
        {"yes", 7, 7},
    };
    const auto key = [](char sort, size_t i) { return std::string(1, sort).append(std::to_string(i)); };
    std::string text = "[s]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        for (const char sort : {'w', 'd'})
            text.append(key(sort, i)).append("=").append(cases[i].text).append("\n");
    const Store store(text);
    ASSERT_NE(store.s, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.text);
        const std::string w = key('w', i), d = key('d', i);
        const std::string log = hbx::test::captured_stderr([&] {
            for (int run = 0; run < 2; ++run) {
                EXPECT_EQ(hbx::ini_int_in(store.s, "s", w.c_str(), 7, {-10, 1000}), c.whole);
                EXPECT_EQ(hbx::ini_double_in(store.s, "s", d.c_str(), 7, {-10, 1e6}), c.number);
            }
        });
        const auto said = [&](const std::string &k, const char *what) {
            return hbx::test::occurrences(log, std::string("[s] ").append(k).append("=").append(c.text).append(what));
        };
        EXPECT_EQ(said(w, " is not a whole number from -10 to 1000; the default 7 is used"), c.whole == 7 ? 1u : 0u)
            << log;
        EXPECT_EQ(said(d, " is not a number from -10 to 1e+06; the default 7 is used"), c.number == 7 ? 1u : 0u) << log;
    }
    // An absent key gives the default, silently; so does the reader that leaves the report to others.
    EXPECT_EQ(hbx::test::captured_stderr([&] { EXPECT_EQ(hbx::ini_int_in(store.s, "s", "absent", 7, {0, 9}), 7); }), "");
    EXPECT_FALSE(hbx::ini_number_in<int>(store.s, "s", "w7", {0, 9}).has_value()); // ""
    EXPECT_EQ(hbx::ini_number_in<double>(store.s, "s", "d5", {0, 1e6}), 1000.0); // "1e3"
}

// Booleans read as the program's own settings file reads them: true/false, yes/no, on/off in any
// letter case and whole numbers (0 false, any other true). Any other text keeps the default and is
// said once. (Before, the first letter decided: "tomato" and "1e-320" were true, "nope", "nan" and
// "0.5" false, without a word.)
TEST(IniRange, BooleansInTheProgramsSpellingsAndAnyOtherSaid)
{
    const struct {
        const char *text;
        int truth; // -1: not a truth value, the default kept and said
    } cases[] = {
        {"1", 1},      {"0", 0},      {"TRUE", 1},   {"false", 0}, {"Yes", 1},     {"no", 0},   {"On", 1},
        {"off", 0},    {"2", 1},      {"-1", 1},     {"000", 0},   {"tomato", -1}, {"1e-320", -1},
        {"nope", -1},  {"nan", -1},   {"0.5", -1},   {"", -1},     {"t", -1},      {"y", -1},   {"1x", -1},
    };
    std::string text = "[s]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text.append("b").append(std::to_string(i)).append("=").append(cases[i].text).append("\n");
    const Store store(text);
    ASSERT_NE(store.s, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.text);
        const std::string key = "b" + std::to_string(i);
        const std::string log = hbx::test::captured_stderr([&] {
            for (const bool def : {true, false})
                EXPECT_EQ(hbx::ini_bool_in(store.s, "s", key.c_str(), def), c.truth < 0 ? def : c.truth == 1);
        });
        const size_t said = hbx::test::occurrences(
            log, "[s] " + key + "=" + c.text + " is neither true nor false (true/false, yes/no, on/off, or a whole number");
        EXPECT_EQ(said, c.truth < 0 ? 1u : 0u) << log; // once, though two defaults were asked
    }
}

// A reader that brings a whole number into its range says so; within the range and absent, nothing.
TEST(IniRange, AClampedValueIsSaid)
{
    const Store store("[s]\nlow=0\nhigh=5\nin=3\nword=x\n");
    ASSERT_NE(store.s, nullptr);
    const struct {
        const char *key;
        int value;
        const char *said;
    } cases[] = {
        {"low", 1, "[s] low=0 is outside 1 to 4; 1 is used"},
        {"high", 4, "[s] high=5 is outside 1 to 4; 4 is used"},
        {"word", 4, "[s] word=x is not a whole number from 1 to 4; the default 4 is used"},
        {"in", 3, nullptr},
        {"absent", 4, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const std::string log =
            hbx::test::captured_stderr([&] { EXPECT_EQ(hbx::ini_int_clamped(store.s, "s", c.key, 4, {1, 4}), c.value); });
        if (c.said)
            EXPECT_EQ(hbx::test::occurrences(log, c.said), 1u) << log;
        else
            EXPECT_EQ(log, "");
    }
}

} // namespace

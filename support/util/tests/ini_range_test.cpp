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

} // namespace

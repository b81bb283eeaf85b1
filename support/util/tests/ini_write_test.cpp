// Setting values and writing INI text: what is written must read back to the same store.
#include <hbx/ini.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Lets a Store release its ini through ini_free at scope end. unique_ptr skips the deleter for a
// null pointer, so a failed ini_parse needs no special care.
struct StoreDeleter {
    void operator()(ini *s) const { ini_free(s); }
};
using Store = std::unique_ptr<ini, StoreDeleter>;

// Takes over the malloc'd string from ini_to_str, copies it and frees it. A null result becomes
// "<null>", because building a std::string from a null pointer is undefined and the marker makes a
// failed comparison readable.
std::string text_of(ini *s)
{
    char *t = ini_to_str(s);
    std::string out = t != nullptr ? t : "<null>";
    std::free(t);
    return out;
}

// Builds the result from the length that ini_get_buf reports, so a value containing NUL bytes is
// compared whole. A missing key gives "<absent>", which keeps it apart from a key that is present
// with an empty value.
std::string value_of(ini *s, const char *sec, const char *key)
{
    size_t n = 0;
    const char *v = ini_get_buf(s, sec, key, &n);
    return v == nullptr ? std::string("<absent>") : std::string(v, n);
}

TEST(IniWrite, ValueForms)
{
    struct Case {
        std::string value;
        const char *line;
    };
    // A plain value is written bare, and so is C:\dir\f.txt, whose backslashes stay single. A
    // space, quote, control byte or non-ASCII byte puts the value in quotes, where escapes apply:
    // the two bytes of "\xc3\xa9" become the eight characters \xc3\xa9. An empty value leaves just
    // "k=".
    const Case cases[] = {
        {"plain", "k=plain\n"},
        {"a b", "k=\"a b\"\n"},
        {"\xc3\xa9", "k=\"\\xc3\\xa9\"\n"},
        {"C:\\dir\\f.txt", "k=C:\\dir\\f.txt\n"},
        {"say \"hi\"", "k=\"say \\\"hi\\\"\"\n"},
        {"", "k=\n"},
        {" lead", "k=\" lead\"\n"},
        {std::string("\0\t\x7f", 3), "k=\"\\0\\t\\x7f\"\n"},
        {"\"quoted\"", "k=\"\\\"quoted\\\"\"\n"},
    };
    for (const Case &c : cases) {
        Store s(ini_new());
        // The length is passed explicitly because one value starts with a NUL byte, which would
        // end a C string at once.
        ASSERT_EQ(ini_set_buf(s.get(), "s", "k", c.value.data(), static_cast<int>(c.value.size())), 1);
        const std::string text = text_of(s.get());
        EXPECT_EQ(text, std::string("[s]\n") + c.line);
        // c_str() is enough here: a NUL in the value was written as the two characters \0, so the
        // text itself contains none.
        Store back(ini_parse(text.c_str()));
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(value_of(back.get(), "s", "k"), c.value) << text;
    }
}

TEST(IniWrite, CanonicalTextRoundTripsByteForByte)
{
    // This text is already in the form the writer produces. It covers keys before the first
    // header, a section without keys, whose header must survive, and an entry with an empty key.
    const std::string text = "top=1\n"
                             "path=C:\\data\\cal.ini\n"
                             "[Reader]\n"
                             "gain=1.250000\n"
                             "label=\"caf\\xc3\\xa9 \\\"A\\\"\"\n"
                             "empty=\n"
                             "[Empty]\n"
                             "[Last]\n"
                             "=nokey\n";
    Store s(ini_parse(text.c_str()));
    ASSERT_TRUE(s);
    EXPECT_EQ(text_of(s.get()), text);
}

TEST(IniWrite, HandWrittenTextSettlesAfterOneRewrite)
{
    // Comments, blank lines and spacing are not kept; a section repeated in another letter case
    // is merged into the first. The rewritten text then reads back to itself.
    const char *text = "; settings\n[General]\n  A = 1 \n\n[other]\nx = \"  y \"\n# c\n[general]\na=2\nb = 3\n"
                       "free=before\n";
    Store s(ini_parse(text));
    ASSERT_TRUE(s);
    const std::string once = text_of(s.get());
    // "a=2" replaces the value of "A" but keeps the first spelling, giving A=2. The later keys b
    // and free join [General] at its first position, ahead of [other]. The spaces in x survive
    // because the source had them inside quotes.
    EXPECT_EQ(once, "[General]\nA=2\nb=3\nfree=before\n[other]\nx=\"  y \"\n");
    Store again(ini_parse(once.c_str()));
    ASSERT_TRUE(again);
    EXPECT_EQ(text_of(again.get()), once);
}

TEST(IniWrite, KeyLineThatWouldReadAsAHeaderIsQuoted)
{
    // "[k" is a key (its line has no closing bracket); its value "a]" must not close one.
    Store s(ini_parse("[s]\n[k=\"a]\"\n"));
    ASSERT_TRUE(s);
    ASSERT_STREQ(ini_get_string(s.get(), "s", "[k", nullptr), "a]");
    const std::string text = text_of(s.get());
    EXPECT_EQ(text, "[s]\n[k=\"a]\"\n");
    Store back(ini_parse(text.c_str()));
    ASSERT_TRUE(back);
    EXPECT_STREQ(ini_get_string(back.get(), "s", "[k", nullptr), "a]");
    // Without the quotes the line would be "[k=a]", which reads back as the header of a section
    // named "k=a".
    EXPECT_FALSE(ini_section_exists(back.get(), "k=a"));
}

TEST(IniWrite, UnnamedSectionIsWrittenFirstWithoutHeader)
{
    Store s(ini_new());
    ASSERT_EQ(ini_set_int(s.get(), "b", "k", 1), 1);
    ASSERT_EQ(ini_set_int(s.get(), "", "top", 2), 1); // created after another section
    const std::string text = text_of(s.get());
    // Keys of the unnamed section can only stand before the first header. Written in order of
    // creation, "top=2" would follow "[b]" and read back as a key of b.
    EXPECT_EQ(text, "top=2\n[b]\nk=1\n");
    Store back(ini_parse(text.c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(ini_get_int(back.get(), "", "top", 0), 2);
    EXPECT_EQ(ini_get_int(back.get(), "b", "k", 0), 1);
}

TEST(IniWrite, SettersRefuseNamesTheTextCannotCarry)
{
    struct Case {
        const char *sec;
        const char *key;
        // The setter's expected return value: 1 when stored, 0 when refused.
        int stored;
    };
    // A key is refused if its line would read back differently: "a=b" would split at the first
    // '=', a leading '#' or ';' makes a comment, outer blanks are trimmed and a line break ends
    // the line. An inner tab is fine. Section names stand inside brackets, so "s=t", "#s" and even
    // "a]b" are accepted.
    const Case cases[] = {
        {"s", "k", 1},         {"s", "", 1},          {"", "k", 1},         {"a]b", "k", 1},
        {"s", "a=b", 0},       {"s", "[k", 0},        {"s", "#k", 0},       {"s", ";k", 0},
        {"s", " k", 0},        {"s", "k ", 0},        {"s", "k\tx", 1},     {"s", "a\nb", 0},
        {"s", "a\rb", 0},      {"a\nb", "k", 0},      {" s", "k", 0},       {"s\t", "k", 0},
        {"s=t", "k", 1},       {"#s", "k", 1},        {"s", "k#;[", 1},
    };
    for (const Case &c : cases) {
        Store s(ini_new());
        EXPECT_EQ(ini_set_string(s.get(), c.sec, c.key, "v"), c.stored) << c.sec << "/" << c.key;
        if (c.stored == 0) {
            // A refused call must not leave an empty section behind, so names have to be checked
            // before the section is created.
            EXPECT_FALSE(ini_section_exists(s.get(), c.sec)) << c.sec << "/" << c.key;
            continue;
        }
        // The temporary string from text_of lives until the end of this statement, so the pointer
        // stays valid while ini_parse reads it.
        Store back(ini_parse(text_of(s.get()).c_str()));
        ASSERT_TRUE(back) << c.sec << "/" << c.key;
        EXPECT_STREQ(ini_get_string(back.get(), c.sec, c.key, nullptr), "v") << c.sec << "/" << c.key;
    }
}

TEST(IniWrite, SetterArgumentsAndReplacement)
{
    Store s(ini_new());
    EXPECT_EQ(ini_set_string(nullptr, "s", "k", "v"), 0);
    EXPECT_EQ(ini_set_string(s.get(), "s", "k", nullptr), 0);
    EXPECT_EQ(ini_set_buf(s.get(), "s", "k", "x", -1), 0);
    // A null pointer is refused even with length 0; an empty value needs a non-null pointer, as in
    // ValueForms.
    EXPECT_EQ(ini_set_buf(s.get(), "s", "k", nullptr, 0), 0);
    // A null section name is refused, whereas "" names the unnamed section.
    EXPECT_EQ(ini_set_string(s.get(), nullptr, "k", "v"), 0);
    EXPECT_EQ(ini_set_int(s.get(), "S", "Key", 1), 1);
    EXPECT_EQ(ini_set_int(s.get(), "s", "other", 2), 1);
    EXPECT_EQ(ini_set_int(s.get(), "s", "KEY", 3), 1); // replaces in place, keeps "Key"
    EXPECT_EQ(text_of(s.get()), "[S]\nKey=3\nother=2\n");
}

TEST(IniWrite, TypedSetterText)
{
    Store s(ini_new());
    ini *p = s.get();
    EXPECT_EQ(ini_set_double(p, "n", "half", 1.5), 1);
    EXPECT_EQ(ini_set_double(p, "n", "tiny", 1e-7), 1);
    EXPECT_EQ(ini_set_double(p, "n", "neg", -2.25), 1);
    EXPECT_EQ(ini_set_bool(p, "n", "yes", true), 1);
    EXPECT_EQ(ini_set_bool(p, "n", "no", false), 1);
    EXPECT_EQ(ini_set_llong(p, "n", "ll", -9000000000LL), 1);
    EXPECT_EQ(ini_set_int64(p, "n", "i64", INT64_MAX), 1);
    EXPECT_EQ(ini_set_long(p, "n", "l", INT32_MIN), 1);
    // Doubles are written with six decimals, so 1e-7 becomes 0.000000 and its value is lost. Truth
    // values are written as 1 and 0.
    EXPECT_EQ(text_of(p), "[n]\nhalf=1.500000\ntiny=0.000000\nneg=-2.250000\nyes=1\nno=0\n"
                          "ll=-9000000000\ni64=9223372036854775807\nl=-2147483648\n");
}

TEST(IniWrite, LongKeepsThe32BitRange)
{
    Store s(ini_new());
    EXPECT_EQ(ini_set_long(s.get(), "n", "l", 2147483647L), 1);
    EXPECT_EQ(ini_get_long(s.get(), "n", "l", 0), 2147483647L);
    // Wider values would be written but read back as the default, so they are refused.
    EXPECT_EQ(ini_set_long(s.get(), "n", "l", 2147483648L), 0);
    EXPECT_EQ(ini_set_long(s.get(), "n", "l", -2147483649L), 0);
    // The refused calls, one above and one below the 32-bit range, leave the earlier value in
    // place.
    EXPECT_EQ(ini_get_long(s.get(), "n", "l", 0), 2147483647L);
}

TEST(IniWrite, ToStrOfEmptyStores)
{
    Store s(ini_new());
    EXPECT_EQ(ini_to_str(nullptr), nullptr);
    // A store without sections gives null rather than an empty string, while a section without
    // keys still gives its header.
    EXPECT_EQ(ini_to_str(s.get()), nullptr);
    ASSERT_EQ(ini_set_int(s.get(), "s", "k", 1), 1);
    Store only_header(ini_parse("[s]\n"));
    EXPECT_EQ(text_of(only_header.get()), "[s]\n");
}

TEST(IniWrite, WriteToFileAndLoadBack)
{
    Store s(ini_new());
    ASSERT_EQ(ini_set_double(s.get(), "Cal", "offset", -0.125), 1);
    ASSERT_EQ(ini_set_string(s.get(), "Cal", "who", "J\xc3\xb6rg B."), 1);
    // mkstemp overwrites the six X's with the name it picks, so this must be a writable array.
    char path[] = "/tmp/hbx_ini_write_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE *f = fdopen(fd, "w");
    EXPECT_EQ(ini_write(s.get(), f), 1);
    EXPECT_EQ(ini_write(nullptr, f), 0);
    EXPECT_EQ(ini_write(s.get(), nullptr), 0);
    // Closing flushes the buffered text and also closes fd; before that, ini_load might find the
    // file still empty.
    std::fclose(f);
    Store back(ini_load(path));
    // Removed before the checks, so a failing assertion leaves no file behind.
    std::remove(path);
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(ini_get_double(back.get(), "cal", "offset", 0), -0.125);
    EXPECT_STREQ(ini_get_string(back.get(), "cal", "who", nullptr), "J\xc3\xb6rg B.");
}

TEST(IniWrite, WriteReportsAFailingStream)
{
    Store s(ini_new());
    ASSERT_EQ(ini_set_int(s.get(), "s", "k", 1), 1);
    // Writing to this Linux device fails with "no space left", which stands in for a full disk.
    FILE *full = std::fopen("/dev/full", "w");
    if (full == nullptr)
        GTEST_SKIP() << "/dev/full is not available";
    std::setvbuf(full, nullptr, _IONBF, 0); // unbuffered, so the failure shows at the write
    EXPECT_EQ(ini_write(s.get(), full), 0);
    std::fclose(full);
}

} // namespace

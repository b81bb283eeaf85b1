// Reading INI text: the parser's line rules and the typed getters.
#include <hbx/ini.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// C linkage keeps the name unmangled, so a definition compiled as C links here.
extern "C" int strings_ini_headers_c_check(void);

namespace {

TEST(IniRead, HeadersWorkFromC)
{
    EXPECT_EQ(strings_ini_headers_c_check(), 1);
}

// Frees the store on any exit from a test, including the early return of a failed ASSERT.
// unique_ptr skips the deleter when the pointer is null.
struct StoreDeleter {
    void operator()(ini *s) const { ini_free(s); }
};
using Store = std::unique_ptr<ini, StoreDeleter>;

// Holds null when the text is rejected, so tests assert the result before using it.
Store parse(const std::string &text)
{
    return Store(ini_parse(text.c_str()));
}

// Builds the string from the reported length and not up to a terminator, so a value containing a
// NUL byte is compared whole. "<absent>" keeps a missing key apart from an empty value.
std::string value_of(ini *s, const char *sec, const char *key)
{
    size_t n = 0;
    const char *v = ini_get_buf(s, sec, key, &n);
    return v == nullptr ? std::string("<absent>") : std::string(v, n);
}

TEST(IniRead, KeysBeforeAnyHeaderGoToTheUnnamedSection)
{
    Store s = parse("key=7\n[a]\nkey=8\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(ini_get_int(s.get(), "", "key", -1), 7);
    EXPECT_EQ(ini_get_int(s.get(), "a", "key", -1), 8);
    EXPECT_TRUE(ini_section_exists(s.get(), ""));
}

TEST(IniRead, NamesCompareCaselessAndKeepTheirFirstCase)
{
    // The last header reopens the first section, giving two sections and not three. Its "a=2"
    // replaces the value of "A" while the key keeps its first spelling.
    Store s = parse("[General]\nA=1\n[other]\nx=0\n[general]\na=2\n");
    ASSERT_TRUE(s);
    const dyn_array *secs = ini_get_sections(s.get());
    ASSERT_EQ(secs->count, 2u);
    EXPECT_STREQ(HBX_DYN_AT(secs, char *, 0), "General");
    const dyn_array *keys = ini_get_keys(s.get(), "GENERAL");
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->count, 1u);
    EXPECT_STREQ(HBX_DYN_AT(keys, char *, 0), "A");
    EXPECT_EQ(value_of(s.get(), "general", "a"), "2");
}

TEST(IniRead, LineForms)
{
    struct Case {
        const char *line;
        const char *key;
        std::string value;
    };
    const Case cases[] = {
        {"k = \"  x  \"", "k", "  x  "},                  // white space inside quotes is kept
        {"k=\"abc", "k", "\"abc"},                        // no closing quote: kept as it is
        {"k=", "k", ""},                                  // empty value
        {"  k\t=\tv w \r", "k", "v w"},                   // trimmed, CR LF line end
        {"k=a=b", "k", "a=b"},                            // further "=" belong to the value
        {"=v", "", "v"},                                  // empty key
        {"k=x # not a comment", "k", "x # not a comment"}, // comments are whole lines only
        {"k=\"\\xc3\\xa9\\n\"", "k", "\xc3\xa9\n"},       // escapes decoded
        {"k=\"\\0\"", "k", std::string(1, '\0')},
        {"[open=1", "[open", "1"},                         // "[" without "]" is a key line
        {"k=C:\\dir\\file", "k", "C:\\dir\\file"},         // backslashes outside quotes stay
    };
    for (const Case &c : cases) {
        // A fresh store for each case, since most cases use the same key and would overwrite one
        // another.
        Store s = parse(std::string("[s]\n") + c.line + "\n");
        ASSERT_TRUE(s) << c.line;
        EXPECT_EQ(value_of(s.get(), "s", c.key), c.value) << c.line;
    }
}

TEST(IniRead, CommentsBlankLinesAndHeaders)
{
    // A section name runs to the last "]" of its line, so "[a]b]" names "a]b"; white space around
    // a name is trimmed.
    Store s = parse("# comment\n; another\n\n   \n[a]b]\nk=1\n[ spaced ]\nk=2");
    ASSERT_TRUE(s);
    EXPECT_EQ(ini_get_int(s.get(), "a]b", "k", -1), 1);
    EXPECT_EQ(ini_get_int(s.get(), "spaced", "k", -1), 2); // last line needs no LF
    EXPECT_FALSE(ini_section_exists(s.get(), "# comment"));
}

// One bad line rejects the whole text, even when a valid header comes before it.
TEST(IniRead, MalformedTextGivesNull)
{
    const char *bad[] = {
        "[a]\njust words\n", // neither header nor "="
        "[]\nk=1\n",         // empty section name
        "[  ]\n",
        "[name\n", // "[" without "]" and without "="
    };
    for (const char *text : bad)
        EXPECT_EQ(ini_parse(text), nullptr) << text;
}

// Null text is not an error, unlike malformed text: the store exists but has no sections, and
// writing it out gives null.
TEST(IniRead, NullTextGivesAnEmptyStore)
{
    Store s(ini_parse(nullptr));
    ASSERT_TRUE(s);
    EXPECT_EQ(ini_get_sections(s.get())->count, 0u);
    EXPECT_EQ(ini_to_str(s.get()), nullptr);
}

TEST(IniRead, IntegerGetters)
{
    Store s = parse("[n]\nplain=42\nneg= -17\ntrail=12abc\nhex=0x1A\nbig=4294967296\nmax=2147483647\n"
                    "min=-2147483648\nover64=99999999999999999999\nempty=\nwords=abc\n");
    ASSERT_TRUE(s);
    struct Case {
        const char *key;
        int as_int;
        long long as_llong;
    };
    // Differs from all the stored numbers and from 0, so a fallback to the default can't be
    // mistaken for a parsed value.
    const int d = -99;
    // Digits are read as far as they go: "12abc" gives 12 and "0x1A" stops at the "x" with 0. A
    // value out of range gives the default, so 4294967296 fails as int but is read as long long,
    // while the 20-digit number fails for both.
    const Case cases[] = {
        {"plain", 42, 42},
        {"neg", -17, -17},
        {"trail", 12, 12},
        {"hex", 0, 0},
        {"big", d, 4294967296LL},
        {"max", INT_MAX, INT_MAX},
        {"min", INT_MIN, INT_MIN},
        {"over64", d, d},
        {"empty", 0, 0}, // no digits reads as 0, not the default
        {"words", 0, 0},
        {"missing", d, d},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ini_get_int(s.get(), "n", c.key, d), c.as_int) << c.key;
        // The long getter is held to the int results, so "big" gives the default even where long
        // has 64 bits.
        EXPECT_EQ(ini_get_long(s.get(), "n", c.key, d), c.as_int) << c.key;
        EXPECT_EQ(ini_get_llong(s.get(), "n", c.key, d), c.as_llong) << c.key;
        EXPECT_EQ(ini_get_int64(s.get(), "n", c.key, d), c.as_llong) << c.key;
    }
    // Cleared first because a successful call need not reset errno. ERANGE is what tells an
    // out-of-range value from a missing key, as both return the default.
    errno = 0;
    ini_get_int(s.get(), "n", "big", d);
    EXPECT_EQ(errno, ERANGE);
}

TEST(IniRead, DoubleAndBoolGetters)
{
    Store s = parse("[v]\npi=3.25\nexp=-1.5e3\njunk=x1\ntrail=2.5mm\nt=True\ny=yes\nn=no\nf=0\n"
                    "on=on\ntwo=2\nempty=\n");
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(ini_get_double(s.get(), "v", "pi", -1), 3.25);
    EXPECT_DOUBLE_EQ(ini_get_double(s.get(), "v", "exp", -1), -1500.0);
    EXPECT_DOUBLE_EQ(ini_get_double(s.get(), "v", "junk", -1), 0.0);
    EXPECT_DOUBLE_EQ(ini_get_double(s.get(), "v", "trail", -1), 2.5);
    EXPECT_DOUBLE_EQ(ini_get_double(s.get(), "v", "missing", -1), -1.0);
    // Each key is read with both defaults. Equal results mean the text decided; different ones
    // mean the default came through, as for "on", "2" and the empty value.
    struct Case {
        const char *key;
        bool def_false, def_true;
    };
    const Case cases[] = {
        {"t", true, true},   {"y", true, true},     {"n", false, false}, {"f", false, false},
        {"on", false, true}, {"two", false, true},  {"empty", false, true}, {"missing", false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ini_get_bool(s.get(), "v", c.key, false), c.def_false) << c.key;
        EXPECT_EQ(ini_get_bool(s.get(), "v", c.key, true), c.def_true) << c.key;
    }
}

TEST(IniRead, GettersAcceptNullStoreAndNames)
{
    EXPECT_EQ(ini_get_int(nullptr, "a", "b", 5), 5);
    EXPECT_STREQ(ini_get_string(nullptr, "a", "b", "d"), "d");
    // A marker value: when nothing is found the length must stay untouched, so callers can't rely
    // on it being set to 0.
    size_t len = 77;
    EXPECT_EQ(ini_get_buf(nullptr, "a", "b", &len), nullptr);
    EXPECT_EQ(len, 77u);
    Store s = parse("[a]\nb=1\n");
    EXPECT_EQ(ini_get_int(s.get(), nullptr, "b", 5), 5);
    EXPECT_EQ(ini_get_int(s.get(), "a", nullptr, 5), 5);
    // An unknown section gives null, not an empty list.
    EXPECT_EQ(ini_get_keys(s.get(), "nope"), nullptr);
    EXPECT_STREQ(ini_get_string(s.get(), "a", "b", "d"), "1");
}

TEST(IniRead, LoadReadsAFileAndFailsOnAMissingOne)
{
    // Must be a writable array, because mkstemp puts the generated name in place of the X's.
    char path[] = "/tmp/hbx_ini_load_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The stream takes over the descriptor, so fclose closes both.
    FILE *f = fdopen(fd, "w");
    std::fputs("top=1\r\n[Cal]\r\ngain=1.250000\r\nname=\"a b\"\r\n", f);
    std::fclose(f);
    Store s(ini_load(path));
    // Removed before the checks, so a failed one leaves no file behind. The store no longer needs
    // it, and the same path then serves as the missing file below.
    std::remove(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(ini_get_int(s.get(), "", "top", 0), 1);
    EXPECT_DOUBLE_EQ(ini_get_double(s.get(), "cal", "GAIN", 0), 1.25);
    EXPECT_STREQ(ini_get_string(s.get(), "Cal", "name", nullptr), "a b");
    EXPECT_EQ(ini_load(path), nullptr);
    EXPECT_EQ(ini_load(nullptr), nullptr);
}

TEST(IniRead, ReadErrorPartWayGivesNull)
{
    // Reading a directory fails with EISDIR: a read error must not look like an empty file.
    EXPECT_EQ(ini_load("/"), nullptr);
}

TEST(IniRead, LongLinesAcrossManyReadBlocks)
{
    const std::string big(5000, 'v');
    Store s = parse("[s]\nk=" + big + "\nnext=1\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(value_of(s.get(), "s", "k"), big);
    // Shows that the parser finds the line end again after the long value.
    EXPECT_EQ(ini_get_int(s.get(), "s", "next", 0), 1);
}

} // namespace

// The linear parameter file: sections, key lines, integer lists, long lines, the version check, and
// the values that would index past the symbology or edge-method tables.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "param_file.h"
#include "symbology.h"

using namespace hbx::linear;

namespace {

// Hands the text to the parser as a byte view with an explicit length, so no file on disk is
// involved. The view borrows the string's storage, which lives until the call returns.
int read_text(Settings &s, const std::string &text)
{
    return read_param_text(s, {reinterpret_cast<const uint8_t *>(text.data()), text.size()});
}

// Put in front of a case's own sections so that the format check passes and the result is 0; the
// same keys without it still apply but give -1.
const std::string kVersion4 = "[Version]\nfileformat=4\n";

// One parameter text with its expected outcome: result is 0 for format 4, -1 when no [Version]
// section gives a format, and 1 for another format. An empty check means that only the result is
// compared.
struct Case {
    const char *name;
    std::string text;
    int result;
    std::function<void(const Settings &)> check;
};

// Never written to, so a case can show that a rejected key left its setting alone without
// repeating the default values.
const Settings kDefaults;

} // namespace

// Each file is read into fresh default settings; the check says what it changed.
TEST(ParamFile, FileSyntaxAndValues)
{
    // Fills the first 79-character piece exactly, so the next piece begins at "pcsbars=5" and is
    // read as a key line of its own. The 9 characters of that key and 12 blanks make up the other
    // 21 of the 100.
    const std::string line79 = ";" + std::string(78, 'x'); // a comment piece of 79 characters
    const Case cases[] = {
        {"decorder with three values is ignored", kVersion4 + "[General]\ndecorder=1,2,3\n", 0,
         [](const Settings &s) { EXPECT_EQ(s.decorder, kDefaults.decorder); }},
        {"decorder with ten values takes nine", kVersion4 + "[General]\ndecorder=8,7,6,5,4,3,2,1,0,4\n", 0,
         [](const Settings &s) { EXPECT_EQ(s.decorder, (std::array<int32_t, 9>{8, 7, 6, 5, 4, 3, 2, 1, 0})); }},
        {"decorder naming symbology 12 is ignored", kVersion4 + "[General]\ndecorder=12,0,1,5,2,3,6,7,8\n", 0,
         [](const Settings &s) { EXPECT_EQ(s.decorder, kDefaults.decorder); }},
        {"dorder naming method 0 is ignored", kVersion4 + "[General]\ndorder=0,1,2,3,4,5,6,7,8\n", 0,
         [](const Settings &s) { EXPECT_EQ(s.dorder, kDefaults.dorder); }},
        {"dorder in a new order", kVersion4 + "[General]\ndorder=9,8,7,6,5,4,3,2,1\n", 0,
         [](const Settings &s) { EXPECT_EQ(s.dorder, (std::array<int32_t, 9>{9, 8, 7, 6, 5, 4, 3, 2, 1})); }},
        {"timerdiv 48 is not a power of two: ignored", kVersion4 + "[General]\ntimerdiv=48\n", 0,
         [](const Settings &s) { EXPECT_EQ(s[kTimerdiv], 32); }},
        {"timerdiv 2048 is too large: ignored", kVersion4 + "[General]\ntimerdiv=2048\n", 0,
         [](const Settings &s) { EXPECT_EQ(s[kTimerdiv], 32); }},
        {"timerdiv 64 is taken", kVersion4 + "[General]\ntimerdiv=64\n", 0,
         [](const Settings &s) { EXPECT_EQ(s[kTimerdiv], 64); }},
        {"timeout is kept modulo 65536", kVersion4 + "[General]\ntimeout=70000\n", 0,
         [](const Settings &s) { EXPECT_EQ(s[kTimeout], 4464); }},
        {"a blank before '=' hides the key", kVersion4 + "[General]\nminbars =10\n", 0,
         [](const Settings &s) { EXPECT_EQ(s[kMinbars], 25); }},
        {"leading blanks and a hexadecimal value", kVersion4 + "[General]\n   minbars=0x0A\n", 0,
         [](const Settings &s) { EXPECT_EQ(s[kMinbars], 10); }},
        {"octal, signs and blanks inside a list", kVersion4 + "[General]\nsearch_w=017\naverage= -3\n", 0,
         [](const Settings &s) {
             // A leading 0 selects octal: 017 is 1 x 8 + 7 = 15.
             EXPECT_EQ(s[kSearchW], 15);
             EXPECT_EQ(s[kAverage], -3);
         }},
        {"keys are case-sensitive and unknown ones skipped", kVersion4 + "[General]\nMinbars=3\nnokey=4\nminbars\n", 0,
         [](const Settings &s) { EXPECT_EQ(s[kMinbars], 25); }},
        {"a later key overwrites an earlier one", kVersion4 + "[General]\nminbars=3\nminbars=4\n", 0,
         [](const Settings &s) { EXPECT_EQ(s[kMinbars], 4); }},
        {"brackets in a value make a header; lines up to the next header are ignored",
         kVersion4 + "[General]\noffset=[x]\nminbars=3\n[General]\npcsbars=5\n", 0,
         [](const Settings &s) {
             // "offset=[x]" opens a section instead of setting a value, so offset keeps its
             // default 6 and the minbars line after it belongs to no known section.
             EXPECT_EQ(s[kOffset], 6);
             EXPECT_EQ(s[kMinbars], 25);
             EXPECT_EQ(s[kPcsbars], 5);
         }},
        {"keys before any header are ignored", "minbars=3\n" + kVersion4, 0,
         [](const Settings &s) { EXPECT_EQ(s[kMinbars], 25); }},
        {"no [Version]: the keys apply, the result is -1", "[General]\nminbars=3\n", -1,
         [](const Settings &s) { EXPECT_EQ(s[kMinbars], 3); }},
        {"fileformat in another section does not count", "[General]\nfileformat=4\n", -1, nullptr},
        {"another fileformat stops the reading", "[General]\nminbars=3\n[Version]\nfileformat=3\n[General]\npcsbars=5\n", 1,
         [](const Settings &s) {
             EXPECT_EQ(s[kMinbars], 3);
             // Still the default: the reading ended at the fileformat line, while minbars before
             // it had already been stored and is not rolled back.
             EXPECT_EQ(s[kPcsbars], 8);
         }},
        {"an empty fileformat counts as 0", "[Version]\nfileformat=\n", 1, nullptr},
        {"a 100-character line is read as 79 and 21 characters",
         kVersion4 + "[General]\n" + line79 + "pcsbars=5" + std::string(12, ' ') + "\n", 0,
         [](const Settings &s) { EXPECT_EQ(s[kPcsbars], 5); }},
        {"carriage returns end values", "[Version]\r\nfileformat=4\r\n[General]\r\nminbars=7\r\n", 0,
         [](const Settings &s) { EXPECT_EQ(s[kMinbars], 7); }},
        {"Code 128 length 5 to 20", kVersion4 + "[Code 128]\nlength=5,20\n", 0,
         [](const Settings &s) {
             EXPECT_EQ(s.symbology(kCode128).length_min, 5);
             EXPECT_EQ(s.symbology(kCode128).length_max, 20);
             // A section changes its own symbology only; Code 39 keeps the default minimum.
             EXPECT_EQ(s.symbology(kCode39).length_min, 3);
         }},
        {"symbology keys pack into their words", kVersion4 + "[EAN/UPC]\nenable=0\nfmterr=3\nstart=5,6,15\nstruc=3,0,1,0,7\ncdmthd=1,2\nflags=0x40\n", 0,
         [](const Settings &s) {
             const SymbologySettings &e = s.symbology(kEanUpc);
             EXPECT_FALSE(e.enabled());
             EXPECT_TRUE(e.fmterr());
             // The values 5, 6 and 15 keep their low two, two and three bits, giving 1, 2 and 7 at
             // bits 0, 2 and 4: 1 + 8 + 112 = 121.
             EXPECT_EQ(e.start, 1u | (2u << 2) | (7u << 4));
             // From 3,0,1,0,7 the first value leaves 1 in bit 0, the third sets bit 2 and the last
             // leaves 3 in bits 4 and 5: 1 + 4 + 48 = 53.
             EXPECT_EQ(e.struc, 1u | (1u << 2) | (3u << 4));
             EXPECT_EQ(e.cdmthd, (std::array<int32_t, 2>{1, 2}));
             EXPECT_EQ(e.flags, 0x40);
         }},
        {"too few values leave a symbology key alone", kVersion4 + "[Codabar]\nstart=1,2\nlength=4\n", 0,
         [](const Settings &s) {
             // start needs three values and length two; a shorter list is dropped whole, so not
             // even the values present are stored.
             EXPECT_EQ(s.symbology(kCodabar).start, kDefaults.symbology(kCodabar).start);
             EXPECT_EQ(s.symbology(kCodabar).length_min, 3);
         }},
        {"section names are exact", kVersion4 + "[code 128]\nlength=5,20\n[ Code 128]\nlength=6,20\n", 0,
         [](const Settings &s) { EXPECT_EQ(s.symbology(kCode128).length_min, 3); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, since keys that are not mentioned keep their earlier values and
        // would carry over into the next case.
        Settings s;
        EXPECT_EQ(read_text(s, c.text), c.result);
        // Calling an empty std::function would throw, so cases with nullptr stop at the result.
        if (c.check)
            c.check(s);
    }
}

// Defaults of the symbology records: enabled, struc 9, the start values and lengths per symbology.
TEST(ParamFile, SymbologyDefaults)
{
    const Settings s;
    // The same packing as the start key: 0, 3 and 4 give 12 + 64 = 76. The three symbologies
    // checked here differ only in the field from bit 4 up.
    EXPECT_EQ(s.symbology(kEanUpc).start, 0u | (3u << 2) | (4u << 4));
    EXPECT_EQ(s.symbology(kCode128).start, 0u | (3u << 2) | (1u << 4));
    EXPECT_EQ(s.symbology(kItf).start, 0u | (3u << 2) | (2u << 4));
    for (int i = 0; i < kSymbologyCount; ++i) {
        EXPECT_TRUE(s.symbology(i).enabled());
        EXPECT_EQ(s.symbology(i).struc, 9u);
        // EAN/UPC alone has no minimum length.
        EXPECT_EQ(s.symbology(i).length_min, i == kEanUpc ? 0 : 3);
        EXPECT_EQ(s.symbology(i).length_max, 1024);
    }
    EXPECT_EQ(s[kDflags], 114);
    EXPECT_EQ(s[kNoSetting6], 0);
}

TEST(ParamFile, FilesFromDisk)
{
    Settings s;
    // A file that cannot be opened and a null path both come back as -1, the value read_param_text
    // gives for a text without a format.
    EXPECT_EQ(read_param_ini(s, "/nonexistent/linear.ini"), -1);
    EXPECT_EQ(read_param_ini(s, nullptr), -1);

    // Numbers are read the same under a comma-decimal locale.
    const char *old = std::setlocale(LC_ALL, nullptr);
    // Copied before the locale changes, because a later setlocale call may overwrite the string
    // that the pointer refers to.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "hbx_linear_param_test.ini";
    {
        // The inner scope closes the stream, which flushes the text to disk before it is read
        // back.
        std::ofstream f(path, std::ios::binary);
        f << kVersion4 << "[General]\nfactor=150\nnfilt=+3\n";
    }
    EXPECT_EQ(read_param_ini(s, path.c_str()), 0);
    EXPECT_EQ(s[kFactor], 150);
    EXPECT_EQ(s[kNfilt], 3);
    std::filesystem::remove(path);
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, saved.c_str());
}

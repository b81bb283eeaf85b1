/*
 * Checks the platform helpers on a POSIX system: text conversion, time formatting, file access,
 * running programs, facts about the process and its user, and the numeric locale. Strings the
 * library hands out belong to the caller, so most of them pass through take(), which copies and
 * frees them. Files live in a TempDir that vanishes with its scope. Where a result depends on the
 * machine, the expected value comes from the system itself, for example from uname or
 * /proc/self/exe. Tests that change the environment or the locale undo that at their end, because
 * both are shared by the whole process.
 */
#include <hbx/platform.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Copies a string the caller owns and frees it. Null turns into "<null>", so an unexpected null
// shows up as a failed comparison instead of undefined behaviour.
std::string take(char *s)
{
    std::string r = s ? s : "<null>";
    free(s);
    return r;
}

// A private folder under the system temporary folder, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hbxutilXXXXXX").string();
        // mkdtemp replaces the X's in place, so it gets the string's own writable buffer, and it
        // creates the folder for this user only.
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Reads the whole file without newline translation. A file that cannot be opened gives an empty
// string.
std::string read_file(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(Utf8Convert, RoundTripsValidText)
{
    // U+1F600 is expected as a single wchar_t, which needs a 32-bit wchar_t rather than surrogate
    // pairs. The last case holds the largest code point of three bytes and the largest of all.
    // Literals such as "\x9F" "e" are split because a hex escape would otherwise swallow the
    // following e.
    const struct {
        const char *utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"abc", L"abc"},
        {"gr\xC3\xBC\xC3\x9F" "e", L"gr\u00FC\u00DFe"},
        {"\xE2\x82\xAC 5", L"\u20AC 5"},
        {"\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", std::wstring{wchar_t(0xFFFF), wchar_t(0x10FFFF)}},
    };
    for (const auto &c : cases) {
        wchar_t *w = utf8_to_wstr(c.utf8);
        ASSERT_NE(w, nullptr) << c.utf8;
        EXPECT_EQ(std::wstring(w), c.wide) << c.utf8;
        // Converts the wide result back, so w may only be freed afterwards.
        EXPECT_EQ(take(wstr_to_utf8(w)), c.utf8);
        free(w);
    }
}

TEST(Utf8Convert, RejectsInvalidInput)
{
    // These break UTF-8's rules although some would decode arithmetically: ED A0 80 gives 0xD800,
    // a surrogate, and F4 90 80 80 gives 0x110000, one past the last code point.
    const char *bad_utf8[] = {
        "\xC0\x80",         // overlong NUL
        "\xE0\x80\xAF",     // overlong '/'
        "\xED\xA0\x80",     // surrogate half
        "\xF4\x90\x80\x80", // above U+10FFFF
        "ab\xE2\x82",       // truncated at the end
        "\xE2\x82x",        // truncated in the middle
        "\x80",             // lone continuation byte
        "\xFF",
    };
    for (const char *s : bad_utf8)
        EXPECT_EQ(utf8_to_wstr(s), nullptr) << testing::PrintToString(s);
    EXPECT_EQ(utf8_to_wstr(nullptr), nullptr);

    // In the first entry a valid letter precedes the surrogate: one bad element must reject the
    // whole text, not return the part before it.
    const std::wstring bad_wide[] = {
        std::wstring{L'a', wchar_t(0xD800)},
        std::wstring{wchar_t(0xDFFF)},
        std::wstring{wchar_t(0x110000)},
    };
    for (const auto &w : bad_wide)
        EXPECT_EQ(wstr_to_utf8(w.c_str()), nullptr);
    EXPECT_EQ(wstr_to_utf8(nullptr), nullptr);
}

TEST(Utf8Strftime, WritesOnlyWhenTheResultAndItsNulFit)
{
    struct tm t = {};
    // tm_year counts from 1900 and tm_mon from 0, so month 2 is March.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    const std::string long_text(300, 'x');
    const struct {
        const char *fmt;
        size_t size;
        const char *expected; // nullptr: 0 and the buffer untouched
    } cases[] = {
        {"%Y-%m-%d", 11, "2024-03-07"}, // 10 bytes and the NUL
        {"%Y-%m-%d", 10, nullptr},      // 10 bytes do not fit into 10
        {"%Y%m%d", 10, "20240307"},
        {"\xC3\xA4%H:%M", 8, "\xC3\xA4" "09:05"},  // 7 bytes: the umlaut counts twice
        {"\xC3\xA4%H:%M", 7, nullptr},
        {"", 10, nullptr},                         // an empty result is reported as 0
        {long_text.c_str(), 301, long_text.c_str()},
        {long_text.c_str(), 300, nullptr},
    };
    for (const auto &c : cases) {
        // The buffer is one byte larger than the size passed on. In the refused cases all of it,
        // including that extra byte, must still hold '#'.
        std::vector<char> buf(c.size + 1, '#');
        const size_t n = utf8_strftime(buf.data(), c.size, c.fmt, &t);
        if (c.expected == nullptr) {
            // A return of 0 does not tell a buffer that is too small from an empty result; the ""
            // case gives 0 as well.
            EXPECT_EQ(n, 0u) << c.fmt << " size " << c.size;
            EXPECT_EQ(std::string(buf.begin(), buf.end()), std::string(c.size + 1, '#'));
        } else {
            EXPECT_EQ(n, strlen(c.expected)) << c.fmt;
            EXPECT_STREQ(buf.data(), c.expected);
        }
    }
}

TEST(Utf8Files, OpenNonAsciiNameAsUtf8Bytes)
{
    TempDir dir;
    const std::string name = "gr\xC3\xBC\xC3\x9F" "e-\xE6\xB8\xAC.txt";
    const std::string path = dir.path.string() + "/" + name;
    FILE *f = utf8_fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("inhalt", f);
    fclose(f);

    // Lists the folder with readdir, which gives the names as stored, to show that the file was
    // created under exactly these UTF-8 bytes. Reopening it through the same library could not
    // show that.
    std::vector<std::string> names;
    DIR *d = opendir(dir.path.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{name});

    const int fd = utf8_open(path.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    char text[16] = {};
    // "inhalt" has 6 bytes; the zeroed array supplies the terminator that read does not add.
    EXPECT_EQ(read(fd, text, sizeof text), 6);
    close(fd);
    EXPECT_STREQ(text, "inhalt");

    EXPECT_EQ(utf8_fopen((dir.path / "missing" / "x").c_str(), "rb"), nullptr);
    EXPECT_EQ(utf8_open((dir.path / "missing" / "x").c_str(), O_RDONLY, 0), -1);
}

TEST(Utf8Exec, PassesArgumentsUnchangedAndReturnsTheExitCode)
{
    TempDir dir;
    const std::string out = (dir.path / "args.txt").string();
    // The shell's printf repeats its format for every argument, so each one lands in brackets on
    // its own line. Exit code 7 cannot be mistaken for plain success or for a failed start.
    const std::string script = "printf '[%s]\\n' \"$@\" > \"$OUT\"; exit 7";
    // The output path travels in the environment, which keeps it out of the arguments under test.
    setenv("OUT", out.c_str(), 1);
    std::vector<std::string> args = {"sh", "-c", script, "sh", "a b", "\"q\"", "back\\slash\\",
                                     "", "tab\there", "'single'", "x y \"z\"", "\xC3\xA4"};
    std::vector<char *> argv;
    // argv points into the strings of args, so args must stay unchanged until utf8_exec has
    // returned.
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(utf8_exec(0, argv.data()), 7);
    unsetenv("OUT");
    std::string expected;
    // With sh -c, the word after the script becomes $0 and is not part of "$@". The printed
    // arguments therefore start at index 4.
    for (size_t i = 4; i < args.size(); ++i)
        expected += "[" + args[i] + "]\n";
    EXPECT_EQ(read_file(out), expected);
}

TEST(Utf8Exec, FailureResults)
{
    // An exit code comes back as it is, -2 means the program was ended by a signal and -1 that
    // none was started. Exit code 255 must stay 255 and not turn into -1.
    const struct {
        std::vector<const char *> args;
        int expected;
    } cases[] = {
        {{"sh", "-c", "exit 0"}, 0},
        {{"sh", "-c", "exit 255"}, 255},
        {{"sh", "-c", "kill -KILL $$"}, -2},        // ended by a signal: no exit code
        {{}, -1},                                   // empty argument vector
        {{"/nonexistent/hbx-no-such-program"}, -1}, // cannot be started
        {{"hbx-no-such-program-in-path"}, -1},
        {{""}, -1},
    };
    for (const auto &c : cases) {
        std::vector<char *> argv;
        for (const char *a : c.args)
            argv.push_back(const_cast<char *>(a));
        // For the empty case this terminator is the only element, so utf8_exec sees a vector whose
        // first entry is null.
        argv.push_back(nullptr);
        EXPECT_EQ(utf8_exec(1, argv.data()), c.expected) << (c.args.empty() ? "" : c.args[0]);
    }
    EXPECT_EQ(utf8_exec(0, nullptr), -1);
}

TEST(Utf8Argv, MatchesTheProcessArguments)
{
    int argc = -1;
    char **argv = utf8_argv(&argc);
    ASSERT_NE(argv, nullptr);
    ASSERT_GE(argc, 1);
    EXPECT_EQ(argv[argc], nullptr);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    // argv[0] may carry a path in front of the program name, so the name only has to occur in it.
    EXPECT_NE(std::string(argv[0]).find(self), std::string::npos) << argv[0];
    for (int i = 0; i < argc; ++i) {
        ASSERT_NE(argv[i], nullptr);
        // Every argument is an allocation of its own; the array holding the pointers is freed
        // last.
        free(argv[i]);
    }
    free(argv);
}

TEST(Platform, TempDirAlwaysEndsWithASlash)
{
    const char *old = getenv("TMPDIR");
    // Copied now, because the pointer from getenv may become invalid once setenv or unsetenv
    // changes the variable. Afterwards old only tells whether it was set.
    const std::string saved = old ? old : "";
    // Unset and empty both fall back to /tmp/. A slash is added only where it is missing:
    // "/var/tmp" gains one, while a path that ends in one stays as it is.
    const struct {
        const char *tmpdir; // nullptr: unset
        const char *expected;
    } cases[] = {
        {nullptr, "/tmp/"},
        {"", "/tmp/"},
        {"/var/tmp", "/var/tmp/"},
        {"/data/t\xC3\xA4mp/", "/data/t\xC3\xA4mp/"},
    };
    for (const auto &c : cases) {
        if (c.tmpdir)
            setenv("TMPDIR", c.tmpdir, 1);
        else
            unsetenv("TMPDIR");
        EXPECT_EQ(take(utf8_get_temp_dir()), c.expected);
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(Platform, UserHostAndSystemNames)
{
    // The user name as the id tool reports it, read through the pipe helper.
    FILE *p = utf8_popen("id -un", "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    const bool known = fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    line[strcspn(line, "\n")] = 0;
    if (known)
        EXPECT_EQ(take(get_username()), line);
    else // a user id without an entry in the password database has no name
        EXPECT_EQ(get_username(), nullptr);

    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    EXPECT_EQ(take(get_hostname()), u.nodename);

    const std::string version = take(get_osversion());
    unsigned long part[4];
    char end = 0;
    // The trailing %c matches only if something follows the fourth number, and the count would
    // then be 5. A result of 4 thus means exactly four numbers separated by dots.
    EXPECT_EQ(sscanf(version.c_str(), "%lu.%lu.%lu.%lu%c", &part[0], &part[1], &part[2], &part[3], &end), 4)
        << version;
    // Only the major number is compared, since a release such as "6.8.0-45-generic" does not have
    // the four-number form.
    EXPECT_EQ(version.substr(0, version.find('.')),
              std::string(u.release).substr(0, strcspn(u.release, ".")));
}

TEST(Platform, NumericLocaleIsRestored)
{
    // With a null name setlocale only queries. The string it returns may be overwritten by later
    // calls, hence the copy.
    const std::string before = setlocale(LC_NUMERIC, nullptr);
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    const std::string german = setlocale(LC_NUMERIC, nullptr);
    char text[32];
    snprintf(text, sizeof text, "%.1f", 1.5);
    // Makes sure the comma is really in effect; otherwise the "1.5" further down would prove
    // nothing.
    ASSERT_STREQ(text, "1,5");

    saved_locale s{};
    EXPECT_EQ(set_c_numeric_locale(&s), &s);
    EXPECT_EQ(s.category, LC_NUMERIC);
    EXPECT_EQ(s.reserved, 0);
    ASSERT_NE(s.name, nullptr);
    EXPECT_EQ(std::string(s.name), german);
    snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");

    reset_locale(&s);
    // The null name marks the record as already reset, which is what makes the second reset below
    // harmless.
    EXPECT_EQ(s.name, nullptr);
    EXPECT_EQ(std::string(setlocale(LC_NUMERIC, nullptr)), german);
    snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1,5");
    reset_locale(&s); // a second reset changes nothing and frees nothing
    EXPECT_EQ(std::string(setlocale(LC_NUMERIC, nullptr)), german);

    setlocale(LC_NUMERIC, before.c_str());
}

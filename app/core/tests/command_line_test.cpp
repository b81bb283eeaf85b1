// The command line read once: which scans are decoded again, the recent scan, the restart mark,
// and the first option that ends the program.
#include "hbx/app/command_line.h"

#include <gtest/gtest.h>

using hbx::app::CommandLine;
using hbx::app::ParseCommandLine;

namespace {

QStringList split(const char* text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// "name" or "name+" (decoded again), in order.
QStringList filesOf(const CommandLine& c)
{
    QStringList out;
    for (const CommandLine::ScanFile& f : c.files)
        out << f.fileName + (f.redecode ? QStringLiteral("+") : QString());
    return out;
}

} // namespace

TEST(CommandLine, RedecodeCountsForTheScansAfterIt)
{
    struct Case {
        const char* args;
        const char* files;
        bool restarted, reopen, redecodeRecent;
    };
    const Case cases[] = {
        {"-r a.png b.png", "a.png+ b.png+", false, false, true},
        {"a.png -r", "a.png", false, false, true},
        {"a.png -R b.png -p", "a.png b.png+", false, true, true},
        {"-p", "", false, true, false},
        {"-n - x.PNG", "x.PNG", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandLine cl = ParseCommandLine(split(c.args));
        EXPECT_EQ(filesOf(cl), split(c.files));
        EXPECT_EQ(cl.restarted, c.restarted);
        EXPECT_EQ(cl.reopenRecent, c.reopen);
        EXPECT_EQ(cl.redecodeRecent, c.redecodeRecent);
        EXPECT_FALSE(cl.usageOption);
    }
}

// An option is "-" and its letter, whole: anything longer is no option of the program and ends the
// reading with the usage text, named as given. (Before, "-rz" was "-r" and "--help" the unknown
// option "-".)
TEST(CommandLine, FirstUsageOptionEndsTheReading)
{
    struct Case {
        const char* args;
        const char* files;    // read before the option
        const char* firstLine; // of the usage text
    };
    const Case cases[] = {
        {"a.png -Xtra -h b.png", "a.png", "Unrecognised option: -Xtra"},
        {"-rz a.png", "", "Unrecognised option: -rz"},
        {"-nologin a.png", "", "Unrecognised option: -nologin"},
        {"a.png --redecode", "a.png", "Unrecognised option: --redecode"},
        {"-x -h", "", "Unrecognised option: -x"},
        {"-? -x", "", "Usage:"},
        {"-H", "", "Usage:"},
        {"a.png --help -x", "a.png", "Usage:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandLine cl = ParseCommandLine(split(c.args));
        ASSERT_TRUE(cl.usageOption);
        EXPECT_EQ(filesOf(cl), split(c.files));
        const QStringList usage = hbx::app::UsageLines(cl, QStringLiteral("/opt/jexgui"));
        EXPECT_EQ(usage.first(), QString::fromUtf8(c.firstLine));
        EXPECT_EQ(usage.filter(QStringLiteral("Usage:")).size(), 1);
    }
}

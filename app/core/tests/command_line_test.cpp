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
        {"-n - -nologin x.PNG", "x.PNG", true, false, false},
        {"-rest a", "a+", false, false, true},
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

TEST(CommandLine, FirstUsageOptionEndsTheReading)
{
    CommandLine cl = ParseCommandLine(split("a.png -Xtra -h b.png"));
    ASSERT_TRUE(cl.usageOption);
    EXPECT_EQ(*cl.usageOption, u'X');
    EXPECT_TRUE(cl.usageOptionUnknown);
    EXPECT_EQ(filesOf(cl), split("a.png"));
    EXPECT_EQ(hbx::app::UsageLines(cl, QStringLiteral("/opt/jexgui")).first(), QStringLiteral("Unrecognised option: X"));

    cl = ParseCommandLine(split("-? -x"));
    EXPECT_EQ(*cl.usageOption, u'?');
    EXPECT_FALSE(cl.usageOptionUnknown);
    EXPECT_EQ(hbx::app::UsageLines(cl, QStringLiteral("/opt/jexgui")).first(), QStringLiteral("Usage:"));
}

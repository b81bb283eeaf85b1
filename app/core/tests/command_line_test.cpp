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
    // The usage text's first line; it holds "Usage:" once.
    const auto firstLine = [](const char* args) {
        const CommandLine cl = ParseCommandLine(split(args));
        EXPECT_TRUE(cl.usageOption) << args;
        const QStringList usage = hbx::app::UsageLines(cl, QStringLiteral("/opt/jexgui"));
        EXPECT_EQ(usage.filter(QStringLiteral("Usage:")).size(), 1) << args;
        return usage.first().toStdString();
    };
    EXPECT_EQ(firstLine("a.png -Xtra -h b.png"), "Unrecognised option: -Xtra");
    EXPECT_EQ(firstLine("-rz a.png"), "Unrecognised option: -rz");
    EXPECT_EQ(firstLine("a.png --redecode"), "Unrecognised option: --redecode");
    EXPECT_EQ(firstLine("-nologin a.png"), "Unrecognised option: -nologin");
    EXPECT_EQ(firstLine("-rest a.png"), "Unrecognised option: -rest");
    EXPECT_EQ(firstLine("-x -h"), "Unrecognised option: -x");
    EXPECT_EQ(firstLine("-? -x"), "Usage:");
    EXPECT_EQ(firstLine("-H"), "Usage:");
    EXPECT_EQ(firstLine("a.png --help -x"), "Usage:");
    // Nothing after the option counts.
    EXPECT_EQ(filesOf(ParseCommandLine(split("a.png -rz b.png"))), split("a.png"));
    EXPECT_EQ(filesOf(ParseCommandLine(split("a.png --help -r b.png"))), split("a.png"));
}

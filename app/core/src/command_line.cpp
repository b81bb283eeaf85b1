/*
 * Turns the arguments into files to open and a few switches, and builds the usage text. Arguments
 * are read from left to right, and reading stops at the first help or unknown option.
 */
#include "hbx/app/command_line.h"

namespace hbx::app {

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine c;
    bool redecode = false;
    for (const QString& arg : arguments) {
        if (!arg.startsWith(u'-')) {
            // Each file takes the switch as it stands now: in "a.png -r b.png" only b.png is
            // redecoded.
            c.files.push_back({arg, redecode});
            continue;
        }
        if (arg.size() == 1)
            continue;
        // An option is its one letter, whole: "-rz" is no "-r" with something after it.
        const char16_t option = arg.size() == 2 ? arg[1].toLower().unicode() : u'\0';
        switch (option) {
        case u'n':
            c.restarted = true;
            break;
        case u'p':
            c.reopenRecent = true;
            break;
        case u'r':
            redecode = true;
            break;
        case u'h':
        case u'?':
            c.usageOption = arg;
            break;
        default:
            c.usageOption = arg;
            // --help is no single letter, so it lands here too; it asks for the usage text without
            // being called unrecognised.
            c.usageOptionUnknown = arg != QLatin1String("--help");
            break;
        }
        if (c.usageOption)
            break;
    }
    // The final state counts here, so for the recent file -r may stand before or after -p.
    c.redecodeRecent = redecode;
    return c;
}

QStringList UsageLines(const CommandLine& commandLine, const QString& programPath)
{
    QStringList lines;
    if (commandLine.usageOptionUnknown)
        lines << QStringLiteral("Unrecognised option: ") + *commandLine.usageOption;
    lines << QStringLiteral("Usage:") << programPath + QStringLiteral(" [options] [filename.png]")
          << QStringLiteral("Options:") << QStringLiteral("    '-p' - reopen most recently opened .png")
          << QStringLiteral("    '-r' - redecode");
    return lines;
}

} // namespace hbx::app

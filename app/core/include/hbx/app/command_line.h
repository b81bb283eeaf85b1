// The program's command line, read once at start-up: the start-up takes the login restart mark and
// the options that end the program with the usage text, the main window the scan files to load.
//
// An argument beginning with "-" is an option: "-" and one letter, in either case ("-" alone is
// ignored): "-n" started again after a login, "-p" load the most recently loaded scan after the
// files, "-r" decode again the scans loaded after it (and the "-p" scan), "-h", "-?" and "--help"
// the usage text; any other ("-rz", "--redecode") is unknown. Any other argument is a scan file,
// loaded in order.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace hbx::app {

struct CommandLine {
    struct ScanFile {
        QString fileName;
        bool redecode = false; // "-r" came before it
    };
    std::vector<ScanFile> files; // in order
    bool restarted = false;      // "-n"
    bool reopenRecent = false;   // "-p"
    bool redecodeRecent = false; // "-r" anywhere: the "-p" scan is decoded again
    // The first option that ends the program with the usage text ("-h", "-?", "--help" or an
    // unknown one), as given, and whether it was unknown; nothing after it counts.
    std::optional<QString> usageOption;
    bool usageOptionUnknown = false;
};

CommandLine ParseCommandLine(const QStringList& arguments);

// The lines written to the standard output for a command line with a usage option: "Unrecognised
// option: <option>" first for an unknown one, then the usage text naming the program by its full
// path.
QStringList UsageLines(const CommandLine& commandLine, const QString& programPath);

} // namespace hbx::app

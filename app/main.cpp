// jexgui: the verification station's program.
#include "hbx/app/command_line.h"
#include "hbx/app/crash_report.h"
#include "hbx/app/display_probe.h"
#include "hbx/ui/dialogs.h"
#include "hbx/ui/windows.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

// Chooses the window platform before the application object is made, whose platform ends the
// process when it finds no display. Without a usable display and without a platform named in
// QT_QPA_PLATFORM, a run that needs no window (the usage text, the report mode: HBX_REPORT_MODE=1,
// "-r" or scan files on the command line) takes the offscreen platform; the window itself cannot
// start, and the run says so. False then.
bool choosePlatform(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || hbx::app::DisplayUsable())
        return true;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const hbx::app::CommandLine commandLine = hbx::app::ParseCommandLine(arguments);
    const bool noWindow = qEnvironmentVariableIntValue("HBX_REPORT_MODE") == 1 || commandLine.usageOption ||
                          commandLine.redecodeRecent || !commandLine.files.empty();
    if (noWindow) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }
    std::fprintf(stderr, "%s\n",
                 "No display: the window needs an X display ($DISPLAY) or a Wayland display ($WAYLAND_DISPLAY), "
                 "and none is usable here. Without one, \"-r <scan.png>\" decodes and grades a scan in the "
                 "report mode and \"-h\" shows the usage.");
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (!choosePlatform(argc, argv))
        return 1;
    hbx::app::CheckedApplication<QApplication> app(argc, argv);
    // No operator: HBX_REPORT_MODE=1, or no display at all (the offscreen platform), where nobody could
    // answer a dialog. Dialogs take their defaults (their texts on the standard error) and the program
    // ends after the command line's decodes and automatic actions.
    const bool reportMode = qEnvironmentVariableIntValue("HBX_REPORT_MODE") == 1 ||
                            QGuiApplication::platformName() == QLatin1String("offscreen");
    std::unique_ptr<hbx::ui::Dialogs> dialogs;
    if (reportMode)
        dialogs = std::make_unique<hbx::ui::DefaultDialogs>();
    else
        dialogs = std::make_unique<hbx::ui::QtDialogs>();
    hbx::ui::WidgetsStartupUi ui(*dialogs);
    ui.setReportMode(reportMode);
    hbx::app::StartupOptions options;
    options.arguments = QApplication::arguments().mid(1);
    return hbx::app::RunProgram(ui, options);
}

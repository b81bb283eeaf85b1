// jexgui: the verification station's program.
#include "hbx/app/crash_report.h"
#include "hbx/ui/dialogs.h"
#include "hbx/ui/windows.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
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

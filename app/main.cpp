// jexgui: the verification station's program.
#include "hbx/ui/dialogs.h"
#include "hbx/ui/windows.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    hbx::ui::QtDialogs dialogs;
    hbx::ui::WidgetsStartupUi ui(dialogs);
    hbx::app::StartupOptions options;
    options.arguments = QApplication::arguments().mid(1);
    return hbx::app::RunProgram(ui, options);
}

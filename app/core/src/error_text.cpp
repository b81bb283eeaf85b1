/*
 * Gives the system's text for an error number, or shows it in a dialog; the functions without a
 * code read errno when called, so no other call that may change it should come between the failure
 * and them.
 */
#include "hbx/app/error_text.h"

#include "hbx/app/ui_hooks.h"
#include "hbx/platform/files.h"

#include <cerrno>

namespace hbx::app {

QString WinErrorMessage(int code)
{
    return QString::fromStdString(platform::errorText(code));
}

QString LastWinErrorMessage()
{
    return WinErrorMessage(errno);
}

QString GetLastErrorText()
{
    return WinErrorMessage(errno);
}

void ShowWinErrorDialog(int code, const QString& context)
{
    const QString text = WinErrorMessage(code);
    // The context, when there is one, goes in front.
    showError(context.isEmpty() ? text : context + QStringLiteral(": ") + text);
}

void ShowLastWinErrorDialog(const QString& context)
{
    ShowWinErrorDialog(errno, context);
}

} // namespace hbx::app

// Texts of system error codes (errno values on this platform), as configuration, login and
// single-instance code show them.
#pragma once

#include <QString>

namespace hbx::app {

// The system's text for the code, one line.
QString WinErrorMessage(int code);
// The text of the calling thread's last error.
QString LastWinErrorMessage();
QString GetLastErrorText();
// context + ": " + text (just the text for an empty context), through the error hook.
void ShowWinErrorDialog(int code, const QString& context);
void ShowLastWinErrorDialog(const QString& context);

} // namespace hbx::app

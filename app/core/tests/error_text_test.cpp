// Error texts reach the error hook as one line, with the context in front when there is one.
#include "hbx/app/error_text.h"
#include "hbx/app/ui_hooks.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>

using namespace hbx::app;

TEST(ErrorText, ContextColonAndSystemTextThroughTheHook)
{
    QStringList shown;
    UiHooks hooks;
    hooks.showError = [&](const QString& t) { shown << t; };
    installUiHooks(hooks);
    ShowWinErrorDialog(ENOENT, QString());
    ShowWinErrorDialog(EACCES, QStringLiteral("pam_authenticate"));
    errno = ENOTDIR;
    ShowLastWinErrorDialog(QStringLiteral("open"));
    installUiHooks({});
    EXPECT_EQ(shown, QStringList({QStringLiteral("No such file or directory"), QStringLiteral("pam_authenticate: Permission denied"),
                                  QStringLiteral("open: Not a directory")}));
    EXPECT_FALSE(WinErrorMessage(99999).isEmpty());
    EXPECT_FALSE(WinErrorMessage(99999).contains(u'\n'));
}

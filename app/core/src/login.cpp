/*
 * Asks for a user name and password and checks them, either to start the program as another user
 * or to unlock it for the current one. Login() and AuthenticateCurrentUser() share promptLoop()
 * and differ in purpose and in the check passed to it. A check returns 0 for success; other codes,
 * from PAM or from the login helper, become text in LoginErrorText() and are shown at the next
 * prompt.
 */
#include "hbx/app/login.h"

#include "hbx/app/ini_file.h"
#include "hbx/platform/account.h"
#include "hbx/platform/login_launch.h"
#include "hbx/platform/pam_auth.h"
#include "hbx/platform/process.h"

#include <QCoreApplication>

#include <security/pam_appl.h>

#include <unistd.h>

namespace hbx::app {

namespace {

QString tr(const char* s)
{
    return QCoreApplication::translate("Login", s);
}

// The account name of "HOST\user" or "user"; nothing for another machine's domain.
std::optional<std::string> localAccount(QString user)
{
    // The machine's own name is compared without regard to case: on STATION1, \"station1\\anna\"
    // gives \"anna\", while \"OTHER\\anna\" gives nothing.
    QString domain;
    SplitDomainUser(user, domain);
    if (!domain.isEmpty() && domain.compare(QString::fromStdString(platform::computerName()), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (user.isEmpty())
        return std::nullopt;
    return user.toStdString();
}

// The prompt loop both operations share: ask, check, record; again with the failure until the
// check passes or the operator cancels.
bool promptLoop(CredentialPrompt& prompt, ConfFiles& conf, CredentialPurpose purpose, const CredentialCheck& check)
{
    CredentialRequest request;
    request.purpose = purpose;
    request.userFixed = purpose == CredentialPurpose::Unlock;
    for (;;) {
        // Unlock goes back to the current user on each round; Login starts with that name but then
        // keeps the one typed last.
        if (request.user.isEmpty() || purpose == CredentialPurpose::Unlock)
            request.user = GetCurrentUserName();
        std::optional<Credentials> entered = prompt.ask(request);
        if (!entered)
            return false;
        const int code = check(entered->user, entered->password);
        // Wiped as soon as the check is done, before the audit and the next prompt, so no attempt
        // leaves its password in memory while the operator types.
        entered->password.wipe();
        if (code == 0) {
            conf.Audit(asAuthentication, tr("Authentication succeeded for user \u201C%1\u201D").arg(entered->user));
            return true;
        }
        conf.Audit(asAuthentication, tr("Authentication failed for user \u201C%1\u201D").arg(entered->user));
        request.user = entered->user;
        request.lastError = LoginErrorText(code);
    }
}

} // namespace

QString GetCurrentUserName()
{
    return QString::fromStdString(platform::currentUserName());
}

bool LoginSupported()
{
    return true;
}

bool LoginRequired(const ConfFiles& conf)
{
    // A login written so that it cannot be read is required: a typo must not open the station.
    return IniFile(conf.Users.FileName).readBool(QStringLiteral("global"), QStringLiteral("login"), false, true);
}

// Splits at the first backslash and changes user in place: \"HOST\\anna\" becomes \"HOST\" and
// \"anna\". Without a backslash user stays as it is and domain is emptied.
void SplitDomainUser(QString& user, QString& domain)
{
    const qsizetype slash = user.indexOf(u'\\');
    if (slash < 0) {
        domain.clear();
        return;
    }
    // Has to come first, since the next line cuts the domain off user.
    domain = user.left(slash);
    user = user.mid(slash + 1);
}

// Starts the login helper from programFolder, or from the program's own folder when that is empty.
// A name of another machine's domain fails as unknown user without starting anything.
int RelaunchAsUser(const QString& user, const platform::Secret& password, const QString& programFolder)
{
    const std::optional<std::string> account = localAccount(user);
    if (!account)
        return PAM_USER_UNKNOWN;
    const std::string folder = programFolder.isEmpty() ? platform::programFolder() : programFolder.toStdString();
    return platform::launchAsUser(folder + "/" + platform::kLauncherName, *account, password);
}

int CheckSameUser(const QString& user, const platform::Secret& password)
{
    const std::optional<std::string> account = localAccount(user);
    if (!account)
        return PAM_USER_UNKNOWN;
    const platform::PamCheck check = platform::checkPassword(*account, password);
    if (check.code != PAM_SUCCESS)
        return check.code;
    // The right password of another account does not unlock this one.
    const std::optional<platform::AccountInfo> a = platform::accountByName(check.account);
    // Compares user ids, not names, using the account PAM reports, which may differ from the name
    // typed. An account that cannot be found fails as a wrong password does.
    return a && a->uid == ::getuid() ? PAM_SUCCESS : PAM_AUTH_ERR;
}

// Helper and PAM codes arrive in the same int, so the helper's constants must not coincide with
// PAM's, or a PAM failure would get a helper's text.
QString LoginErrorText(int code)
{
    switch (code) {
    case platform::kLauncherMissing: return tr("The login helper beside the program is missing or cannot be started");
    case platform::kLauncherNotPrivileged:
        return tr("The login helper is not installed with the rights to start the program as another user");
    case platform::kLaunchBadRequest: return tr("The user name or password is too long or holds a zero character");
    case platform::kProgramMissing: return tr("The program beside the login helper is missing");
    case platform::kLaunchSystemError: return tr("The login helper failed to start the program");
    default: return QString::fromStdString(platform::pamErrorText(code));
    }
}

// True means the check returned 0, which by default says that the helper started the program as
// the user entered. False means the operator cancelled; a failed check only asks again.
bool Login(CredentialPrompt& prompt, ConfFiles& conf, const CredentialCheck& relaunch)
{
    return promptLoop(prompt, conf, CredentialPurpose::Login,
                      relaunch ? relaunch : [](const QString& u, const platform::Secret& p) { return RelaunchAsUser(u, p); });
}

// Starts nothing: by default the password is checked against the account this process runs as.
bool AuthenticateCurrentUser(CredentialPrompt& prompt, ConfFiles& conf, const CredentialCheck& check)
{
    return promptLoop(prompt, conf, CredentialPurpose::Unlock, check ? check : CheckSameUser);
}

} // namespace hbx::app

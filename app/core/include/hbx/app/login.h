// The login at start-up and the unlock check of the session lock, through PAM.
//
// A login starts the program again as the account entered (through the login launcher beside the
// program) and this instance then ends; an unlock accepts only the account the program runs
// under. Every attempt is written to the audit log (section Authentication). Passwords stay in
// platform::Secret buffers, wiped after each attempt. Everything here runs on the main thread.
#pragma once

#include "hbx/app/conf_files.h"
#include "hbx/platform/secret.h"

#include <QString>

#include <functional>
#include <optional>

namespace hbx::app {

enum class CredentialPurpose { Login, Unlock };

// What a credential prompt shows.
struct CredentialRequest {
    CredentialPurpose purpose = CredentialPurpose::Login;
    QString user;      // put in the name field
    bool userFixed = false; // unlock: the name cannot be changed
    QString lastError; // the failure of the previous attempt; empty on the first prompt
};

struct Credentials {
    QString user;
    platform::Secret password;
};

// The credential dialog; the user interface implements it. ask returns nothing when the operator
// cancels. The password goes straight into the Secret (Secret::appendUtf16), never through a
// QString kept anywhere.
class CredentialPrompt {
public:
    virtual ~CredentialPrompt() = default;
    virtual std::optional<Credentials> ask(const CredentialRequest& request) = 0;
};

// A login or unlock check of one name and password: 0 on success, else a PAM code or a
// platform::LaunchCode.
using CredentialCheck = std::function<int(const QString& user, const platform::Secret& password)>;

// The account the program runs under, as the password database names it (without host).
QString GetCurrentUserName();
// Always true here.
bool LoginSupported();
// users.ini [global] "login", read anew at every call.
bool LoginRequired(const ConfFiles& conf);
// At the first backslash: domain := the part before, user := the part after; without one the
// domain is empty and the user stays.
void SplitDomainUser(QString& user, QString& domain);

// Starts "<folder>/jexgui -n" as the account through "<folder>/jexlogin"; programFolder empty: the
// running program's folder. "HOST\user" is taken when HOST is this machine; another domain fails
// with PAM_USER_UNKNOWN.
int RelaunchAsUser(const QString& user, const platform::Secret& password, const QString& programFolder = {});
// Checks the password with PAM inside the program; 0 only when it is right and the account is
// the one of the real user id, PAM_AUTH_ERR for another account's valid password.
int CheckSameUser(const QString& user, const platform::Secret& password);
// The text of a code of the two above.
QString LoginErrorText(int code);

// Asks until the program was started again as the account entered (true) or the operator
// cancels (false). A failed attempt is recorded and the prompt comes back with the name as typed
// and the failure.
bool Login(CredentialPrompt& prompt, ConfFiles& conf, const CredentialCheck& relaunch = {});
// Asks for the running account's password until it is entered (true) or the operator cancels.
bool AuthenticateCurrentUser(CredentialPrompt& prompt, ConfFiles& conf, const CredentialCheck& check = {});

} // namespace hbx::app

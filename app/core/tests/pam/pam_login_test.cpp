// Credentials checked through PAM, under pam_wrapper: the service "jexgui" checks against
// pam_matrix's password file, which each test writes. No account's real password is involved.
//
// Unlock runs PAM inside this process; the login launcher is run as root (as CI runs) with a probe
// named jexgui beside it, and as an unprivileged account.
#include "hbx/app/login.h"
#include "hbx/platform/account.h"
#include "hbx/platform/login_launch.h"

#include "capture_stdout.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <security/pam_appl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <grp.h>

using namespace hbx::app;
using hbx::platform::Secret;

namespace {

Secret secret(std::string_view s)
{
    Secret out;
    EXPECT_TRUE(out.append(s));
    return out;
}

// pam_matrix's accounts for one test: "name:password:service" lines.
class PasswordFile {
public:
    explicit PasswordFile(const QByteArray& lines)
        : file_(dir_.path(QStringLiteral("passdb"))), env_("PAM_MATRIX_PASSWD", file_)
    {
        EXPECT_TRUE(test::writeFile(file_, lines));
    }

private:
    test::ScratchDir dir_;
    QString file_;
    test::EnvVar env_;
};

QString me()
{
    return GetCurrentUserName();
}

// An account of this machine other than the running one.
QString someoneElse()
{
    return me() == QStringLiteral("nobody") ? QStringLiteral("root") : QStringLiteral("nobody");
}

QByteArray accounts()
{
    return me().toUtf8() + ":right-pw:jexgui\n" + someoneElse().toUtf8() + ":other-pw:jexgui\n";
}

class ScriptedPrompt : public CredentialPrompt {
public:
    explicit ScriptedPrompt(std::vector<std::pair<QString, std::string>> answers)
        : answers_(answers.begin(), answers.end())
    {
    }
    std::optional<Credentials> ask(const CredentialRequest& r) override
    {
        shown.push_back(r);
        if (answers_.empty())
            return std::nullopt;
        auto [user, password] = answers_.front();
        answers_.pop_front();
        return Credentials{user, secret(password)};
    }
    std::vector<CredentialRequest> shown;

private:
    std::deque<std::pair<QString, std::string>> answers_;
};

} // namespace

TEST(PamUnlock, OnlyTheRunningAccountsPasswordUnlocks)
{
    PasswordFile passdb(accounts());
    const QString host = QString::fromStdString(hbx::platform::computerName());
    struct Case {
        QString user;
        const char* password;
        int code;
    };
    const std::vector<Case> cases = {
        {me(), "right-pw", PAM_SUCCESS},
        {me(), "wrong", PAM_AUTH_ERR},
        {me(), "", PAM_AUTH_ERR},
        {someoneElse(), "other-pw", PAM_AUTH_ERR}, // valid, but not the account the program runs under
        {host + u'\\' + me(), "right-pw", PAM_SUCCESS},
        {QStringLiteral("ELSEWHERE-0\\") + me(), "right-pw", PAM_USER_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.toStdString() + " / " + c.password);
        EXPECT_EQ(CheckSameUser(c.user, secret(c.password)), c.code);
    }
}

// A wrong password and another account's valid one are recorded as failed and prompted again
// with the failure; the running account's password then unlocks.
TEST(PamUnlock, PromptsAgainUntilTheRightPassword)
{
    PasswordFile passdb(accounts());
    test::Station station;
    ConfFiles conf = station.open();
    const QString log = station.dir.path(QStringLiteral("audit.log"));
    ASSERT_TRUE(conf.OpenAuditLog(log));
    ScriptedPrompt prompt({{me(), "wrong"}, {someoneElse(), "other-pw"}, {me(), "right-pw"}});
    EXPECT_TRUE(AuthenticateCurrentUser(prompt, conf));

    ASSERT_EQ(prompt.shown.size(), 3u);
    EXPECT_TRUE(prompt.shown[0].lastError.isEmpty());
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(prompt.shown[i].user, me());
        EXPECT_EQ(prompt.shown[i].lastError, LoginErrorText(PAM_AUTH_ERR));
    }
    QStringList messages;
    for (const QByteArray& line : test::readFile(log).split('\n'))
        if (!line.isEmpty())
            messages << QJsonDocument::fromJson(line).object().value(QStringLiteral("message")).toString();
    const auto rec = [](const char* what, const QString& user) {
        return QStringLiteral("Authentication %1 for user \u201C%2\u201D").arg(QString::fromUtf8(what), user);
    };
    EXPECT_EQ(messages, (QStringList{rec("failed", me()), rec("failed", someoneElse()), rec("succeeded", me())}));
}

namespace {

// A program folder holding the launcher and, unless told otherwise, the probe as jexgui.
struct ProgramFolder {
    test::ScratchDir dir;
    explicit ProgramFolder(bool withProgram = true)
    {
        copy(QStringLiteral(HBX_LAUNCHER), QString::fromUtf8(hbx::platform::kLauncherName));
        if (withProgram)
            copy(QStringLiteral(HBX_LOGIN_PROBE), QString::fromUtf8(hbx::platform::kProgramName));
    }
    void copy(const QString& from, const QString& name)
    {
        const QString to = dir.path(name);
        ASSERT_TRUE(QFile::copy(from, to));
        ::chmod(to.toLocal8Bit().constData(), 0755);
    }
    QString path() const { return QFileInfo(dir.path()).canonicalFilePath(); }
};

std::vector<gid_t> groupsOf(const hbx::platform::AccountInfo& a)
{
    int n = 64;
    std::vector<gid_t> g(static_cast<size_t>(n));
    while (::getgrouplist(a.name.c_str(), a.gid, g.data(), &n) < 0)
        g.resize(size_t(n));
    g.resize(size_t(n));
    std::sort(g.begin(), g.end());
    g.erase(std::unique(g.begin(), g.end()), g.end());
    return g;
}

QStringList valuesOf(const QStringList& lines, const QString& key)
{
    QStringList out;
    for (const QString& l : lines)
        if (l.startsWith(key + u'='))
            out << l.mid(key.size() + 1);
    return out;
}

} // namespace

// The right password starts the program beside the launcher as the account: its user, group and
// groups, "-n" only, in the program folder, the launcher's login record for it, a clean
// environment with a copy of the X authority that belongs to it, and nothing of the password
// anywhere.
TEST(LoginLauncher, RightPasswordStartsTheProgramAsTheAccount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a program as another account needs root";
    const std::optional<hbx::platform::AccountInfo> nobody = hbx::platform::accountByName("nobody");
    ASSERT_TRUE(nobody);
    PasswordFile passdb("nobody:n0b0dy-secret:jexgui\n");
    ProgramFolder prog;
    test::ScratchDir x;
    ASSERT_TRUE(test::writeFile(x.path(QStringLiteral("xauth")), "cookie-42"));
    ::chmod(x.path(QStringLiteral("xauth")).toLocal8Bit().constData(), 0600);
    test::EnvVar display("DISPLAY", QStringLiteral(":7"));
    test::EnvVar xauthority("XAUTHORITY", x.path(QStringLiteral("xauth")));

    const test::Captured c = test::captureStdout(
        [&] { return RelaunchAsUser(QStringLiteral("nobody"), secret("n0b0dy-secret"), prog.path()); });
    ASSERT_EQ(c.result, 0) << LoginErrorText(c.result).toStdString();
    ASSERT_TRUE(c.closed);
    const QStringList out = QString::fromStdString(c.output).split(u'\n', Qt::SkipEmptyParts);

    const QString id = QString::number(nobody->uid), gid = QString::number(nobody->gid);
    EXPECT_EQ(out.value(0), QStringLiteral("uid=%1 euid=%1 gid=%2 egid=%2").arg(id, gid));
    QString groups;
    for (gid_t g : groupsOf(*nobody))
        groups += QString::number(g) + u',';
    EXPECT_EQ(valuesOf(out, QStringLiteral("groups")), QStringList{groups});
    EXPECT_EQ(valuesOf(out, QStringLiteral("cwd")), QStringList{prog.path()});
    EXPECT_EQ(valuesOf(out, QStringLiteral("arg")), QStringList{QStringLiteral("-n")});
    EXPECT_EQ(valuesOf(out, QStringLiteral("stdin-read")), QStringList{QStringLiteral("0")});
    // The record that lets the program honour "-n": root's, naming the started process.
    EXPECT_EQ(valuesOf(out, QStringLiteral("login-record")), QStringList{QStringLiteral("1")});

    QStringList env = valuesOf(out, QStringLiteral("env"));
    const QString xcopy = valuesOf(env, QStringLiteral("XAUTHORITY")).value(0);
    EXPECT_NE(xcopy, x.path(QStringLiteral("xauth")));
    EXPECT_EQ(valuesOf(out, QStringLiteral("xauth-owner")).value(0),
              QStringLiteral("%1 xauth-mode=600 xauth=cookie-42").arg(id));
    env.removeAll(QStringLiteral("XAUTHORITY=") + xcopy);
    env.sort();
    EXPECT_EQ(env, (QStringList{QStringLiteral("DISPLAY=:7"), QStringLiteral("HOME=") + QString::fromStdString(nobody->home),
                                QStringLiteral("LOGNAME=nobody"), QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
                                QStringLiteral("SHELL=") + QString::fromStdString(nobody->shell), QStringLiteral("USER=nobody")}));
    EXPECT_EQ(c.output.find("n0b0dy-secret"), std::string::npos);
    QFile::remove(xcopy);
}

// A wrong password or a missing program gives its code, and nothing starts.
TEST(LoginLauncher, FailuresGiveTheirCodeAndStartNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "checking another account's password needs root";
    PasswordFile passdb("nobody:n0b0dy-secret:jexgui\nroot:r00t-secret:jexgui\ndaemon:d43mon-secret:jexgui\n");
    ProgramFolder prog, bare(false);
    struct Case {
        const char* name;
        const ProgramFolder* folder;
        QString user;
        const char* password;
        int code;
    };
    const std::vector<Case> cases = {
        {"wrong password", &prog, QStringLiteral("nobody"), "guess", PAM_AUTH_ERR},
        {"another account's password", &prog, QStringLiteral("root"), "n0b0dy-secret", PAM_AUTH_ERR},
        {"no program beside the launcher", &bare, QStringLiteral("nobody"), "n0b0dy-secret", hbx::platform::kProgramMissing},
        // Root and the service accounts below the first user id never run the program, whatever
        // password is given: the login fails as for a wrong one.
        {"root with its password", &prog, QStringLiteral("root"), "r00t-secret", PAM_AUTH_ERR},
        {"a service account with its password", &prog, QStringLiteral("daemon"), "d43mon-secret", PAM_AUTH_ERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Captured r =
            test::captureStdout([&] { return RelaunchAsUser(c.user, secret(c.password), c.folder->path()); });
        EXPECT_EQ(r.result, c.code);
        EXPECT_TRUE(r.closed);
        EXPECT_EQ(r.output, "");
    }
}

// Without root the launcher answers with its own code before it reads a password.
TEST(LoginLauncher, UnprivilegedGivesItsOwnCode)
{
    PasswordFile passdb("nobody:n0b0dy-secret:jexgui\n");
    ProgramFolder prog;
    const QString folder = prog.path();
    EXPECT_EQ(test::runUnprivileged([&] { return RelaunchAsUser(QStringLiteral("nobody"), secret("n0b0dy-secret"), folder); }),
              hbx::platform::kLauncherNotPrivileged);
}

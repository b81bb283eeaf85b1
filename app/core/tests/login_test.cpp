// The login and unlock prompt loops with a scripted prompt, the password buffer and the
// credentials the launcher reads. PAM itself and the launcher are tested under pam_wrapper
// (tests/pam).
#include "hbx/app/login.h"
#include "hbx/app/ui_hooks.h"
#include "hbx/platform/account.h"
#include "hbx/platform/login_launch.h"
#include "hbx/platform/login_proof.h"

#include "test_util.h"

#include <security/pam_appl.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hbx::app;
using hbx::platform::Secret;

namespace {

bool allZero(const std::array<char, 64>& a)
{
    return std::all_of(a.begin(), a.end(), [](char c) { return c == 0; });
}

// Answers each prompt with the next scripted entry (nothing: cancel) and keeps what it was shown.
// The passwords live in storage of the test, so that it can see them wiped afterwards.
class ScriptedPrompt : public CredentialPrompt {
public:
    struct Answer {
        QString user;
        std::string password;
    };
    explicit ScriptedPrompt(std::vector<std::optional<Answer>> answers) : answers_(answers.begin(), answers.end()) {}

    std::optional<Credentials> ask(const CredentialRequest& r) override
    {
        shown.push_back(r);
        if (answers_.empty() || !answers_.front()) {
            answers_.clear();
            return std::nullopt;
        }
        const Answer a = *answers_.front();
        answers_.pop_front();
        Credentials c{a.user, Secret(storage.emplace_back())};
        EXPECT_TRUE(c.password.append(a.password));
        return c;
    }

    std::vector<CredentialRequest> shown;
    std::deque<std::array<char, 64>> storage; // a deque keeps each buffer where it is

private:
    std::deque<std::optional<Answer>> answers_;
};

struct AuditedStation {
    test::Station station;
    ConfFiles conf = station.open();
    QString log = station.dir.path(QStringLiteral("audit.log"));
    AuditedStation() { EXPECT_TRUE(conf.OpenAuditLog(log)); }
    QStringList messages() const
    {
        QStringList out;
        for (const QByteArray& line : test::readFile(log).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value(QStringLiteral("section")).toString() == QStringLiteral("Authentication"))
                out << o.value(QStringLiteral("message")).toString();
        }
        return out;
    }
};

} // namespace

TEST(Login, CancelGivesFalseAndRecordsNothing)
{
    AuditedStation s;
    ScriptedPrompt prompt({std::nullopt});
    int calls = 0;
    EXPECT_FALSE(Login(prompt, s.conf, [&](const QString&, const Secret&) { return ++calls, 0; }));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(s.messages().isEmpty());
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].user, GetCurrentUserName());
    EXPECT_FALSE(prompt.shown[0].userFixed);
    EXPECT_TRUE(prompt.shown[0].lastError.isEmpty());
}

// A failed attempt is recorded with the name as typed, and the next prompt shows that name and
// the failure; every password the prompt handed over is zero afterwards.
TEST(Login, FailureThenSuccess)
{
    AuditedStation s;
    ScriptedPrompt prompt({ScriptedPrompt::Answer{QStringLiteral("alice"), "wrong"},
                           ScriptedPrompt::Answer{QStringLiteral("STATION\\alice"), "right"}});
    std::vector<std::pair<QString, std::string>> seen;
    const bool ok = Login(prompt, s.conf, [&](const QString& u, const Secret& p) {
        seen.emplace_back(u, std::string(p.view()));
        return p.view() == "right" ? 0 : PAM_AUTH_ERR;
    });
    EXPECT_TRUE(ok);
    const std::vector<std::pair<QString, std::string>> expected = {{QStringLiteral("alice"), "wrong"},
                                                                   {QStringLiteral("STATION\\alice"), "right"}};
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown[1].user, QStringLiteral("alice"));
    EXPECT_EQ(prompt.shown[1].lastError, LoginErrorText(PAM_AUTH_ERR));
    EXPECT_FALSE(prompt.shown[1].lastError.isEmpty());
    EXPECT_EQ(s.messages(), (QStringList{QStringLiteral("Authentication failed for user \u201Calice\u201D"),
                                         QStringLiteral("Authentication succeeded for user \u201CSTATION\\alice\u201D")}));
    for (const auto& buffer : prompt.storage)
        EXPECT_TRUE(allZero(buffer));
}

// Unlock names the running account before every prompt and does not let it be changed, whatever
// was typed the time before.
TEST(Login, UnlockPromptsForTheRunningAccount)
{
    AuditedStation s;
    ScriptedPrompt prompt({ScriptedPrompt::Answer{QStringLiteral("mallory"), "x"}, std::nullopt});
    EXPECT_FALSE(AuthenticateCurrentUser(prompt, s.conf, [](const QString&, const Secret&) { return PAM_AUTH_ERR; }));
    ASSERT_EQ(prompt.shown.size(), 2u);
    for (const CredentialRequest& r : prompt.shown) {
        EXPECT_EQ(r.purpose, CredentialPurpose::Unlock);
        EXPECT_EQ(r.user, GetCurrentUserName());
        EXPECT_TRUE(r.userFixed);
    }
    EXPECT_EQ(prompt.shown[1].lastError, LoginErrorText(PAM_AUTH_ERR));
    EXPECT_EQ(s.messages(), QStringList{QStringLiteral("Authentication failed for user \u201Cmallory\u201D")});
    EXPECT_TRUE(allZero(prompt.storage.front()));
}

TEST(Login, RequiredIsReadAnewFromUsersIni)
{
    test::Station station;
    const ConfFiles conf = station.open();
    EXPECT_TRUE(LoginSupported());
    EXPECT_FALSE(LoginRequired(conf));
    ASSERT_TRUE(test::writeFile(conf.Users.FileName, "[global]\nlogin=1\n"));
    EXPECT_TRUE(LoginRequired(conf));
    ASSERT_TRUE(test::writeFile(conf.Users.FileName, "[global]\nlogin=0\n"));
    EXPECT_FALSE(LoginRequired(conf));
}

// A login written in a way that cannot be read is required, and said: a typo or a number other than
// 1 must not open the station.
TEST(Login, RequiredUnlessTheValueReadsFalse)
{
    test::Station station;
    const ConfFiles conf = station.open();
    QStringList said;
    UiHooks hooks;
    hooks.showError = [&said](const QString& t) { said << t; };
    installUiHooks(std::move(hooks));
    struct Case {
        const char* line;
        bool required;
        bool said;
    };
    for (const Case& c : {Case{"login=-1", true, false}, Case{"login=2", true, false}, Case{"login=no", false, false},
                          Case{"login=garbage", true, true}, Case{"login=", true, true}, Case{"login=0.5", true, true},
                          Case{"other=1", false, false}}) {
        said.clear();
        ASSERT_TRUE(test::writeFile(conf.Users.FileName, QByteArray("[global]\n") + c.line + "\n"));
        EXPECT_EQ(LoginRequired(conf), c.required) << c.line;
        EXPECT_EQ(said.size(), c.said ? 1 : 0) << c.line;
        if (c.said && !said.isEmpty()) {
            EXPECT_TRUE(said.front().endsWith(QStringLiteral("true is taken."))) << said.front().toStdString();
        }
    }
    installUiHooks({});
}

TEST(Login, SplitDomainUser)
{
    struct Case {
        const char* in;
        const char* user;
        const char* domain;
    };
    for (const Case& c : {Case{"alice", "alice", ""}, Case{"STATION\\alice", "alice", "STATION"},
                          Case{"a\\b\\c", "b\\c", "a"}, Case{"\\alice", "alice", ""}}) {
        QString user = QString::fromUtf8(c.in), domain = QStringLiteral("stale");
        SplitDomainUser(user, domain);
        EXPECT_EQ(user, QString::fromUtf8(c.user)) << c.in;
        EXPECT_EQ(domain, QString::fromUtf8(c.domain)) << c.in;
    }
}

// Another machine's domain never reaches PAM or the launcher.
TEST(Login, AnotherDomainFailsBeforeAnyCheck)
{
    Secret p;
    ASSERT_TRUE(p.append("pw"));
    EXPECT_EQ(CheckSameUser(QStringLiteral("ELSEWHERE-0\\") + GetCurrentUserName(), p), PAM_USER_UNKNOWN);
    EXPECT_EQ(RelaunchAsUser(QStringLiteral("ELSEWHERE-0\\root"), p, QStringLiteral("/nonexistent")), PAM_USER_UNKNOWN);
}

// The program counts as started only when the launcher said so before its exec; a launcher that
// ends without a word has failed.
TEST(Login, RelaunchTakesTheLaunchersAnswer)
{
    struct Case {
        const char* name;
        const char* script; // the launcher's stand-in; null: none
        int code;
    };
    const std::vector<Case> cases = {
        {"no launcher", nullptr, hbx::platform::kLauncherMissing},
        {"ends without an answer", "exit 0", hbx::platform::kLaunchSystemError},
        {"answers a PAM code", "printf '\\007\\000\\000\\000' >&3", PAM_AUTH_ERR},
        {"started, then its exec failed", "printf '\\000\\000\\000\\000\\147\\000\\000\\000' >&3",
         hbx::platform::kProgramMissing},
        {"started", "printf '\\000\\000\\000\\000' >&3", 0},
    };
    Secret p;
    ASSERT_TRUE(p.append("pw"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir prog;
        if (c.script != nullptr) {
            const QString launcher = prog.path(QStringLiteral("jexlogin"));
            ASSERT_TRUE(test::writeFile(launcher, QByteArray("#!/bin/sh\n") + c.script + "\n"));
            ::chmod(launcher.toLocal8Bit().constData(), 0755);
        }
        EXPECT_EQ(RelaunchAsUser(QStringLiteral("alice"), p, prog.path()), c.code);
    }
}

TEST(Secret, Utf16IsEncodedInPlace)
{
    struct Case {
        std::u16string in;
        bool ok;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {u"abc", true, "abc"},
        {u"\u00E9\u20AC", true, "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", true, "\xF0\x9F\x98\x80"}, // a surrogate pair
        {std::u16string(u"x\xD800y", 3), false, "pre"}, // an unpaired surrogate
        {std::u16string(u"x\0y", 3), false, "pre"},
    };
    for (const Case& c : cases) {
        Secret s;
        if (!c.ok) {
            ASSERT_TRUE(s.append("pre"));
        }
        EXPECT_EQ(s.appendUtf16(c.in), c.ok);
        EXPECT_EQ(std::string(s.view()), c.utf8);
        EXPECT_EQ(std::strlen(s.c_str()), s.size());
    }
}

TEST(Secret, RefusesWhatDoesNotFitOrHoldsZero)
{
    std::array<char, 8> storage{};
    Secret s{std::span<char>(storage)};
    EXPECT_EQ(s.capacity(), 7u);
    EXPECT_TRUE(s.append("1234567"));
    EXPECT_FALSE(s.append("8"));
    EXPECT_FALSE(s.appendUtf16(u"8"));
    EXPECT_EQ(s.view(), "1234567");
    s.wipe();
    EXPECT_FALSE(s.append(std::string_view("a\0b", 3)));
    EXPECT_TRUE(s.empty());
}

// Moving hands the buffer on; wiping, moving over and destroying leave only zeros behind.
TEST(Secret, BytesAreWipedOnEveryPath)
{
    std::array<char, 64> a{}, b{};
    {
        Secret first{std::span<char>(a)};
        ASSERT_TRUE(first.append("hunter2"));
        Secret moved = std::move(first);
        EXPECT_TRUE(first.empty());
        EXPECT_STREQ(first.c_str(), "");
        EXPECT_EQ(moved.view(), "hunter2");
        Secret other{std::span<char>(b)};
        ASSERT_TRUE(other.append("swordfish"));
        other = std::move(moved); // b's old content is wiped, a now belongs to other
        EXPECT_TRUE(allZero(b));
        EXPECT_EQ(other.view(), "hunter2");
    }
    EXPECT_TRUE(allZero(a));
}

// The launcher's side of the pipe: names and passwords come through as sent; anything malformed
// is refused with the password wiped.
TEST(LoginLaunch, CredentialsOnThePipe)
{
    auto pipeWith = [](const std::string& bytes) {
        int p[2];
        EXPECT_EQ(::pipe(p), 0);
        EXPECT_EQ(::write(p[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(p[1]);
        return p[0];
    };
    auto len = [](uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); };
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"name and password", len(5) + "alice" + len(3) + "pw!", true},
        {"empty password", len(5) + "alice" + len(0), true},
        {"no name", len(0) + len(2) + "pw", false},
        {"name too long", len(257) + std::string(257, 'a') + len(2) + "pw", false},
        {"zero byte in the password", len(5) + "alice" + len(3) + std::string("p\0w", 3), false},
        {"password cut short", len(5) + "alice" + len(9) + "pw", false},
        {"password longer than a secret", len(5) + "alice" + len(5000) + std::string(5000, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = pipeWith(c.bytes.substr(0, 60000));
        std::string user;
        Secret pw;
        EXPECT_EQ(hbx::platform::readCredentials(fd, user, pw), c.ok);
        ::close(fd);
        if (c.ok) {
            EXPECT_EQ(user, "alice");
            EXPECT_EQ(pw.size(), c.bytes.size() - 13);
        } else {
            EXPECT_TRUE(pw.empty());
        }
    }
    // What the program writes, the launcher reads.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    Secret sent;
    ASSERT_TRUE(sent.append("s\xC3\xA9same"));
    ASSERT_TRUE(hbx::platform::writeCredentials(p[1], "bob", sent));
    ::close(p[1]);
    std::string user;
    Secret got;
    EXPECT_TRUE(hbx::platform::readCredentials(p[0], user, got));
    ::close(p[0]);
    EXPECT_EQ(user, "bob");
    EXPECT_EQ(got.view(), sent.view());
}

// "-n" counts only with the launcher's record: left by the trusted owner (root on a station) in a
// folder no one else may write in, naming this very process (id, start time, this boot) and its
// account. Whatever is found is used up.
TEST(LoginProof, OnlyTheTrustedOwnersRecordOfThisVeryProcessCounts)
{
    namespace pf = hbx::platform;
    test::ScratchDir dir;
    const QString folder = dir.path(QStringLiteral("proofs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(folder.toLocal8Bit().constData(), 0755);
    const pf::LoginProofPlace place{folder.toStdString(), ::getuid(), ::getgid()};
    const QString record = folder + QStringLiteral("/%1/%2").arg(::getuid()).arg(::getpid());

    ASSERT_TRUE(pf::recordLoginProof(place, ::getuid(), ::getgid()));
    EXPECT_TRUE(pf::takeLoginProof(place));
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_FALSE(pf::takeLoginProof(place)); // used once

    const unsigned long long start = pf::processStartTime(::getpid()).value_or(0);
    ASSERT_GT(start, 0u);
    const std::string boot = pf::bootId();
    ASSERT_FALSE(boot.empty());
    const auto rewrite = [&](const std::string& text) { ASSERT_TRUE(test::writeFile(record, QByteArray::fromStdString(text))); };
    struct Case {
        const char* name;
        std::function<void()> tamper;
        bool needsRoot = false;
        bool usedUp = true; // removed, though refused; not in a folder that cannot be trusted
    };
    const std::vector<Case> cases = {
        {"another process", [&] { rewrite(pf::loginProofText(::getpid() + 1, ::getuid(), start, boot)); }},
        {"another account", [&] { rewrite(pf::loginProofText(::getpid(), ::getuid() + 1, start, boot)); }},
        {"an earlier process with this id", [&] { rewrite(pf::loginProofText(::getpid(), ::getuid(), start - 1, boot)); }},
        {"another boot", [&] { rewrite(pf::loginProofText(::getpid(), ::getuid(), start, boot + "0")); }},
        {"others may change it", [&] { ::chmod(record.toLocal8Bit().constData(), 0666); }},
        {"others may write in the folder", [&] { ::chmod(folder.toLocal8Bit().constData(), 0777); }, false, false},
        {"a link to a sound record",
         [&] {
             QFile::rename(record, record + QStringLiteral(".kept"));
             QFile::link(record + QStringLiteral(".kept"), record);
         }},
        {"made by another account",
         [&] {
             const test::Nobody nobody = test::unprivileged();
             ASSERT_EQ(::chown(record.toLocal8Bit().constData(), nobody.uid, nobody.gid), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        ::chmod(folder.toLocal8Bit().constData(), 0755);
        ASSERT_TRUE(pf::recordLoginProof(place, ::getuid(), ::getgid()));
        c.tamper();
        EXPECT_FALSE(pf::takeLoginProof(place));
        EXPECT_EQ(QFileInfo(record).exists() || QFileInfo(record).isSymLink(), !c.usedUp);
        QFile::remove(record);
        QFile::remove(record + QStringLiteral(".kept"));
    }
}

// The launcher makes the records' folder under its caller's umask and group: the folder still lets
// every account reach its own record (0755, the owner's group), or the account loops back to the
// login. As root, children do what the launcher does for two accounts of different groups in turn:
// record as root, become the account and take the record.
TEST(LoginProof, EveryAccountReachesItsRecordWhateverTheLaunchersUmask)
{
    namespace pf = hbx::platform;
    for (const mode_t mask : {mode_t(077), mode_t(027)}) {
        SCOPED_TRACE(mask);
        test::ScratchDir dir;
        const pf::LoginProofPlace place{dir.path(QStringLiteral("proofs")).toStdString(), ::getuid(), ::getgid()};
        if (::geteuid() == 0) {
            // Two accounts in turn: the second one's group is not the first caller's.
            const test::Nobody nobody = test::unprivileged();
            for (const test::Nobody account : {nobody, test::Nobody{nobody.uid - 1, nobody.gid - 1}}) {
                const pid_t pid = ::fork();
                if (pid == 0) {
                    ::umask(mask);
                    // The caller's group, which a set-user-ID program keeps.
                    if (::setegid(account.gid) != 0 || !pf::recordLoginProof(place, account.uid, account.gid))
                        ::_exit(201);
                    if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
                        ::_exit(202);
                    ::_exit(pf::takeLoginProof(place) ? 0 : 1);
                }
                int status = -1;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                EXPECT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 0) << "account " << account.uid;
            }
        } else {
            const mode_t before = ::umask(mask);
            const bool recorded = pf::recordLoginProof(place, ::getuid(), ::getgid());
            ::umask(before);
            ASSERT_TRUE(recorded);
            EXPECT_TRUE(pf::takeLoginProof(place));
        }
        struct stat st{};
        ASSERT_EQ(::stat(place.folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_EQ(st.st_uid, place.owner);
        EXPECT_EQ(st.st_gid, place.group);
    }
}

// The first user id of people's accounts, from the login definitions; root and service accounts
// lie below it.
TEST(LoginLaunch, FirstUserIdFromTheLoginDefinitions)
{
    test::ScratchDir dir;
    const QString defs = dir.path(QStringLiteral("login.defs"));
    struct Case {
        const char* text;
        uid_t first;
    };
    const Case cases[] = {
        {nullptr, 1000},
        {"UID_MIN 500\n", 500},
        {"# UID_MIN 500\nUID_MAX 60000\n", 1000},
        {"UID_MIN\t\t 2000 # people\n", 2000},
        {"UID_MIN 500\nUID_MIN 1500\n", 1500},
        {"UID_MIN many\n", 1000},
        {"SYS_UID_MIN 100\n", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "no file");
        QFile::remove(defs);
        if (c.text != nullptr) {
            ASSERT_TRUE(test::writeFile(defs, c.text));
        }
        EXPECT_EQ(hbx::platform::firstUserId(defs.toStdString()), c.first);
    }
}

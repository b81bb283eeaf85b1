// The session lock's Unlock and New session with the credentials checked through PAM, under
// pam_wrapper: the service "jexgui" checks against pam_matrix's password file, which the test
// writes. No account's real password is involved.
#include "../../src/session_lock.h"

#include "harness/station.h"
#include "hbx/ui/frm_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

using hbx::ui::FrmSessionLock;
namespace app = hbx::app;

namespace {

// The windows need an application object; the offscreen platform needs no display.
class WidgetsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "pam_ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

QString me()
{
    return app::GetCurrentUserName();
}

QString someoneElse()
{
    return me() == QStringLiteral("nobody") ? QStringLiteral("root") : QStringLiteral("nobody");
}

// Answers each prompt with the next entry (nothing: the operator cancels).
class ScriptedPrompt : public app::CredentialPrompt {
public:
    std::deque<std::optional<std::pair<QString, std::string>>> answers;
    int asked = 0;

    std::optional<app::Credentials> ask(const app::CredentialRequest&) override
    {
        ++asked;
        if (answers.empty() || !answers.front()) {
            if (!answers.empty())
                answers.pop_front();
            return std::nullopt;
        }
        auto [user, password] = *answers.front();
        answers.pop_front();
        app::Credentials c{user, {}};
        EXPECT_TRUE(c.password.append(password));
        return c;
    }
};

struct LockedStation {
    QTemporaryDir dir;
    hbx::ui::test::Station station;
    std::unique_ptr<hbx::ui::FrmSettings> settings;
    ScriptedPrompt prompt;
    std::unique_ptr<FrmSessionLock> lock;
    int quits = 0;

    LockedStation()
    {
        // pam_matrix's accounts: "name:password:service".
        const QString passdb = dir.filePath(QStringLiteral("passdb"));
        station.seed(passdb, me().toUtf8() + ":right-pw:jexgui\n" + someoneElse().toUtf8() + ":other-pw:jexgui\n");
        qputenv("PAM_MATRIX_PASSWD", passdb.toLocal8Bit());
        station.open();
        settings = std::make_unique<hbx::ui::FrmSettings>(station.conf(), station.dialogs);
        settings->CBRequireUserLogin->setChecked(true);
        settings->EdtSessionLockMinutes->setText(QStringLiteral("10"));
        lock = std::make_unique<FrmSessionLock>(*settings, station.conf(), prompt, nullptr);
        lock->Quit = [this] { ++quits; };
    }

    // Shows the lock; each time it is on show, the next of the steps runs.
    void execute(std::vector<std::function<void()>> steps)
    {
        size_t next = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!lock->isVisible())
                return;
            if (next == steps.size()) {
                ADD_FAILURE() << "the lock is still shown";
                lock->BtnQuit->click();
                return;
            }
            steps[next++]();
        });
        poll.start(10);
        lock->Execute();
    }
};

} // namespace

TEST(SessionLockPam, UnlockTakesOnlyTheRunningAccountsPassword)
{
    LockedStation s;
    // Another account's valid password, then Cancel: still locked.
    s.prompt.answers = {std::pair{someoneElse(), std::string("other-pw")}, std::nullopt};
    bool lockedAfterOther = false;
    s.execute({[&] { s.lock->BtnUnlock->click(); },
               [&] {
                   lockedAfterOther = true;
                   s.prompt.answers = {std::pair{me(), std::string("wrong")}, std::pair{me(), std::string("right-pw")}};
                   s.lock->BtnUnlock->click();
               }});
    EXPECT_TRUE(lockedAfterOther);
    EXPECT_EQ(s.prompt.asked, 4);
    EXPECT_EQ(s.quits, 0);
    EXPECT_TRUE(s.lock->Armed()); // counting again
}

TEST(SessionLockPam, ANewSessionEndsThisOne)
{
    LockedStation s;
    QString started;
    s.lock->NewSessionStart = [&](const QString& user, const hbx::platform::Secret&) {
        started = user;
        return 0;
    };
    s.prompt.answers = {std::pair{someoneElse(), std::string("other-pw")}};
    s.execute({[&] { s.lock->BtnNewSession->click(); }});
    EXPECT_EQ(started, someoneElse());
    EXPECT_EQ(s.quits, 1);
}

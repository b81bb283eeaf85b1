// The session lock's idle timer in the program's windows: when it counts, what restarts it, and the
// lock shown over a file dialog that Quit then closes. Unlock and New session go through PAM in
// tests/pam.
#include "../src/session_lock.h"

#include "harness/reader_station.h"
#include "hbx/ui/camera_view.h"
#include "hbx/ui/frm_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using hbx::ui::FrmMain;
using hbx::ui::FrmSessionLock;
using hbx::ui::test::ReaderStation;
using hbx::ui::test::waitFor;
using namespace std::chrono_literals;

namespace {

// The settings' login requirement and minutes, applied as OK applies them.
void setLock(ReaderStation& s, bool login, const QString& minutes)
{
    s.windows->settings->CBRequireUserLogin->setChecked(login);
    s.windows->settings->EdtSessionLockMinutes->setText(minutes);
    s.w().ApplySettings(*s.windows->settings, false);
}

} // namespace

TEST(SessionLock, CountsOnlyWithALoginAndMinutesAboveZero)
{
    ReaderStation s;
    s.start();
    FrmSessionLock& lock = *s.windows->sessionLock;
    lock.MinuteLength = 1000ms;
    struct Case {
        bool login;
        const char* minutes;
        bool armed;
    } const cases[] = {{true, "0", false}, {true, "", false}, {true, "abc", false}, {true, "-2", false},
                       {false, "5", false}, {true, "5", true}, {true, " 3 ", true}};
    for (const Case& c : cases) {
        setLock(s, c.login, QString::fromLatin1(c.minutes));
        EXPECT_EQ(lock.Armed(), c.armed) << c.minutes;
        if (c.armed) {
            EXPECT_EQ(lock.Interval(), QString::fromLatin1(c.minutes).trimmed().toInt() * 1000ms);
        }
    }
}

TEST(SessionLock, KeysAndTheReadersTriggerStartTheCountAgain)
{
    ReaderStation s;
    const int id = s.startWithReader();
    FrmSessionLock& lock = *s.windows->sessionLock;
    // A count far longer than the test, so that a remaining time above the one before a press can only
    // be the count started again, however late the press is seen.
    lock.MinuteLength = 60000ms;
    setLock(s, true, QStringLiteral("1"));
    ASSERT_TRUE(lock.Armed());

    ASSERT_TRUE(waitFor([&] { return lock.RemainingMs() < 59000; }));
    int before = lock.RemainingMs();
    // A trigger press reaches the window through the reader, never as input.
    ASSERT_EQ(hbxr_sim_press_trigger(id), 0);
    EXPECT_TRUE(waitFor([&] { return lock.RemainingMs() > before; }));

    ASSERT_TRUE(waitFor([&] { return lock.RemainingMs() < 59000; }));
    before = lock.RemainingMs();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(s.w().PBImage, &key);
    EXPECT_GT(lock.RemainingMs(), before);
    s.w().StopScanning(true);
}

TEST(SessionLock, IdleLocksOverAFileDialogThatQuitThenCloses)
{
    ReaderStation s;
    s.start();
    FrmMain& w = s.w();
    FrmSessionLock& lock = *s.windows->sessionLock;
    lock.MinuteLength = 100ms;
    setLock(s, true, QStringLiteral("1"));

    QFileDialog file(&w, QStringLiteral("Load scan"));
    file.setOption(QFileDialog::DontUseNativeDialog);
    bool locked = false, fileUsable = true, stayed = false;
    QTimer poll;
    QDeadlineTimer deadline(20000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "never locked";
            file.reject();
        }
        if (!lock.isVisible() || locked)
            return;
        locked = true;
        fileUsable = file.isEnabled();
        // Neither the close box nor Escape lifts the lock.
        lock.close();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&lock, &escape);
        stayed = lock.isVisible();
        lock.BtnQuit->click();
    });
    poll.start(10);
    EXPECT_EQ(file.exec(), QDialog::Rejected);
    poll.stop();
    EXPECT_TRUE(locked);
    EXPECT_FALSE(fileUsable);
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(file.isVisible());
    EXPECT_FALSE(w.isVisible()); // the program quits
}

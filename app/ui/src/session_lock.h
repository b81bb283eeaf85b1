// The session lock: when the station requires a login, it locks itself after the settings' minutes
// without keyboard or mouse input (or a trigger press, which the window never sees as input). The lock
// window covers the work until the running account proves who it is, someone starts a new session
// under another account, or the operator quits. It owns the idle timer. Main thread only.
#pragma once

#include "hbx/app/login.h"

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;

namespace hbx::ui {

class FrmSettings;

class FrmSessionLock : public QDialog {
public:
    // The result of Quit and of a new session: the program ends.
    static constexpr int kClose = 11;

    FrmSessionLock(const FrmSettings& settings, app::ConfFiles& conf, app::CredentialPrompt& prompt, QWidget* parent);
    // The prompt of Unlock and New session from now on.
    void SetPrompt(app::CredentialPrompt& prompt) { prompt_ = &prompt; }
    ~FrmSessionLock() override;

    // (Re)starts the idle count from the settings: only with a login required and minutes above 0.
    void ArmTimer();
    void StopTimer();
    // Counts again from now when armed.
    void ResetTimer();
    bool Armed() const { return idle_.isActive(); }
    std::chrono::milliseconds Interval() const { return idle_.intervalAsDuration(); }
    // Until the lock, while armed.
    int RemainingMs() const { return idle_.remainingTime(); }
    // Shows the lock modally and acts on its end; armed again afterwards.
    void Execute();

    // The main window's lock operation (run when the idle time has passed) and its quit action.
    std::function<void()> LockSession;
    std::function<void()> Quit;
    // The length of one minute of the settings; tests shorten it.
    std::chrono::milliseconds MinuteLength{60000};
    // The unlock's check of the password; unset: PAM. The new session's start; unset: the launcher.
    app::CredentialCheck UnlockCheck;
    app::CredentialCheck NewSessionStart;

    QPushButton* BtnUnlock = nullptr;
    QPushButton* BtnNewSession = nullptr;
    QPushButton* BtnQuit = nullptr;
    QLabel* LblSessionLocked = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SessionLockIdleTimerTimer();
    void BtnUnlockClick();
    void BtnNewSessionClick();

    const FrmSettings& settings_;
    app::ConfFiles& conf_;
    app::CredentialPrompt* prompt_;
    QTimer idle_;
};

} // namespace hbx::ui

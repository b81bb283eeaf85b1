#include "session_lock.h"

#include "hbx/ui/frm_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace hbx::ui {

namespace {

QString trLock(const char* s)
{
    return QCoreApplication::translate("FrmSessionLock", s);
}

// A modal window of the platform's standard dialogs (file, message, colour, input), which the
// program's own forms do not cover when the lock is shown over them.
QWidget* OpenStandardDialog()
{
    QWidget* w = QApplication::activeModalWidget();
    if (qobject_cast<QFileDialog*>(w) != nullptr || qobject_cast<QMessageBox*>(w) != nullptr ||
        qobject_cast<QColorDialog*>(w) != nullptr || qobject_cast<QInputDialog*>(w) != nullptr)
        return w;
    return nullptr;
}

} // namespace

FrmSessionLock::FrmSessionLock(const FrmSettings& settings, app::ConfFiles& conf, app::CredentialPrompt& prompt,
                               QWidget* parent)
    : QDialog(parent), settings_(settings), conf_(conf), prompt_(&prompt)
{
    setObjectName(QStringLiteral("FrmSessionLock"));
    setWindowTitle(trLock("Session locked"));
    // Only the close box, and always on top.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);

    auto* column = new QVBoxLayout(this);
    LblSessionLocked = new QLabel(trLock("The session is locked.  Starting a new session or quitting may lose unsaved data."), this);
    LblSessionLocked->setObjectName(QStringLiteral("LblSessionLocked"));
    LblSessionLocked->setWordWrap(true);
    column->addWidget(LblSessionLocked);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const auto button = [this, row](const char* name, const char* caption) {
        auto* b = new QPushButton(trLock(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    BtnUnlock = button("BtnUnlock", "Unlock");
    BtnNewSession = button("BtnNewSession", "New session");
    BtnQuit = button("BtnQuit", "Quit");
    column->addLayout(row);
    connect(BtnUnlock, &QPushButton::clicked, this, [this] { BtnUnlockClick(); });
    connect(BtnNewSession, &QPushButton::clicked, this, [this] { BtnNewSessionClick(); });
    connect(BtnQuit, &QPushButton::clicked, this, [this] { done(kClose); });

    idle_.setObjectName(QStringLiteral("SessionLockIdleTimer"));
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, [this] { SessionLockIdleTimerTimer(); });
    // Every key and mouse input of the program's windows counts as activity.
    qApp->installEventFilter(this);
}

FrmSessionLock::~FrmSessionLock()
{
    qApp->removeEventFilter(this);
}

bool FrmSessionLock::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (watched->isWidgetType())
            ResetTimer();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void FrmSessionLock::StopTimer()
{
    idle_.stop();
    idle_.setInterval(0);
}

void FrmSessionLock::ArmTimer()
{
    StopTimer();
    bool number = false;
    const int minutes = settings_.EdtSessionLockMinutes->text().trimmed().toInt(&number);
    if (!settings_.CBRequireUserLogin->isChecked() || !number || minutes <= 0)
        return;
    idle_.setInterval(MinuteLength * minutes);
    idle_.start();
}

void FrmSessionLock::ResetTimer()
{
    if (idle_.interval() != 0)
        idle_.start(); // from the full interval again
}

void FrmSessionLock::SessionLockIdleTimerTimer()
{
    StopTimer();
    if (LockSession)
        LockSession();
}

void FrmSessionLock::Execute()
{
    StopTimer();
    // A standard dialog stays open beneath the lock, out of reach until it is lifted.
    QPointer<QWidget> beneath = OpenStandardDialog();
    if (beneath)
        beneath->setEnabled(false);
    if (parentWidget() != nullptr)
        move(parentWidget()->geometry().center() - rect().center());
    const int result = exec();
    if (beneath)
        beneath->setEnabled(true);
    if (result == kClose) {
        // Closed for good; its owner may hold it on the stack, so it is closed rather than deleted.
        if (auto* dialog = qobject_cast<QDialog*>(beneath.data()))
            dialog->reject();
        else if (beneath)
            beneath->close();
        if (Quit)
            Quit();
    }
    ArmTimer();
}

void FrmSessionLock::BtnUnlockClick()
{
    if (app::AuthenticateCurrentUser(*prompt_, conf_, UnlockCheck))
        done(Accepted);
}

void FrmSessionLock::BtnNewSessionClick()
{
    if (app::Login(*prompt_, conf_, NewSessionStart))
        done(kClose);
}

void FrmSessionLock::reject()
{
    // Escape does not lift the lock.
}

void FrmSessionLock::closeEvent(QCloseEvent* event)
{
    // The close box does nothing.
    event->ignore();
}

} // namespace hbx::ui

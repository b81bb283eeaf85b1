// The dialog service's Qt dialogs (never the desktop's own) and the login prompt, answered as an
// operator would while they run modally.
#include "hbx/ui/dialogs.h"

#include "../src/credential_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using hbx::ui::FileDialogSpec;
using hbx::ui::QtDialogs;

namespace {

// Runs answer on the next modal window once it is up (checked from the modal loop).
void answerNextModal(const std::function<void(QWidget*)>& answer)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        }
    });
    timer->start(5);
}

} // namespace

TEST(Dialogs, MessageBoxGivesTheButtonPressed)
{
    QtDialogs qt;
    hbx::ui::Dialogs& dialogs = qt;
    QString shown;
    answerNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        box->button(QMessageBox::Retry)->click();
    });
    EXPECT_EQ(dialogs.message(nullptr, QMessageBox::Critical, QStringLiteral("Audit"), QStringLiteral("Cannot write"),
                              QMessageBox::Abort | QMessageBox::Retry, QMessageBox::Retry),
              QMessageBox::Retry);
    EXPECT_EQ(shown, QStringLiteral("Cannot write"));

    answerNextModal([](QWidget* w) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &escape);
    });
    EXPECT_EQ(dialogs.message(nullptr, QMessageBox::Question, QString(), QStringLiteral("Stop?"),
                              QMessageBox::Yes | QMessageBox::Abort),
              QMessageBox::Abort); // Escape answers the box's escape button
}

TEST(Dialogs, FileDialogsAreQtsOwnWithTheirSettings)
{
    QTemporaryDir dir;
    QtDialogs dialogs;
    const FileDialogSpec spec{QStringLiteral("LoadScanDialog"), QStringLiteral("Load Scan File"), QStringLiteral("png"),
                              QStringLiteral("*.png (*.png *.PNG)"), true, false};
    QString title;
    bool native = true;
    answerNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        native = !dlg->testOption(QFileDialog::DontUseNativeDialog);
        dlg->reject();
    });
    EXPECT_EQ(dialogs.openFileName(nullptr, spec, dir.path()), std::nullopt);
    EXPECT_EQ(title, QStringLiteral("Load Scan File"));
    EXPECT_FALSE(native);

    // A name typed without extension gets the default one.
    const FileDialogSpec save{QStringLiteral("SaveScanDialog"), QStringLiteral("Save Scan File"), QStringLiteral("png"),
                              QStringLiteral("*.png (*.png)"), false, true};
    answerNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->selectFile(dir.filePath(QStringLiteral("scan")));
        static_cast<QDialog*>(dlg)->accept();
    });
    EXPECT_EQ(dialogs.saveFileName(nullptr, save, dir.path()), dir.filePath(QStringLiteral("scan.png")));
}

TEST(CredentialDialog, PasswordGoesIntoTheSecretAndCancelGivesNothing)
{
    hbx::ui::CredentialDialog prompt;
    hbx::app::CredentialRequest request;
    request.user = QStringLiteral("operator");
    request.lastError = QStringLiteral("Login failed");
    answerNextModal([](QWidget* w) {
        const auto edits = w->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 2);
        edits[1]->setText(QStringLiteral("pässwort"));
        w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const auto given = prompt.ask(request);
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->user, QStringLiteral("operator"));
    EXPECT_EQ(given->password.view(), "p\xC3\xA4sswort");

    answerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(prompt.ask(request).has_value());
}

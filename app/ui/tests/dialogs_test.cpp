// The dialog service's Qt dialogs (never the desktop's own) and the login prompt, answered as an
// operator would while they run modally.
#include "hbx/ui/dialogs.h"

#include "../src/credential_dialog.h"
#include "../src/settings_widgets.h"
#include "harness/widget_probes.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <hbx/captured_stderr.h>

#include <functional>

using hbx::ui::DefaultDialogs;
using hbx::ui::DialogSubject;
using hbx::ui::FileDialogSpec;
using hbx::ui::QtDialogs;

using hbx::ui::test::answerNextModal;

TEST(Dialogs, MessageBoxGivesTheButtonPressed)
{
    QtDialogs qt;
    // Calls go through the Dialogs interface, so the later call without a default button is
    // resolved against that declaration.
    hbx::ui::Dialogs& dialogs = qt;
    QString shown;
    // The handler has to be set up before message(), which doesn't return until the box is closed.
    // It runs while the box is open, and its ASSERT_NE leaves only the handler, not the test.
    answerNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        // The text is copied out before the click, because the click ends the box.
        shown = box->text();
        box->button(QMessageBox::Retry)->click();
    });
    EXPECT_EQ(dialogs.message(nullptr, QMessageBox::Critical, QStringLiteral("Audit"), QStringLiteral("Cannot write"),
                              QMessageBox::Abort | QMessageBox::Retry, QMessageBox::Retry),
              QMessageBox::Retry);
    EXPECT_EQ(shown, QStringLiteral("Cannot write"));

    answerNextModal([](QWidget* w) {
        // sendEvent delivers at once, so an event on the stack is enough. Of the two buttons below
        // only Abort has the reject role, which is why Qt picks it as the escape button.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &escape);
    });
    EXPECT_EQ(dialogs.message(nullptr, QMessageBox::Question, QString(), QStringLiteral("Stop?"),
                              QMessageBox::Yes | QMessageBox::Abort),
              QMessageBox::Abort); // Escape answers the box's escape button
}

// Without an operator a question is answered by its default (else its first button), and the
// standard error says which, and about which code while one is being verified; a box that only
// tells (one button) has nothing to answer.
TEST(DefaultDialogs, AQuestionSaysItsAnswerAndWhatItIsAbout)
{
    DefaultDialogs none;
    hbx::ui::Dialogs& dialogs = none;
    // One question put to the service without an operator. An empty subject means no prefix, and
    // err is the whole expected output, compared exactly.
    struct Case {
        const char* name;
        QString subject;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton answer;
        std::string err;
    };
    // A question writes two lines, "title: text" and then "title: answer (default)", both starting
    // with the subject if there is one. In the second row no default is given, so Yes is taken
    // from Yes and Abort, and it is still marked as the default. Close alone leaves nothing to
    // choose, so only the text line appears.
    const Case cases[] = {
        {"default taken, code named", QStringLiteral("Code 2 (Data Matrix: AB12)"),
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Ok,
         "Code 2 (Data Matrix: AB12): Aperture: No recommended aperture, use default of 200?\n"
         "Code 2 (Data Matrix: AB12): Aperture: OK (default)\n"},
        {"no default: the first button", {}, QMessageBox::Yes | QMessageBox::Abort, QMessageBox::NoButton,
         QMessageBox::Yes, "Aperture: No recommended aperture, use default of 200?\nAperture: Yes (default)\n"},
        {"a box that only tells", {}, QMessageBox::Close, QMessageBox::NoButton, QMessageBox::Close,
         "Aperture: No recommended aperture, use default of 200?\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        // The subject lives inside the captured lambda, so it ends with each case and can't reach
        // the next one. The answer is kept outside to be checked after the capture.
        const std::string err = hbx::test::captured_stderr([&] {
            const DialogSubject subject(dialogs, c.subject);
            answer = dialogs.message(nullptr, QMessageBox::Warning, QStringLiteral("Aperture"),
                                     QStringLiteral("No recommended aperture, use default of 200?"), c.buttons,
                                     c.defaultButton);
        });
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(err, c.err);
    }
    // The subject goes with the verification it was set for.
    const std::string after = hbx::test::captured_stderr([&] {
        // The same service object is used, but no subject is alive now, so both lines must start
        // with the title alone.
        dialogs.message(nullptr, QMessageBox::Warning, QStringLiteral("Save"), QStringLiteral("Saved?"),
                        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    });
    EXPECT_EQ(after, "Save: Saved?\nSave: OK (default)\n");
}

TEST(Dialogs, FileDialogsAreQtsOwnWithTheirSettings)
{
    QTemporaryDir dir;
    QtDialogs dialogs;
    const FileDialogSpec spec{QStringLiteral("LoadScanDialog"), QStringLiteral("Load Scan File"), QStringLiteral("png"),
                              QStringLiteral("*.png (*.png *.PNG)"), true, false};
    QString title;
    // Starts as true, so the check below passes only if the handler really ran and found the
    // non-native option set.
    bool native = true;
    answerNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        native = !dlg->testOption(QFileDialog::DontUseNativeDialog);
        dlg->reject();
    });
    // Cancelling gives no value at all, not an empty file name.
    EXPECT_EQ(dialogs.openFileName(nullptr, spec, dir.path()), std::nullopt);
    EXPECT_EQ(title, QStringLiteral("Load Scan File"));
    EXPECT_FALSE(native);

    // A name typed without extension gets the default one.
    const FileDialogSpec save{QStringLiteral("SaveScanDialog"), QStringLiteral("Save Scan File"), QStringLiteral("png"),
                              QStringLiteral("*.png (*.png)"), false, true};
    // The handler selects "scan" without an extension, and the result must be "scan.png" in the
    // same directory, with the extension taken from the specification.
    answerNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->selectFile(dir.filePath(QStringLiteral("scan")));
        // QFileDialog makes accept() protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own handling still runs.
        static_cast<QDialog*>(dlg)->accept();
    });
    EXPECT_EQ(dialogs.saveFileName(nullptr, save, dir.path()), dir.filePath(QStringLiteral("scan.png")));
}

// The settings' colour dialog offers the sixteen standard colours and four more; it is one dialog
// for the session, so a colour the operator puts in is still there the next time.
TEST(Dialogs, ColourDialogOffersItsColoursAndKeepsTheOperators)
{
    // Both openings below use this one object, since the test is about what lasts from one to the
    // next.
    QtDialogs dialogs;
    const hbx::ui::ColourDialogSpec& spec = hbx::ui::SettingsColourDialog();
    QString title;
    QList<QColor> basic;
    QList<QColor> custom;
    const QColor added(12, 34, 56);
    answerNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        // Standard and custom colours are static tables shared by all QColorDialog objects, so
        // they are read while the dialog is open, once the service has had its chance to fill
        // them.
        for (int i = 0; i < 16; ++i)
            basic << QColorDialog::standardColor(i);
        for (int i = 0; i < 4; ++i)
            custom << QColorDialog::customColor(i);
        // This must come after the loop above, which still has to see the original first custom
        // colour, (192, 220, 192).
        QColorDialog::setCustomColor(0, added); // the operator's own in place of the first
        // Red differs from the black passed in, so getting red back proves that the dialog's
        // choice is returned and not the initial colour.
        dlg->setCurrentColor(QColor(255, 0, 0));
        static_cast<QDialog*>(dlg)->accept();
    });
    EXPECT_EQ(dialogs.colour(nullptr, QColor(0, 0, 0), spec), QColor(255, 0, 0));
    EXPECT_EQ(title, QStringLiteral("Select colour"));
    // Lists compare element by element, so the position of each colour counts as well as its
    // value.
    EXPECT_EQ(basic, (QList<QColor>{QColor(0, 0, 0), QColor(128, 0, 0), QColor(0, 128, 0), QColor(128, 128, 0),
                                    QColor(0, 0, 128), QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 128, 128),
                                    QColor(192, 192, 192), QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 255, 0),
                                    QColor(0, 0, 255), QColor(255, 0, 255), QColor(0, 255, 255),
                                    QColor(255, 255, 255)}));
    EXPECT_EQ(custom, (QList<QColor>{QColor(192, 220, 192), QColor(166, 202, 240), QColor(255, 251, 240),
                                     QColor(160, 160, 164)}));

    // The second opening is the one that could put the original colours back. It is cancelled,
    // which must give no value rather than the initial black, and slot 0 must still hold the
    // operator's colour.
    answerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(dialogs.colour(nullptr, QColor(0, 0, 0), spec), std::nullopt);
    EXPECT_EQ(QColorDialog::customColor(0), added);
}

TEST(CredentialDialog, PasswordGoesIntoTheSecretAndCancelGivesNothing)
{
    QtDialogs qt;
    hbx::ui::CredentialDialog prompt(qt);
    // The handler never touches the user name, so the "operator" checked in the answer has to come
    // from this request.
    hbx::app::CredentialRequest request;
    request.user = QStringLiteral("operator");
    request.lastError = QStringLiteral("Login failed");
    answerNextModal([](QWidget* w) {
        const auto edits = w->findChildren<QLineEdit*>();
        // The fields are found by position, so the prompt must have exactly two line edits with
        // the password second. Adding or reordering fields breaks this test.
        ASSERT_EQ(edits.size(), 2);
        edits[1]->setText(QStringLiteral("pässwort"));
        w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const auto given = prompt.ask(request);
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->user, QStringLiteral("operator"));
    // The secret holds UTF-8: the letter ä becomes the two bytes C3 A4, so eight typed characters
    // give nine bytes. The escape \xA4 ends by itself because the s after it is no hex digit.
    EXPECT_EQ(given->password.view(), "p\xC3\xA4sswort");

    // The same prompt and request are used again, so this also shows that a cancelled prompt
    // doesn't hand back the password given before.
    answerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(prompt.ask(request).has_value());
}

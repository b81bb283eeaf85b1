#include "hbx/ui/dialogs.h"

#include "hbx/app/startup.h"

#include <QApplication>
#include <QAbstractButton>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <cstdio>

#include <hbx/one_line.h>

namespace hbx::ui {

namespace {

// One line on the standard error: a file's name in the text cannot start a line of its own or
// disguise one (a report mode's reader takes "Scan: " lines for the scans).
void sayOnStderr(const QString& title, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", hbx::one_line_text(title.toStdString()).c_str(),
                 hbx::one_line_text(text.toStdString()).c_str());
}

std::optional<QString> runFileDialog(QWidget* parent, const FileDialogSpec& spec, const QString& start,
                                     QFileDialog::AcceptMode mode)
{
    QFileDialog dlg(parent, spec.title, start, spec.filter);
    dlg.setObjectName(spec.objectName);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(mode);
    dlg.setDefaultSuffix(spec.defaultSuffix);
    dlg.setFileMode(spec.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !spec.confirmOverwrite);
    dlg.setViewMode(QFileDialog::Detail);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().constFirst();
}

// What a form asks: the texts of its prompts (word-wrapped labels), as the operator would read them.
QString formPrompt(const QDialog& dialog)
{
    QStringList prompts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->wordWrap() && label->isVisibleTo(&dialog) && !label->text().isEmpty())
            prompts << label->text();
    return prompts.join(u' ');
}

// What the form holds as its answer: the checked radio buttons, the checked items of check lists and
// the selected items of other lists.
QStringList formChoices(const QDialog& dialog)
{
    QStringList choices;
    for (const QRadioButton* b : dialog.findChildren<QRadioButton*>())
        if (b->isChecked() && b->isVisibleTo(&dialog))
            choices << b->text();
    for (const QListWidget* list : dialog.findChildren<QListWidget*>()) {
        if (!list->isVisibleTo(&dialog))
            continue;
        for (int row = 0; row < list->count(); ++row) {
            const QListWidgetItem* item = list->item(row);
            // A check list's items carry a check state; other items have none, whatever their flags.
            const bool checkable = item->data(Qt::CheckStateRole).isValid();
            if (checkable ? item->checkState() == Qt::Checked : item->isSelected())
                choices << item->text();
        }
    }
    return choices;
}

// The form's OK (accept) button; none when it has no button box.
QAbstractButton* acceptButton(const QDialog& dialog)
{
    for (const QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                return b;
    return nullptr;
}

// Without an operator the question stays unanswered, and asking it again would wait for ever: the run
// ends and says why.
[[noreturn]] void endUnanswered(const QString& title)
{
    sayOnStderr(title, QCoreApplication::translate(
                           "Dialogs", "this window has no default answer and no operator can answer it; the run ends"));
    app::EndRunNow(kExitNeedsOperator);
}

// A message box button's name as the box shows it, without its shortcut mark.
QString buttonText(QMessageBox::StandardButton button)
{
    QMessageBox box;
    box.setStandardButtons(button);
    const QAbstractButton* b = box.button(button);
    return b != nullptr ? b->text().remove(u'&') : QString::number(uint(button), 16);
}

// A password is the operator's alone: a form that asks for one (the login) has no default answer.
bool asksForPassword(const QDialog& dialog)
{
    for (const QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        if (edit->echoMode() != QLineEdit::Normal && edit->isVisibleTo(&dialog))
            return true;
    return false;
}

} // namespace

int Dialogs::form(QDialog& dialog)
{
    return dialog.exec();
}

void Dialogs::askingAgain(const QString&) {}

void Dialogs::showError(QWidget* parent, const QString& text)
{
    message(parent, QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Close);
}

QMessageBox::StandardButton QtDialogs::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    return clicked != nullptr ? box.standardButton(clicked) : QMessageBox::NoButton;
}

std::optional<QString> QtDialogs::openFileName(QWidget* parent, const FileDialogSpec& spec, const QString& start)
{
    return runFileDialog(parent, spec, start, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogs::saveFileName(QWidget* parent, const FileDialogSpec& spec, const QString& start)
{
    return runFileDialog(parent, spec, start, QFileDialog::AcceptSave);
}

std::optional<QColor> QtDialogs::colour(QWidget* parent, const QColor& initial, const ColourDialogSpec& spec)
{
    if (!coloursSet_) {
        for (int i = 0; i < spec.basicColours.size() && i < 48; ++i)
            QColorDialog::setStandardColor(i, spec.basicColours[i]);
        for (int i = 0; i < spec.customColours.size() && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, spec.customColours[i]);
        coloursSet_ = true;
    }
    const QColor c = QColorDialog::getColor(initial, parent, spec.title, QColorDialog::DontUseNativeDialog);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

std::optional<QString> QtDialogs::directory(QWidget* parent, const QString& title, const QString& start)
{
    const QString dir = QFileDialog::getExistingDirectory(
        parent, title, start, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

void DefaultDialogs::say(const QString& title, const QString& text) const
{
    // One line, escaped as sayOnStderr does: the code's message or a file name cannot forge a line.
    const QString line = subject_.isEmpty() ? QStringLiteral("%1: %2").arg(title, text)
                                            : QStringLiteral("%1: %2: %3").arg(subject_, title, text);
    std::fprintf(stderr, "%s\n", hbx::one_line_text(line.toStdString()).c_str());
}

QMessageBox::StandardButton DefaultDialogs::message(QWidget*, QMessageBox::Icon, const QString& title,
                                                    const QString& text, QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton)
{
    say(title, text);
    QMessageBox::StandardButton answer = defaultButton;
    for (uint b = QMessageBox::FirstButton; answer == QMessageBox::NoButton && b <= QMessageBox::LastButton; b <<= 1U)
        if (buttons.testFlag(QMessageBox::StandardButton(b)))
            answer = QMessageBox::StandardButton(b);
    // A question is answered on the record, as a form is: which button was taken.
    if (buttons.testFlag(answer) && buttons != QMessageBox::StandardButtons(answer))
        say(title, QCoreApplication::translate("Dialogs", "%1 (default)").arg(buttonText(answer)));
    return answer;
}

int DefaultDialogs::form(QDialog& dialog)
{
    const QString title = dialog.windowTitle();
    if (const QString prompt = formPrompt(dialog); !prompt.isEmpty())
        say(title, prompt);
    // OK as the form has set it up, pressed as an operator would press it, so the form's own
    // handlers run; an OK that is not enabled is no answer to take.
    QAbstractButton* ok = acceptButton(dialog);
    if (ok != nullptr && ok->isEnabled() && !asksForPassword(dialog)) {
        const QStringList choices = formChoices(dialog);
        dialog.setResult(QDialog::Rejected);
        ok->click();
        if (dialog.result() == QDialog::Accepted) {
            say(title, QCoreApplication::translate("Dialogs", "OK (default) %1")
                           .arg(choices.join(QStringLiteral("; ")))
                           .trimmed());
            return QDialog::Accepted;
        }
    }
    // Rejecting instead would only bring the form back (user data that must be entered is asked
    // again until it is) or verify without the operator's choice.
    endUnanswered(title);
}

void DefaultDialogs::askingAgain(const QString& title)
{
    endUnanswered(title);
}

std::optional<QString> DefaultDialogs::openFileName(QWidget*, const FileDialogSpec&, const QString&)
{
    return std::nullopt;
}

std::optional<QString> DefaultDialogs::saveFileName(QWidget*, const FileDialogSpec&, const QString&)
{
    return std::nullopt;
}

std::optional<QColor> DefaultDialogs::colour(QWidget*, const QColor&, const ColourDialogSpec&)
{
    return std::nullopt;
}

std::optional<QString> DefaultDialogs::directory(QWidget*, const QString&, const QString&)
{
    return std::nullopt;
}

} // namespace hbx::ui

/*
 * Builds the login or unlock form as the request asks, shows it through the dialog service and
 * turns an accepted form into credentials; any other outcome gives nullopt.
 */
#include "credential_dialog.h"

#include "hbx/ui/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <string_view>

namespace hbx::ui {

namespace {

QString tr(const char* s)
{
    return QCoreApplication::translate("CredentialDialog", s);
}

} // namespace

std::optional<app::Credentials> CredentialDialog::ask(const app::CredentialRequest& request)
{
    QDialog dlg;
    dlg.setObjectName(QStringLiteral("FrmLogin"));
    dlg.setWindowTitle(request.purpose == app::CredentialPurpose::Login ? tr("Login") : tr("Unlock"));
    auto* form = new QFormLayout(&dlg);
    if (!request.lastError.isEmpty()) {
        auto* error = new QLabel(request.lastError, &dlg);
        // Wrapping also marks the label as a prompt: DefaultDialogs::form prints word-wrapped
        // labels, so the failure is reported even without an operator.
        error->setWordWrap(true);
        form->addRow(error);
    }
    auto* user = new QLineEdit(request.user, &dlg);
    user->setReadOnly(request.userFixed);
    auto* password = new QLineEdit(&dlg);
    // The echo mode is also what asksForPassword looks for, so DefaultDialogs never presses OK on
    // this form.
    password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("User name:"), user);
    form->addRow(tr("Password:"), password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    (request.userFixed || !request.user.isEmpty() ? password : user)->setFocus();

    // With DefaultDialogs this call does not return: it ends the run.
    const bool ok = dialogs_.form(dlg) == QDialog::Accepted;
    std::optional<app::Credentials> result;
    if (ok) {
        result.emplace();
        result->user = user->text();
        const QString text = password->text();
        // QString::size() counts UTF-16 units, so a character outside the basic plane passes as
        // its two surrogates.
        result->password.appendUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
    }
    password->clear();
    return result;
}

} // namespace hbx::ui

// The credential dialog of the start-up login: a name and a password, with the previous attempt's
// failure above them. The password goes from the edit field straight into the Secret, and the field
// is cleared at once. It is shown through the dialog service like every form, so that a run without
// an operator (the report mode) ends there and says why instead of waiting for ever.
#pragma once

#include "hbx/app/login.h"

namespace hbx::ui {

class Dialogs;

class CredentialDialog : public app::CredentialPrompt {
public:
    // dialogs: the program's dialog service; it outlives this object.
    explicit CredentialDialog(Dialogs& dialogs) : dialogs_(dialogs) {}
    std::optional<app::Credentials> ask(const app::CredentialRequest& request) override;

private:
    Dialogs& dialogs_;
};

} // namespace hbx::ui

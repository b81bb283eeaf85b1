// The credential dialog of the start-up login: a name and a password, with the previous attempt's
// failure above them. The password goes from the edit field straight into the Secret, and the field
// is cleared at once.
#pragma once

#include "hbx/app/login.h"

namespace hbx::ui {

class CredentialDialog : public app::CredentialPrompt {
public:
    std::optional<app::Credentials> ask(const app::CredentialRequest& request) override;
};

} // namespace hbx::ui

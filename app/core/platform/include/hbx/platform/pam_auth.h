// Checking an account's password through PAM, with the program's own service "jexgui" (its
// /etc/pam.d file includes common-auth and common-account).
//
// Unprivileged, the usual modules check only the calling account's own password; checking any
// other account needs root (the login launcher).
#pragma once

#include "hbx/platform/secret.h"

#include <string>

namespace hbx::platform {

inline constexpr const char* kPamService = "jexgui";

struct PamCheck {
    int code = 0;        // a PAM code: 0 (PAM_SUCCESS) when the password is right and the account may be used now
    std::string account; // the account name PAM settled on (modules may map the name entered)
};

// pam_authenticate, then pam_acct_mgmt.
PamCheck checkPassword(const std::string& user, const Secret& password);

// The text PAM gives for a code.
std::string pamErrorText(int code);

} // namespace hbx::platform

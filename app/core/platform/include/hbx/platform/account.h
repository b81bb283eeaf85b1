// Who runs the program and on which machine, as the audit log names them.
#pragma once

#include <string>

namespace hbx::platform {

// The password-database name of the real uid (never $USER, which the caller's environment sets);
// empty when the database has no entry.
std::string currentUserName();

// The host name; empty on failure.
std::string computerName();

} // namespace hbx::platform

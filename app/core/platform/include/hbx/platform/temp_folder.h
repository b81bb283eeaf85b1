// The per-user temporary folder: crash reports and export files with fixed names go there, so it
// must be a folder no other user can plant links or files in.
#pragma once

#include <string>
#include <sys/types.h>

namespace hbx::platform {

// "<base>/jex-<uid>/", made 0700, when lstat shows it is a folder of this user without group or
// other rights; otherwise a fresh mkdtemp folder "<base>/jex-<uid>-XXXXXX/". Empty on failure.
std::string makeUserTempFolder(const std::string& base);

// makeUserTempFolder of $TMPDIR (when absolute) or /tmp. Process-wide: decided on the first call
// and kept for the run.
const std::string& userTempFolder();

// Opens name inside folder without following a symbolic link in its place (O_NOFOLLOW and
// O_CLOEXEC are added to flags); -1 with errno on failure.
int openInFolder(const std::string& folder, const std::string& name, int flags, mode_t mode);

} // namespace hbx::platform

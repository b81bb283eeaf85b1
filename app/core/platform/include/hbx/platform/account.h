// Who runs the program and on which machine, as the audit log names them; accounts of the
// password database.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace hbx::platform {

// The password-database name of the real uid (never $USER, which the caller's environment sets);
// empty when the database has no entry.
std::string currentUserName();

// The host name; empty on failure.
std::string computerName();

struct AccountInfo {
    std::string name;
    std::string home;
    std::string shell;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Entries of the password database; nothing when there is none.
std::optional<AccountInfo> accountByName(const std::string& name);
std::optional<AccountInfo> accountById(uid_t uid);

// The group database's name of gid; empty when it has none.
std::string groupName(gid_t gid);

// The calling process's credentials hold gid: its effective group or one of its supplementary ones.
bool holdsGroup(gid_t gid);

// The first user id of people's accounts: UID_MIN of the login definitions, 1000 without one.
// Root and the system's service accounts lie below it.
uid_t firstUserId(const std::string& loginDefs = "/etc/login.defs");

} // namespace hbx::platform

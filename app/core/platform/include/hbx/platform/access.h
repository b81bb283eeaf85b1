// Access lists of shared configuration files and folders in POSIX terms.
//
// "Everyone" is the object's group plus others. Read rights go to both; write rights go to the
// group only, so nothing is ever world-writable. The owner always gets read and write (and search
// on a folder). The new list replaces the whole access ACL (named entries are dropped) and, on a
// folder, also becomes its default ACL, so files made in it later get the same rights.
#pragma once

#include <string>

namespace hbx::platform {

enum class GroupRight {
    Read,       // group and others read
    ReadAppend, // POSIX has no append-only right: group read-write, others read
    Modify,     // group read-write; a folder also gets the sticky bit, so members cannot remove others' files
    Full,       // group read-write, no sticky bit
};

// Only the owner may change a list (root included): for anyone else false, nothing changed.
// Symbolic links are refused.
bool setAccessList(const std::string& path, GroupRight group);

} // namespace hbx::platform

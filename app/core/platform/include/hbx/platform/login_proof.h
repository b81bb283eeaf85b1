// Proof that the login launcher started this process after a successful login, so that "-n" can
// skip the login only then. The launcher, still root, writes a record naming the process (its id
// and start time in this boot) and its account, then executes the program in that same process;
// the program checks the record and removes it at start-up.
//
// The record is <folder>/<uid>/<pid>. The folder belongs to the trusted owner (root) and no one
// else may write in it, so only that owner makes the accounts' sub-folders; each sub-folder
// belongs to its account, so that the program can remove its record. A record counts only when it
// belongs to the trusted owner, no one else may write to it, and it names this very process.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace hbx::platform {

struct LoginProofPlace {
    std::string folder;
    uid_t owner = 0; // who alone can have written a record that counts
    gid_t group = 0; // the folder's group, set whatever the group of the launcher's caller

    // /run/jexlogin, root's: gone at every boot.
    static LoginProofPlace standard();
};

// The launcher's side, as the trusted owner, right before it executes the program: records that
// this process runs for the account uid (whose sub-folder gets uid and gid). False with errno set.
bool recordLoginProof(const LoginProofPlace& place, uid_t uid, gid_t gid);
// Removes this process's record for uid (the program could not be executed).
void dropLoginProof(const LoginProofPlace& place, uid_t uid);

// The program's side: true when a sound record names this process and its real user. This
// process's record is removed whatever it holds.
bool takeLoginProof(const LoginProofPlace& place);

// What a record holds for a process.
std::string loginProofText(pid_t pid, uid_t uid, unsigned long long startTime, const std::string& bootId);
// When a process started, in clock ticks since boot (field 22 of /proc/<pid>/stat); the same before
// and after it executes another program.
std::optional<unsigned long long> processStartTime(pid_t pid);
// This boot's identifier; empty when it cannot be read.
std::string bootId();

} // namespace hbx::platform

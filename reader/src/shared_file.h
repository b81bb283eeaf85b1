// Files that other users and processes share, as the reader INI in the global configuration folder:
// rewritten in place, so that the file keeps its owner, mode and access list (a rename would take
// them, and a sticky folder refuses it).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace hbx::reader {

bool file_exists(const char *path);

// Rewrites the file under an exclusive flock: `update` gets its current content (nothing when it does
// not exist yet; it is then created) and gives the new content, or nothing to leave the file alone.
// The old content is first copied beside it ("<path>.bak", best effort); the new one is written
// whole, flushed and synced, and when that fails the old content is put back. 0, or an errno value
// (ECANCELED when `update` declined).
int rewrite_shared_file(const std::string &path,
                        const std::function<std::optional<std::string>(const std::optional<std::string> &)> &update);

} // namespace hbx::reader

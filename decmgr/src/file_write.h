// Writing the files the decode manager makes (reports, scan files) so that a failure loses nothing:
// a new or replaced file is written beside under a temporary name and renamed into place; an
// appended report goes to the end of the file in one write.
#pragma once

#include <filesystem>
#include <string_view>

namespace hbx::decmgr {

enum class WriteResult { ok, exists, failed };

// Writes bytes as path. replace: an existing file is replaced; otherwise it is left alone and the
// result is `exists` (also when one appears while writing).
WriteResult write_whole_file(const std::filesystem::path &path, std::string_view bytes, bool replace);

// Appends bytes to path (created when missing) with one write.
WriteResult append_to_file(const std::filesystem::path &path, std::string_view bytes);

} // namespace hbx::decmgr

// The reader INI is a shared file (see <hbx/shared_file.h>).
#pragma once

#include <hbx/shared_file.h>

namespace hbx::reader {

using hbx::rewrite_shared_file;

bool file_exists(const char *path);

} // namespace hbx::reader

#include "shared_file.h"

#include <sys/stat.h>

namespace hbx::reader {

bool file_exists(const char *path)
{
    struct stat st{};
    return ::stat(path, &st) == 0;
}

} // namespace hbx::reader

#include "hbx/app/file_descriptor.h"

#include <unistd.h>

namespace hbx::app {

bool OpenOnDescriptor(QFile& file, int fd, QIODevice::OpenMode mode)
{
    if (fd < 0)
        return false;
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return true;
    // The file took nothing over.
    ::close(fd);
    return false;
}

} // namespace hbx::app

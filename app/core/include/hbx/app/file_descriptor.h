// A file the platform layer opened (a descriptor) read and written through QFile.
#pragma once

#include <QFile>

namespace hbx::app {

// Opens file on fd, which it owns from then on and closes with itself. When the file cannot be
// opened on it (fd negative included), fd is closed here at once and the answer is false.
bool OpenOnDescriptor(QFile& file, int fd, QIODevice::OpenMode mode);

} // namespace hbx::app

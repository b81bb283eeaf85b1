// One INI object per settings file for everything in the process that stores window settings in
// it (property storages, geometry storages): their writes collect in the one object and reach the
// file on its flush, so that one storage's flush can never undo what another wrote.
//
// Process-wide: the objects are kept by file name (made absolute) while anyone holds them; the
// first holder reads the file. Like every IniFile, an object is used on one thread (the main
// thread of the user interface); getting one is safe from any thread.
#pragma once

#include "hbx/app/ini_file.h"

#include <QString>

#include <memory>

namespace hbx::app {

std::shared_ptr<IniFile> SharedIniFile(const QString& fileName);

} // namespace hbx::app

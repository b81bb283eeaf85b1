// Installing access to the reader: the udev rule in "drivers/cyusb3" below the program folder,
// installed by the script beside it with root's rights through pkexec.
#pragma once

#include <QString>

namespace hbx::app {

// The driver folder below the program folder, its rules file and the script that installs it.
inline constexpr const char* kReaderDriverFolder = "drivers/cyusb3";
inline constexpr const char* kReaderRulesFile = "brelix_cyusb3.rules";
inline constexpr const char* kReaderRulesInstaller = "install-udev-rule";

// The first "brelix_cyusb3.rules" in the driver folder and its subfolders, in name order; empty
// when there is none.
QString FindReaderRules(const QString& programFolder);

// Starts "pkexec <installer> <first rules file>" (absolute paths) without waiting for it: pkexec
// asks for an administrator's password itself. programFolder empty: the running program's folder.
// Nothing starts without the folder, a rules file or the installer, and nothing is shown; true
// when pkexec was started. Its outcome is not examined: the next hot-plug event refreshes the
// reader list.
bool InstallReaderDriver(const QString& programFolder = {});

} // namespace hbx::app

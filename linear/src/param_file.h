// The linear parameter file: sections in square brackets, keys with lists of integers, comment lines
// starting with ';'. It has a syntax of its own (not the INI store of the support library); numbers
// are read the same whatever the process locale.
#pragma once

#include <cstdint>
#include <span>

#include "settings.h"

namespace hbx::linear {

enum ParamFileResult : int {
    kParamFileRead = 0,      // "fileformat" 4 was seen
    kParamFileOtherFormat = 1, // another "fileformat"; reading stopped at that line
    kParamFileFailed = -1,   // cannot be read, or no "fileformat" in a [Version] section
};

// Reads the file into `settings`. Keys met before reading ended stay applied in every case.
int read_param_ini(Settings &settings, const char *path);

// The same over the bytes of a file.
int read_param_text(Settings &settings, std::span<const uint8_t> bytes);

} // namespace hbx::linear

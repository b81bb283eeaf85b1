// The module values of a graded symbol: copied into its DMXResult at every verification and, when
// the "modarray" setting asks for it, written to a file for inspection (a plain-text dump, or an
// HTML page of colour-coded tables).
#pragma once

#include "grid/module.h"

#include <hbx/dmx_plugin.h>

#include <string>

namespace hbx::dmx {

// The report settings of a plug-in handle, from "modarray" and "modoutfile".
struct ReportSettings {
    int mode = 0;   // 1 text file, 3 HTML file, else none
    int tables = 0; // HTML tables: bit 0 nominal binary image, bit 2 modulation, bit 3 grid
    std::string base = "modvalues";
};

// The values of one module of a graded grid; mean module size for its grid measures. A value its
// module cannot give (no nominal colour, no ideal centre) reads as -1.
DMXModuleInfo moduleInfoOf(Module &module, const ModuleImage &image, double moduleSize);

// The report file's text for the result's module values (rows x columns, row-major): mode 1 the
// text dump, mode 3 the HTML page; empty for other modes. Numbers are written in the "C" form
// whatever the locale.
std::string moduleReportText(const DMXResult &result, int columns, const ReportSettings &settings);

// Copies the verifying decoder's module values into the result (module count, the calloc'ed
// array, rows and columns without the ring) and writes the report file named base + ".txt" or
// ".html" (relative names in the current directory) when the mode asks for one. Only a regular file
// (or a new one) is written, opened without blocking; anything else there (a FIFO, a device), a file
// that cannot be opened or written, or no memory for the text is skipped. Returns whether a file was
// written.
bool moduleReport(DMXDecoder *dec, DMXResult &result, const ReportSettings &settings);

} // namespace hbx::dmx

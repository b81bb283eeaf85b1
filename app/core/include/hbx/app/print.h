// Printing a finished report file: the file goes as it is to the default print queue through the
// print spooler's "lp", started with an argument vector and waited for. The program has no
// printing code of its own; report code turns HTML into PDF before it prints.
#pragma once

#include <QString>

namespace hbx::app {

// True when the spooler accepted the file; errorMsg is emptied then, otherwise it holds the reason.
// PDF, text, CSV, PostScript, PNG and JPEG files are printed; any other kind, or no "lp" on the
// PATH, gives "No application associated with the file extension." and starts nothing. A failing
// "lp" gives the first line of its output, else "Unknown error (<exit status>).". Never raises.
bool PrintFile(const QString& fileName, QString& errorMsg);

} // namespace hbx::app

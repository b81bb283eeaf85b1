// The program's version as every place shows or stores it for a reader: the release (major.minor)
// and, apart from it in brackets, the commit it was built from ("0.1 (14b305e)"), so that the
// commit's digits are never read as a third number of the release. The update check keeps its own
// dotted form for comparing versions (hbx/update/software_version.h).
#pragma once

#include <QString>

#include <cstdint>

namespace hbx::app {

// "major.minor (build)"; "major.minor" without a build id.
QString SoftwareVersionText(int32_t major, int32_t minor, const QString& build);

// With the build time: "0.1 (14b305e), built <local date and time>"; without one (0 or less) as
// SoftwareVersionText.
QString SoftwareVersionText(int32_t major, int32_t minor, const QString& build, int64_t buildTime);

// This build's version (SoftwareVersionText), the crash report's.
QString ProgramVersionText();

} // namespace hbx::app

// The program's version as the update check compares it and the update helper writes it: major,
// minor, build id and build time (Unix seconds). Its text form is the four parts joined by full
// stops ("1.4.512.1734200000"); that is also the published version file's first line.
#pragma once

#include <QString>

#include <cstdint>

namespace hbx::update {

struct TSoftwareVersion {
    int32_t Major = -1; // -1 unknown
    int32_t Minor = -1; // -1 unknown
    QString BuildID;
    int64_t BuildTime = 0; // Unix seconds; 0 unknown

    // Major and minor known, a build id and a build time.
    bool Valid() const { return Major >= 0 && Minor >= 0 && !BuildID.isEmpty() && BuildTime != 0; }
};

// The text shown for a version that is not valid.
QString UnknownVersionText();

// Reads text into v (reset first) and returns the number of parts read, 0 to 4: the text up to the
// first "." is Major, the next part Minor, then the build id up to the last "." and the build time
// after it. A part that is no number reads as 0; "" and "(unknown)" give 0 parts.
int32_t ParseVersion(const QString& text, TSoftwareVersion& v);

// 1 when a is newer than b, -1 when older, 0 when equal: by Major, Minor, the build number (the first
// run of digits in the build id; both count as 0 when either has none or it is too large), BuildTime.
int32_t CompareVersions(const TSoftwareVersion& a, const TSoftwareVersion& b);

// "major.minor.build.time", or "(unknown)" for a version that is not valid.
QString VersionText(const TSoftwareVersion& v);

// A build id that may go into an INI value, a file name and an address as it is: letters, digits and
// ". _ + ~ -" only, at most 64 characters, not empty. Anything else in a downloaded or shared file is
// refused rather than escaped.
bool IsSafeBuildID(const QString& id);

// The Debian architecture of this build ("amd64", "arm64", ...).
QString DpkgArchitecture();

// The installer of version v below the installers' folder address:
// "<folder>/jex/brelix-codascope_<major>.<minor>.<build>_<architecture>.deb". Empty when the folder is
// empty or v is not valid or its build id not safe.
QString InstallerLink(const QString& folderUrl, const TSoftwareVersion& v);

// The version file's address below the version folder's address: "<folder>/jex_version.txt"; empty
// when the folder is.
QString VersionFileUrl(const QString& folderUrl);

} // namespace hbx::update

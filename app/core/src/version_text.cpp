/*
 * Builds version texts in steps, from "2.5" through "2.5 (a1)" to one with the build time, leaving
 * out an empty build or a time of zero or less.
 */
#include "hbx/app/version_text.h"

#include "hbx/app/hbx_verifier.h"

#include <QCoreApplication>

namespace hbx::app {

QString SoftwareVersionText(int32_t major, int32_t minor, const QString& build)
{
    const QString release = QStringLiteral("%1.%2").arg(major).arg(minor);
    // Both values go into one arg call, so a "%1" inside build is not replaced.
    return build.isEmpty() ? release : QStringLiteral("%1 (%2)").arg(release, build);
}

QString SoftwareVersionText(int32_t major, int32_t minor, const QString& build, int64_t buildTime)
{
    const QString version = SoftwareVersionText(major, minor, build);
    if (buildTime <= 0)
        return version;
    return QCoreApplication::translate("Version", "%1, built %2")
        .arg(version, HbxVerifier::UnixTimeToText(buildTime, false));
}

QString ProgramVersionText()
{
    return SoftwareVersionText(HBX_VERSION_MAJOR, HBX_VERSION_MINOR, QStringLiteral(HBX_BUILD_ID));
}

} // namespace hbx::app

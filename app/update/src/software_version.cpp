/*
 * Turns version text into a record and back, orders two versions, and builds the download
 * addresses for an update. Parsing is lenient: it fills in what it can and leaves judging the
 * result to Valid() and IsSafeBuildID(). The address and text builders apply those checks
 * themselves and give an empty string or "(unknown)" instead of a half-built result. The functions
 * keep no state between calls.
 */
#include "hbx/update/software_version.h"

#include <optional>

namespace hbx::update {

namespace {

// The first run of decimal digits; nothing when there is none or it does not fit.
std::optional<int32_t> BuildNumber(const QString& id)
{
    qsizetype first = 0;
    while (first < id.size() && !(id[first] >= u'0' && id[first] <= u'9'))
        ++first;
    qsizetype end = first;
    while (end < id.size() && id[end] >= u'0' && id[end] <= u'9')
        ++end;
    if (first == end)
        return std::nullopt;
    bool ok = false;
    // Leading zeros drop out, so "0123" gives 123, while "99999999999" exceeds 32 bits and clears
    // ok.
    const int32_t n = id.mid(first, end - first).toInt(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

template <typename T>
int32_t Compare(T a, T b)
{
    return a > b ? 1 : a < b ? -1 : 0;
}

QString TrimSlash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

} // namespace

QString UnknownVersionText()
{
    return QStringLiteral("(unknown)");
}

int32_t ParseVersion(const QString& text, TSoftwareVersion& v)
{
    // Resetting first keeps parts of an earlier version from surviving when the text has fewer
    // parts.
    v = TSoftwareVersion{};
    if (text.isEmpty() || text == UnknownVersionText())
        return 0;
    const qsizetype dot1 = text.indexOf(u'.');
    v.Major = text.left(dot1 < 0 ? text.size() : dot1).toInt(); // 0 when not a number
    if (dot1 < 0)
        return 1;
    const QString rest = text.mid(dot1 + 1);
    const qsizetype dot2 = rest.indexOf(u'.');
    v.Minor = rest.left(dot2 < 0 ? rest.size() : dot2).toInt();
    if (dot2 < 0)
        return 2;
    const QString build = rest.mid(dot2 + 1);
    // Splitting at the last stop lets a build id contain stops itself: "2.3.a.b.1700000000" leaves
    // "a.b.1700000000" here, giving id "a.b" and time 1700000000.
    const qsizetype last = build.lastIndexOf(u'.');
    if (last < 0) {
        v.BuildID = build;
        return 3;
    }
    v.BuildID = build.left(last);
    v.BuildTime = build.mid(last + 1).toLongLong();
    // The count tells only how the text was split: "2.3.45b.soon" also returns 4, with BuildTime
    // 0, so callers need Valid() too.
    return 4;
}

int32_t CompareVersions(const TSoftwareVersion& a, const TSoftwareVersion& b)
{
    if (const int32_t c = Compare(a.Major, b.Major))
        return c;
    if (const int32_t c = Compare(a.Minor, b.Minor))
        return c;
    const auto na = BuildNumber(a.BuildID);
    const auto nb = BuildNumber(b.BuildID);
    if (na && nb)
        if (const int32_t c = Compare(*na, *nb))
            return c;
    return Compare(a.BuildTime, b.BuildTime);
}

QString VersionText(const TSoftwareVersion& v)
{
    if (!v.Valid())
        return UnknownVersionText();
    // One pass, so that no part's text is read as a place holder.
    return QStringLiteral("%1.%2.%3.%4").arg(QString::number(v.Major), QString::number(v.Minor), v.BuildID,
                                             QString::number(v.BuildTime));
}

bool IsSafeBuildID(const QString& id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    // Slash, percent sign, question mark, space and line breaks all fail here, so an id can add no
    // path step, query or INI line.
    for (const QChar c : id) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'.' || c == u'_' || c == u'+' || c == u'~' || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

QString DpkgArchitecture()
{
#if defined(__x86_64__)
    return QStringLiteral("amd64");
#elif defined(__aarch64__)
    return QStringLiteral("arm64");
#elif defined(__i386__)
    return QStringLiteral("i386");
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
    // Must be tested before plain __arm__, which hard-float targets define as well.
    return QStringLiteral("armhf");
#elif defined(__arm__)
    return QStringLiteral("armel");
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return QStringLiteral("ppc64el");
#elif defined(__s390x__)
    return QStringLiteral("s390x");
#elif defined(__riscv) && __riscv_xlen == 64
    return QStringLiteral("riscv64");
#elif defined(__mips__) && defined(__mips64)
    return QStringLiteral("mips64el");
#else
#error "no Debian architecture name known for this target"
#endif
}

QString InstallerLink(const QString& folderUrl, const TSoftwareVersion& v)
{
    if (folderUrl.isEmpty() || !v.Valid() || !IsSafeBuildID(v.BuildID))
        return {};
    // The single arg() call also keeps an escape such as "%20" in the folder address from being
    // taken for a place holder.
    return QStringLiteral("%1/jex/brelix-codascope_%2.%3.%4_%5.deb")
        .arg(TrimSlash(folderUrl), QString::number(v.Major), QString::number(v.Minor), v.BuildID, DpkgArchitecture());
}

QString VersionFileUrl(const QString& folderUrl)
{
    return folderUrl.isEmpty() ? QString() : TrimSlash(folderUrl) + QStringLiteral("/jex_version.txt");
}

} // namespace hbx::update

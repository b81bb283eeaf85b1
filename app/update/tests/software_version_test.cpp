#include "hbx/update/software_version.h"

#include <gtest/gtest.h>

namespace hbx::update {
namespace {

struct ParseCase {
    const char* text;
    int32_t parts;
    int32_t major;
    int32_t minor;
    const char* buildId;
    int64_t buildTime;
};

// Parts are read left to right: major, minor, then the build id up to the LAST full stop and the
// build time after it; a part that is no number reads as 0.
TEST(ParseVersion, PartsReadFromTheText)
{
    const ParseCase cases[] = {
        {"", 0, -1, -1, "", 0},
        {"(unknown)", 0, -1, -1, "", 0},
        {"7", 1, 7, -1, "", 0},
        {"x", 1, 0, -1, "", 0},
        {"1.2", 2, 1, 2, "", 0},
        {"2.3.rc1", 3, 2, 3, "rc1", 0},
        {"2.3.45b.1700000000", 4, 2, 3, "45b", 1700000000},
        {"2.3.a.b.1700000000", 4, 2, 3, "a.b", 1700000000},
        {"2.3.45b.soon", 4, 2, 3, "45b", 0},
        {"0.1.0709898.1734200000", 4, 0, 1, "0709898", 1734200000},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        TSoftwareVersion v;
        EXPECT_EQ(ParseVersion(QString::fromLatin1(c.text), v), c.parts);
        EXPECT_EQ(v.Major, c.major);
        EXPECT_EQ(v.Minor, c.minor);
        EXPECT_EQ(v.BuildID, QString::fromLatin1(c.buildId));
        EXPECT_EQ(v.BuildTime, c.buildTime);
    }
}

TEST(ParseVersion, ResetsTheRecordAndRoundTripsTheTextForm)
{
    TSoftwareVersion v;
    ASSERT_EQ(ParseVersion(QStringLiteral("2.3.45b.1700000000"), v), 4);
    EXPECT_TRUE(v.Valid());
    EXPECT_EQ(VersionText(v), QStringLiteral("2.3.45b.1700000000"));
    EXPECT_EQ(ParseVersion(QStringLiteral("5"), v), 1);
    EXPECT_EQ(v.BuildID, QString());
    EXPECT_FALSE(v.Valid());
    EXPECT_EQ(VersionText(v), QStringLiteral("(unknown)"));
    // A place holder in the build id stays text.
    ASSERT_EQ(ParseVersion(QStringLiteral("1.2.%4.99"), v), 4);
    EXPECT_EQ(VersionText(v), QStringLiteral("1.2.%4.99"));
}

TEST(CompareVersions, MajorMinorBuildNumberThenTime)
{
    struct Case {
        const char* a;
        const char* b;
        int32_t result;
    };
    const Case cases[] = {
        {"2.0.1.1", "1.9.9.9", 1},
        {"1.2.1.1", "1.10.1.1", -1},
        {"1.2.124.1", "1.2.123.9", 1},
        // Build numbers: the first run of digits, leading zeros and other characters ignored.
        {"1.2.0123.500", "1.2.123.400", 1},
        {"1.2.0123.400", "1.2.123.400", 0},
        {"1.2.build7x.1", "1.2.r6.2", 1},
        // Without a build number on either side both count as 0 and the build times decide.
        {"1.2.abc.300", "1.2.99.200", 1},
        {"1.2.99999999999.100", "1.2.1.200", -1},
        {"0.1.1234.0", "0.1.1235.0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        TSoftwareVersion a;
        TSoftwareVersion b;
        ParseVersion(QString::fromLatin1(c.a), a);
        ParseVersion(QString::fromLatin1(c.b), b);
        EXPECT_EQ(CompareVersions(a, b), c.result);
        EXPECT_EQ(CompareVersions(b, a), -c.result);
    }
}

TEST(InstallerLink, DebianPackageOfTheLatestVersion)
{
    TSoftwareVersion v;
    ParseVersion(QStringLiteral("1.4.512.1734200000"), v);
    EXPECT_EQ(InstallerLink(QStringLiteral("https://updates.example/dl/"), v),
              QStringLiteral("https://updates.example/dl/jex/brelix-codascope_1.4.512_%1.deb").arg(DpkgArchitecture()));
#if defined(__x86_64__)
    EXPECT_EQ(DpkgArchitecture(), QStringLiteral("amd64"));
#endif
    // No folder, an unknown version or a build id that would change the address: no link.
    EXPECT_EQ(InstallerLink(QString(), v), QString());
    EXPECT_EQ(InstallerLink(QStringLiteral("https://u"), TSoftwareVersion{}), QString());
    for (const char* bad : {"1.4.a/../../x.5", "1.4.a?b=c.5", "1.4.a b.5", "1.4.a%2F.5"}) {
        ParseVersion(QString::fromLatin1(bad), v);
        EXPECT_EQ(InstallerLink(QStringLiteral("https://u"), v), QString()) << bad;
    }
    EXPECT_EQ(VersionFileUrl(QStringLiteral("file:///srv/up")), QStringLiteral("file:///srv/up/jex_version.txt"));
    EXPECT_EQ(VersionFileUrl(QString()), QString());
}

} // namespace
} // namespace hbx::update

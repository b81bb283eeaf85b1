// Names built from operator or decoded data, made safe for files and paths.
#include "hbx/app/file_names.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utility>

using namespace hbx::app;

TEST(FileNames, SanitiseNamesAndPaths)
{
    struct Case {
        const char* name;
        bool path;
        bool collapse;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"invalid run gives one replacement", false, true, "a<>b", "a_b"},
        {"invalid byte after a literal replacement vanishes", false, true, "x_<y", "x_y"},
        {"blanks collapse, trailing dot and blank go", false, true, "a  b. ", "a b"},
        {"blanks kept without collapsing", false, false, "a  b", "a  b"},
        {"every name character replaced", false, true, "1<2>3:4\"5/6\\7|8?9*0", "1_2_3_4_5_6_7_8_9_0"},
        {"control bytes replaced", false, true, "a\tb\nc", "a_b_c"},
        {"multi-byte characters pass", false, true, "Größe/é", "Größe_é"},
        {"drive path keeps its prefix and backslashes", true, true, "C:\\dir\\a:b", "C:\\dir\\a_b"},
        {"long path prefix kept", true, true, "\\\\?\\dir\\a|b", "\\\\?\\dir\\a_b"},
        {"unix path keeps its slashes", true, true, "/home/u/a:b", "/home/u/a_b"},
        {"path trailing dots removed", true, true, "/tmp/report.. ", "/tmp/report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = QString::fromUtf8(c.in);
        const QString out = c.path ? SanitizeFilePath(in, c.collapse, QStringLiteral("_"))
                                   : SanitizeFileName(in, c.collapse, QStringLiteral("_"));
        EXPECT_EQ(out, QString::fromUtf8(c.out));
    }
    // An empty replacement drops the invalid bytes.
    EXPECT_EQ(ReplaceInvalidChars(QStringLiteral("a<b"), "<", true, QString()), QStringLiteral("ab"));
}

// Why a file cannot be written, as the file system tells before anything is written: what a failed
// save says besides "File error" (before, nothing more).
TEST(FileNames, WhyAFileCannotBeWritten)
{
    const test::ScratchDir dir;
    const QString base = dir.path(QString());
    ASSERT_TRUE(test::writeFile(dir.path(QStringLiteral("blocker")), "a file"));
    ASSERT_TRUE(QDir().mkpath(dir.path(QStringLiteral("shut"))));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path(QStringLiteral("shut"))).constData(), 0555), 0);
    const std::pair<QString, QString> cases[] = {
        {base + QStringLiteral("/report.txt"), QString()},
        {base + QStringLiteral("/blocker/reports/report.txt"),
         QStringLiteral("\u201C%1/blocker\u201D is not a folder").arg(base)},
        {base + QStringLiteral("/missing/deeper/report.txt"),
         QStringLiteral("the folder \u201C%1/missing/deeper\u201D does not exist").arg(base)},
        {base + u'/' + QString(256, u'x'), QStringLiteral("the file name is longer than 255 bytes")},
    };
    for (const auto& [file, why] : cases) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(FileWriteProblem(file), why);
    }
    // A folder the account may not write in, as the system says it.
    const QString shut = dir.path(QStringLiteral("shut/report.txt"));
    EXPECT_EQ(test::runUnprivileged([&shut] { return FileWriteProblem(shut) == QStringLiteral("Permission denied") ? 0 : 1; }),
              0);
}

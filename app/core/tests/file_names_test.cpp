// Names built from operator or decoded data, made safe for files and paths.
#include "hbx/app/file_names.h"

#include <gtest/gtest.h>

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

// Numbered names that never replace a file, and the folder of a folder template filled with
// decoded data.
#include "../src/report_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hbx::ui;

namespace {

// Makes an empty file, closed when f goes out of scope. A failed ASSERT leaves this helper but not
// the calling test, which goes on and fails at its next check.
void touch(const QString& name)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(ReportNames, NumberedNames)
{
    // With a base, number 0 means the plain name without a suffix. Other numbers follow a dash,
    // padded to five digits.
    EXPECT_EQ(MakeNumberedFileName(QStringLiteral("/d/"), QStringLiteral("base"), QStringLiteral(".png"), 0),
              QStringLiteral("/d/base.png"));
    EXPECT_EQ(MakeNumberedFileName(QStringLiteral("/d/"), QStringLiteral("base"), QStringLiteral(".png"), 1),
              QStringLiteral("/d/base-00001.png"));
    // Without a base there is no plain name to fall back on, so 0 is written out as well.
    EXPECT_EQ(MakeNumberedFileName(QStringLiteral("/d/"), QString(), QStringLiteral(".png"), 0),
              QStringLiteral("/d/00000.png"));
    EXPECT_EQ(MakeNumberedFileName(QString(), QString(), QStringLiteral(".txt"), 99999), QStringLiteral("99999.txt"));
}

TEST(ReportNames, FreeNumberFollowsTheNamesInUse)
{
    QTemporaryDir tmp;
    // path() has no slash at its end, and the functions under test join folder and name without
    // adding one.
    const QString dir = tmp.path() + u'/';
    const QString base = QStringLiteral("base");
    const QString png = QStringLiteral(".png");
    EXPECT_EQ(FindFreeFileNumber(dir, base, png), 0);
    EXPECT_EQ(FindFreeFileNumber(dir, QString(), png), 0);
    touch(dir + QStringLiteral("base.png"));
    EXPECT_EQ(FindFreeFileNumber(dir, base, png), 1);
    // Numbers 1 to 4 are filled without a gap, so the next free one is 5. With base.png taken as
    // number 0, five files exist by then.
    for (int n = 1; n <= 4; ++n)
        touch(MakeNumberedFileName(dir, base, png, n));
    EXPECT_EQ(FindFreeFileNumber(dir, base, png), 5);
    // Without a base the plain name is 00000.png, which is taken only when it exists.
    touch(dir + QStringLiteral("00000.png"));
    // The files that start with "base" do not count here: the number depends on names built from
    // the same base, which is empty in this call.
    EXPECT_EQ(FindFreeFileNumber(dir, QString(), png), 1);
}

TEST(ReportNames, EvaluatedFolderStaysInsideTheLiteralFolder)
{
    // A template with its fields in braces, the same folder after the fields were filled in, and
    // the folder expected from the two.
    struct Case {
        const char* name;
        const char* templ;
        const char* evaluated;
        const char* out; // nullptr: refused
    };
    // The part of the template before the first field, up to its last slash, must also start the
    // evaluated folder. For "/data/{*a*}" that is "/data/", slash included, which is why
    // "/database" is refused. After it, a component of dots alone becomes an underscore:
    // "/data/reports/../../x/" keeps "/data/reports/" and turns "../../x/" into "_/_/x/". "rep.."
    // is more than dots and stays.
    const Case cases[] = {
        {"plain folder", "/data/reports/", "/data/reports/", "/data/reports/"},
        {"field fills a sub-folder", "/data/reports/{*general.msg.text*}/", "/data/reports/LOT7/", "/data/reports/LOT7/"},
        {"dot-dot from decoded data stays inside", "/data/reports/{*general.msg.text*}/", "/data/reports/../../x/",
         "/data/reports/_/_/x/"},
        {"single dots too", "/data/{*a*}", "/data/./b", "/data/_/b"},
        {"field in the middle of a component", "/data/rep{*a*}/", "/data/rep../", "/data/rep../"},
        {"forbidden characters made safe", "/data/{*a*}/", "/data/a:b*c/", "/data/a_b_c/"},
        {"doubled slashes are one", "/data/{*a*}", "/data//x", "/data/x"},
        {"absolute path from the field leaves the folder", "/data/{*a*}", "/etc/cron.d", nullptr},
        {"a sibling folder with the same start is outside", "/data/{*a*}", "/database", nullptr},
        {"no literal folder takes a relative folder", "{*a*}/", "LOT7/", "LOT7/"},
        {"no literal folder refuses an absolute one", "{*a*}", "/etc", nullptr},
        {"raw folder of a failing template", "/data/{*bad(*}/", "/data/{*bad(*}/", "/data/{_bad(_}/"},
        {"empty stays empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = ConfineTemplateFolder(QString::fromUtf8(c.templ), QString::fromUtf8(c.evaluated));
        // A refusal is an empty optional, which is different from an empty folder: an empty
        // template gives a value that is an empty string.
        if (c.out == nullptr)
            EXPECT_FALSE(out.has_value()) << out->toStdString();
        else
            EXPECT_EQ(out.value_or(QStringLiteral("<refused>")).toStdString(), c.out);
    }
    // "b" is only the start of a component that a field completes, so the literal folder ends at
    // the slash before it. Without a field the whole folder is literal.
    EXPECT_EQ(LiteralLeadingFolder(QStringLiteral("/a/b{%x%}/{*y*}")), QStringLiteral("/a/"));
    EXPECT_EQ(LiteralLeadingFolder(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
}

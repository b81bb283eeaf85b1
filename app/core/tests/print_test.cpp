// Printing through the spooler's "lp", with a stub of it first on the PATH that records its
// arguments; the temporary print files and the conversion of HTML into PDF.
#include "hbx/app/print.h"

#include "hbx/platform/temp_folder.h"
#include "test_util.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace hbx::app;
using test::EnvVar;
using test::readFile;
using test::writeFile;

namespace {

// Checks which files are handed to the spooler and with what arguments, how its failures become
// error texts, how print file names are numbered, reused and removed, and when an HTML conversion
// counts as done. The tests that print write a fake lp with stub(), put its folder at the front of
// PATH, call PrintFile and then compare the recorded arguments or the error text. Such a test has
// to set both the stub and PATH before printing. The conversion tests run the converter found on
// PATH, except where a stub takes its place.
class Print : public testing::Test {
protected:
    // An "lp" that keeps its arguments (one a line) and then runs tail.
    void stub(const QByteArray& tail)
    {
        // The redirection truncates the record, so it holds the last call only. The script's exit
        // status is that of tail, which is how a test picks success or failure.
        ASSERT_TRUE(writeFile(dir.path(QStringLiteral("bin/lp")),
                              "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" +
                                  QFile::encodeName(args()) + "\"\n" + tail + "\n"));
        QFile::setPermissions(dir.path(QStringLiteral("bin/lp")), QFile::ReadOwner | QFile::ExeOwner);
    }
    QString args() const { return dir.path(QStringLiteral("args")); }
    bool called() const { return QFile::exists(args()); }
    QString onPath() const { return dir.path(QStringLiteral("bin")) + u':' + qEnvironmentVariable("PATH"); }

    test::ScratchDir dir;
};

} // namespace

TEST_F(Print, FilesOfPrintableKindsReachTheSpoolerAfterDoubleDash)
{
    stub("exit 0");
    EnvVar path("PATH", onPath());
    // The upper-case PNG shows that the extension is matched without regard to case.
    for (const char* name : {"-report.pdf", "scan.PNG", "notes.txt", "page.ps", "photo.jpeg"}) {
        SCOPED_TRACE(name);
        QFile::remove(args());
        const QString file = dir.path(QString::fromLatin1(name));
        // Old text in error shows that a successful print clears it.
        QString error = QStringLiteral("stale");
        EXPECT_TRUE(PrintFile(file, error));
        EXPECT_TRUE(error.isEmpty());
        // The exact match also rules out any further option or argument.
        EXPECT_EQ(readFile(args()), "--\n" + QFile::encodeName(file) + "\n");
    }
}

TEST_F(Print, OtherKindsStartNothing)
{
    stub("exit 0");
    EnvVar path("PATH", onPath());
    for (const char* name : {"report.html", "data.xyz", "noextension"}) {
        SCOPED_TRACE(name);
        QString error;
        EXPECT_FALSE(PrintFile(dir.path(QString::fromLatin1(name)), error));
        EXPECT_EQ(error, QStringLiteral("No application associated with the file extension."));
        // The error text alone would not prove that lp stayed unstarted; the missing record does.
        EXPECT_FALSE(called());
    }
}

TEST_F(Print, WithoutSpoolerNothingIsAssociated)
{
    // PATH holds just a folder that this test never creates, so an lp installed on the machine is
    // not found either. A printable kind then gives the same text as an unknown one.
    EnvVar path("PATH", dir.path(QStringLiteral("empty")));
    QString error;
    EXPECT_FALSE(PrintFile(dir.path(QStringLiteral("report.pdf")), error));
    EXPECT_EQ(error, QStringLiteral("No application associated with the file extension."));
}

TEST_F(Print, SpoolerFailuresGiveItsMessage)
{
    EnvVar path("PATH", onPath());
    QString error;
    // Only the first line of the error output is expected in the message, without its line end.
    stub("echo 'lp: Error - no default destination available.' >&2\necho 'second line' >&2\nexit 1");
    EXPECT_FALSE(PrintFile(dir.path(QStringLiteral("report.pdf")), error));
    EXPECT_EQ(error, QStringLiteral("lp: Error - no default destination available."));

    // With no output to quote, the exit status goes into the text: status 3 gives "Unknown error
    // (3)."
    stub("exit 3");
    EXPECT_FALSE(PrintFile(dir.path(QStringLiteral("report.pdf")), error));
    EXPECT_EQ(error, QStringLiteral("Unknown error (3)."));
}

TEST(PrintFiles, TenNamesInThePrivateFolderReusedInTurnAndRemovedAtTheEnd)
{
    const QString folder = QString::fromStdString(hbx::platform::userTempFolder());
    ASSERT_FALSE(folder.isEmpty());
    struct stat st{};
    // lstat does not follow a link, so a symbolic link to a folder would fail the directory check
    // below.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask keeps the group and other bits: mode 0700 gives 0, while 0755 would give 055 and
    // fail.
    EXPECT_EQ(st.st_mode & 077, 0U);

    test::ScratchDir elsewhere;
    const QString target = elsewhere.path(QStringLiteral("target"));
    ASSERT_TRUE(writeFile(target, "keep"));
    QStringList names;
    {
        // The inner block ends the life of files, so its destructor has run before the removal
        // checks below.
        PrintFiles files;
        // Names are numbered by the calls made so far, modulo ten: the eleventh call (i = 10)
        // gives 0 again. The empty extension at i = 3 becomes ".tmp".
        for (int i = 0; i < 11; ++i)
            names << files.MakePrintFileName(i == 3 ? QString() : QStringLiteral(".txt"));
        // The counter keeps counting past ten; only the number in the name wraps.
        EXPECT_EQ(files.PrintFileCounter(), 11);
        EXPECT_EQ(names[0], folder + QStringLiteral("jex-print-report0.txt"));
        EXPECT_EQ(names[3], folder + QStringLiteral("jex-print-report3.tmp"));
        EXPECT_EQ(names[9], folder + QStringLiteral("jex-print-report9.txt"));
        EXPECT_EQ(names[10], names[0]);

        // A link left in a name's place is removed, not followed, when the name comes round again.
        ASSERT_TRUE(QFile::link(target, names[1]));
        // Eleven names were given out before this call, and 11 modulo 10 is 1.
        EXPECT_EQ(files.MakePrintFileName(QStringLiteral(".txt")), names[1]);
        EXPECT_FALSE(QFileInfo(names[1]).isSymLink());
        EXPECT_EQ(readFile(target), "keep");

        // An HTML print file's PDF takes its number; any other file's the next name.
        const QString html = files.MakePrintFileName(QStringLiteral(".html"));
        EXPECT_EQ(html, folder + QStringLiteral("jex-print-report2.html"));
        EXPECT_EQ(files.PdfFileFor(html), folder + QStringLiteral("jex-print-report2.pdf"));
        // The PDF for the HTML print file used up no number, so the counter stands at 13 here and
        // gives 3.
        EXPECT_EQ(files.PdfFileFor(elsewhere.path(QStringLiteral("saved.html"))),
                  folder + QStringLiteral("jex-print-report3.pdf"));
        for (const QString& name : {names[0], html, folder + QStringLiteral("jex-print-report3.pdf")})
            ASSERT_TRUE(writeFile(name, "x"));
    }
    for (const QString& name : {names[0], names[1], folder + QStringLiteral("jex-print-report2.pdf"),
                                folder + QStringLiteral("jex-print-report3.pdf")})
        EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
    EXPECT_EQ(readFile(target), "keep");
}

TEST(PrintFiles, HtmlBecomesAPdfAndAFailedConversionSaysWhy)
{
    test::ScratchDir dir;
    const QString html = dir.path(QStringLiteral("r.html"));
    ASSERT_TRUE(writeFile(html, "<html><body><h1>Report</h1></body></html>"));
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(ConvertHtmlToPdf(html, dir.path(QStringLiteral("r.pdf")), {"--quiet"}, error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(readFile(dir.path(QStringLiteral("r.pdf"))).startsWith("%PDF"));

    // The PDF of the first conversion still exists, so its presence must not turn this failure
    // into success.
    EXPECT_FALSE(ConvertHtmlToPdf(html, dir.path(QStringLiteral("r.pdf")), {"--no-such-option"}, error));
    EXPECT_FALSE(error.isEmpty());
    // The name alone decides, as no such file exists; ".htm" counts as HTML in either case.
    EXPECT_TRUE(IsHtmlFile(QStringLiteral("a.HTM")));
    EXPECT_FALSE(IsHtmlFile(QStringLiteral("a.txt")));
}

// wkhtmltopdf ends with status 0 also when it cannot write the PDF: what it left decides. A
// missing folder (the real converter), and stubs that write nothing, an empty file, or leave the
// file that was there.
TEST_F(Print, AConversionThatLeftNoPdfFails)
{
    const QString html = dir.path(QStringLiteral("r.html"));
    ASSERT_TRUE(writeFile(html, "<html><body><h1>Report</h1></body></html>"));
    const QString noFolder = dir.path(QStringLiteral("missing/r.pdf"));
    QString error;
    EXPECT_FALSE(ConvertHtmlToPdf(html, noFolder, {"--quiet"}, error));
    EXPECT_EQ(error, QStringLiteral("No PDF file was written to \u201C%1\u201D.").arg(noFolder));

    const QString pdf = dir.path(QStringLiteral("out.pdf"));
    // oldFile puts a PDF in place before the run; converted is the expected result and also
    // whether error stays empty.
    struct Case {
        const char* name;
        const char* script; // $2 is the PDF's name
        bool oldFile;
        bool converted;
    };
    const Case cases[] = {
        {"nothing written", "exit 0", false, false},
        {"an empty file", ": > \"$2\"", false, false},
        {"the old file left", "exit 0", true, false},
        {"a PDF written", "echo '%PDF-1.4' > \"$2\"", false, true},
        {"a PDF written over the old one", "echo '%PDF-1.4 new' > \"$2\"", true, true},
    };
    // The conversion above ran before this line and so did not use the stub; those below do.
    EnvVar path("PATH", dir.path(QStringLiteral("bin")) + u':' + qEnvironmentVariable("PATH"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the output of one case would be the old file of the next.
        QFile::remove(pdf);
        if (c.oldFile) {
            ASSERT_TRUE(writeFile(pdf, "%PDF-1.4 old"));
        }
        // The shift drops all but the last two arguments, whatever options come first. With
        // "--quiet", the HTML and the PDF, $# is 3, one is shifted away and $2 is the PDF.
        ASSERT_TRUE(writeFile(dir.path(QStringLiteral("bin/wkhtmltopdf")),
                              QByteArray("#!/bin/sh\nshift $(($# - 2))\n") + c.script + "\n"));
        QFile::setPermissions(dir.path(QStringLiteral("bin/wkhtmltopdf")), QFile::ReadOwner | QFile::ExeOwner);
        error.clear();
        EXPECT_EQ(ConvertHtmlToPdf(html, pdf, {"--quiet"}, error), c.converted) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.converted) << error.toStdString();
    }
}

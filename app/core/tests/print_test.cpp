// Printing through the spooler's "lp", with a stub of it first on the PATH that records its
// arguments.
#include "hbx/app/print.h"

#include "test_util.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace hbx::app;
using test::EnvVar;
using test::readFile;
using test::writeFile;

namespace {

class Print : public testing::Test {
protected:
    // An "lp" that keeps its arguments (one a line) and then runs tail.
    void stub(const QByteArray& tail)
    {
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
    for (const char* name : {"-report.pdf", "scan.PNG", "notes.txt", "page.ps", "photo.jpeg"}) {
        SCOPED_TRACE(name);
        QFile::remove(args());
        const QString file = dir.path(QString::fromLatin1(name));
        QString error = QStringLiteral("stale");
        EXPECT_TRUE(PrintFile(file, error));
        EXPECT_TRUE(error.isEmpty());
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
        EXPECT_FALSE(called());
    }
}

TEST_F(Print, WithoutSpoolerNothingIsAssociated)
{
    EnvVar path("PATH", dir.path(QStringLiteral("empty")));
    QString error;
    EXPECT_FALSE(PrintFile(dir.path(QStringLiteral("report.pdf")), error));
    EXPECT_EQ(error, QStringLiteral("No application associated with the file extension."));
}

TEST_F(Print, SpoolerFailuresGiveItsMessage)
{
    EnvVar path("PATH", onPath());
    QString error;
    stub("echo 'lp: Error - no default destination available.' >&2\necho 'second line' >&2\nexit 1");
    EXPECT_FALSE(PrintFile(dir.path(QStringLiteral("report.pdf")), error));
    EXPECT_EQ(error, QStringLiteral("lp: Error - no default destination available."));

    stub("exit 3");
    EXPECT_FALSE(PrintFile(dir.path(QStringLiteral("report.pdf")), error));
    EXPECT_EQ(error, QStringLiteral("Unknown error (3)."));
}

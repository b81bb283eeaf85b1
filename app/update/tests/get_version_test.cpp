// The update helper run as the program runs it, on file addresses.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class GetVersion : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    void write(const char* name, const QByteArray& text) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray read(const char* name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The helper's exit code, as the program starts it.
    int run(const QString& address) const
    {
        QProcess p;
        p.start(QStringLiteral(HBX_GET_VERSION), {QStringLiteral("--ini=") + path("update.ini"), address});
        EXPECT_TRUE(p.waitForFinished(30'000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString fileUrl(const char* name) const { return QUrl::fromLocalFile(path(name)).toString(); }

    QTemporaryDir dir_;
};

TEST_F(GetVersion, WritesUpdateIniFromAFileAddress)
{
    write("jex_version.txt", "\n  1.4.512b.1734200000  \nignored\n");
    write("update.ini", "[Version]\nMajor=0\nMinor=9\nBuildID=1\nBuildTime=1\n");
    EXPECT_EQ(run(fileUrl("jex_version.txt")), 0);
    EXPECT_EQ(read("update.ini"), QByteArray("[Version]\nMajor=1\nMinor=4\nBuildID=512b\nBuildTime=1734200000\n"));
    // Renamed over the old file: nothing of the temporary file is left beside it.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2);
}

// A shared folder may refuse new files (or the rename over another user's file): the existing file
// is then rewritten in place. (Root passes the folder's permissions, and renames as usual.)
TEST_F(GetVersion, RewritesInPlaceWhereTheFolderRefusesTheRename)
{
    write("jex_version.txt", "1.4.512.1734200000\n");
    write("update.ini", "");
    QFile::setPermissions(path("update.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const int code = run(fileUrl("jex_version.txt"));
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read("update.ini"), QByteArray("[Version]\nMajor=1\nMinor=4\nBuildID=512\nBuildTime=1734200000\n"));
}

TEST_F(GetVersion, LeavesUpdateIniAsItWasWithoutAValidVersion)
{
    const QByteArray old("[Version]\nMajor=0\nMinor=9\nBuildID=1\nBuildTime=1\n");
    struct Case {
        const char* content; // null: no file at the address
        int exitCode;
    };
    const Case cases[] = {
        {nullptr, 2},
        {"1.4.512", 3},                                 // three parts
        {"1.4.512.0", 3},                               // no build time
        {"1.4.51 2.1734200000", 3},                     // a build id unfit for a file or an address
        {"1.4.5\r\n[Other]\nMajor=9.1734200000\n", 3}, // no line may reach into the INI file
        {"<html>Not found</html>", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(missing)");
        write("update.ini", old);
        QFile::remove(path("jex_version.txt"));
        if (c.content)
            write("jex_version.txt", c.content);
        EXPECT_EQ(run(fileUrl("jex_version.txt")), c.exitCode);
        EXPECT_EQ(read("update.ini"), old);
    }
}

TEST_F(GetVersion, RefusesOtherAddressesAndBadArguments)
{
    write("jex_version.txt", "1.4.512.1734200000\n");
    EXPECT_EQ(run(QStringLiteral("ftp://example.invalid/jex_version.txt")), 1);
    EXPECT_EQ(run(QStringLiteral("not an address")), 1);
    QProcess p;
    p.start(QStringLiteral(HBX_GET_VERSION), {fileUrl("jex_version.txt")});
    ASSERT_TRUE(p.waitForFinished(30'000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_FALSE(QFileInfo::exists(path("update.ini")));
}

TEST_F(GetVersion, RefusesAVersionFileTooLargeToBeOne)
{
    write("jex_version.txt", "1.4.512.1734200000\n" + QByteArray(100 * 1024, ' '));
    EXPECT_EQ(run(fileUrl("jex_version.txt")), 2);
    EXPECT_FALSE(QFileInfo::exists(path("update.ini")));
}

} // namespace

// Where the configuration files live, how a fresh station is set up and seeded, how users.ini
// redirects the per-user files, and how each file's flags are measured.
#include "hbx/app/conf_files.h"
#include "hbx/app/ini_file.h"

#include "test_util.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace hbx::app;
using test::modeOf;
using test::readFile;
using test::writeFile;
using test::EnvVar;
using test::Station;
using test::jexgui;

TEST(ConfFolders, FollowTheEnvironment)
{
    test::ScratchDir dir;
    {
        EnvVar xdg("XDG_CONFIG_HOME", dir.path(QStringLiteral("cfg")));
        EnvVar common("HBX_COMMON_APPDATA", dir.path(QStringLiteral("common")));
        const ConfFolders f = ConfFolders::forProgram(jexgui(QStringLiteral("/opt/prog")));
        EXPECT_EQ(f.perUser, dir.path(QStringLiteral("cfg/Brelix/Codascope/")));
        EXPECT_EQ(f.global, dir.path(QStringLiteral("common/Brelix/Codascope/")));
    }
    {
        // A relative XDG_CONFIG_HOME is ignored; HOME decides. Without the override the global
        // folder is the system's.
        EnvVar xdg("XDG_CONFIG_HOME", QStringLiteral("relative"));
        EnvVar home("HOME", dir.path(QStringLiteral("h")));
        EnvVar common("HBX_COMMON_APPDATA", QString());
        const ConfFolders f = ConfFolders::forProgram(jexgui(QStringLiteral("/opt/prog")));
        EXPECT_EQ(f.perUser, dir.path(QStringLiteral("h/.config/Brelix/Codascope/")));
        EXPECT_EQ(f.global, QStringLiteral("/var/lib/Brelix/Codascope/"));
    }
    {
        // No home at all: the program's own folder, without vendor and application.
        EnvVar xdg("XDG_CONFIG_HOME", QString());
        EnvVar home("HOME", QString());
        EXPECT_EQ(ConfFolders::forProgram(jexgui(QStringLiteral("/opt/prog"))).perUser, QStringLiteral("/opt/prog/"));
    }
}

// A fresh station gets every file, empty, in folders with the modes of their kind.
TEST(ConfFiles, FreshStationCreatesEmptyFiles)
{
    test::ScratchDir dir;
    EnvVar xdg("XDG_CONFIG_HOME", dir.path(QStringLiteral("home/.config")));
    EnvVar common("HBX_COMMON_APPDATA", dir.path(QStringLiteral("common")));
    const ConfFiles cf(jexgui(dir.path(QStringLiteral("prog"))));
    const QString g = dir.path(QStringLiteral("common/Brelix/Codascope/"));
    const QString u = dir.path(QStringLiteral("home/.config/Brelix/Codascope/"));

    struct Expect {
        const ConfFile& file;
        QString path;
        mode_t mode;
    };
    const Expect files[] = {
        {cf.Users, g + QStringLiteral("users.ini"), 0664},       {cf.Reader, g + QStringLiteral("reader.ini"), 0664},
        {cf.ReaderLog, g + QStringLiteral("reader.log"), 0664},  {cf.Update, g + QStringLiteral("update.ini"), 0664},
        {cf.Settings, u + QStringLiteral("jexgui.ini"), 0600},   {cf.Decode, u + QStringLiteral("decode.ini"), 0600},
    };
    for (const Expect& e : files) {
        SCOPED_TRACE(e.path.toStdString());
        EXPECT_EQ(e.file.FileName, e.path);
        EXPECT_TRUE(e.file.Readable);
        EXPECT_TRUE(e.file.Writable);
        EXPECT_EQ(readFile(e.path), QByteArray());
        EXPECT_EQ(modeOf(e.path), e.mode);
    }
    for (const char* f : {"common/Brelix", "common/Brelix/Codascope"})
        EXPECT_EQ(modeOf(dir.path(QString::fromUtf8(f))), 03775u) << f;
    for (const char* f : {"home/.config", "home/.config/Brelix", "home/.config/Brelix/Codascope"})
        EXPECT_EQ(modeOf(dir.path(QString::fromUtf8(f))), 0700u) << f;
}

// Default copies in the global folder seed empty per-user files, never non-empty ones.
TEST(ConfFiles, DefaultsSeedOnlyEmptyTargets)
{
    Station s;
    ASSERT_TRUE(writeFile(s.global(QStringLiteral("jexgui.ini")), "[TApplication.FrmMain]\nA=1\n"));
    ASSERT_TRUE(writeFile(s.global(QStringLiteral("decode.ini")), "[dmx]\nb=2\n"));
    {
        const ConfFiles cf = s.open();
        EXPECT_TRUE(cf.Settings.Readable);
    }
    EXPECT_EQ(readFile(s.perUser(QStringLiteral("jexgui.ini"))), QByteArray("[TApplication.FrmMain]\nA=1\n"));
    EXPECT_EQ(readFile(s.perUser(QStringLiteral("decode.ini"))), QByteArray("[dmx]\nb=2\n"));

    ASSERT_TRUE(writeFile(s.global(QStringLiteral("jexgui.ini")), "[changed]\n"));
    ASSERT_TRUE(writeFile(s.perUser(QStringLiteral("decode.ini")), ""));
    { const ConfFiles cf = s.open(); }
    EXPECT_EQ(readFile(s.perUser(QStringLiteral("jexgui.ini"))), QByteArray("[TApplication.FrmMain]\nA=1\n"));
    EXPECT_EQ(readFile(s.perUser(QStringLiteral("decode.ini"))), QByteArray("[dmx]\nb=2\n"));
}

// Shared settings: users.ini points both files into the global folder; the first seeding source
// is the target itself and is skipped, so the per-user file fills the empty shared one.
TEST(ConfFiles, UsersIniRedirectsAndThePerUserFileSeedsTheSharedOne)
{
    Station s;
    { const ConfFiles first = s.open(); }
    IniFile users(s.global(QStringLiteral("users.ini")));
    ASSERT_TRUE(users.writeString(QStringLiteral("global"), QStringLiteral("settings"), s.global(QStringLiteral("jexgui.ini"))));
    ASSERT_TRUE(users.writeString(QStringLiteral("global"), QStringLiteral("decode"), s.global(QStringLiteral("decode.ini"))));
    ASSERT_TRUE(users.flush());
    ASSERT_TRUE(writeFile(s.perUser(QStringLiteral("jexgui.ini")), "[mine]\nx=1\n"));

    const ConfFiles cf = s.open();
    EXPECT_EQ(cf.Settings.FileName, s.global(QStringLiteral("jexgui.ini")));
    EXPECT_EQ(cf.Decode.FileName, s.global(QStringLiteral("decode.ini")));
    EXPECT_TRUE(cf.Settings.Writable);
    EXPECT_EQ(readFile(s.global(QStringLiteral("jexgui.ini"))), QByteArray("[mine]\nx=1\n"));
    EXPECT_EQ(modeOf(s.global(QStringLiteral("jexgui.ini"))), 0664u);
}

// An unreadable users.ini leaves the redirections unread: the per-user paths are used.
TEST(ConfFiles, UnreadableUsersIniGivesPerUserPaths)
{
    Station s;
    const int rc = test::runUnprivileged([&] {
        { const ConfFiles first = s.open(); }
        IniFile users(s.global(QStringLiteral("users.ini")));
        users.writeString(QStringLiteral("global"), QStringLiteral("settings"), s.global(QStringLiteral("jexgui.ini")));
        if (!users.flush() || ::chmod(s.global(QStringLiteral("users.ini")).toLocal8Bit().constData(), 0200) != 0)
            return 10;
        const ConfFiles cf = s.open();
        if (cf.Users.Readable || !cf.Users.Writable)
            return 11;
        return cf.Settings.FileName == s.perUser(QStringLiteral("jexgui.ini")) && cf.Settings.Readable ? 0 : 12;
    });
    EXPECT_EQ(rc, 0);
}

// The flags of missing, unreadable, read-only and unwritable files, measured by an account
// without root's rights; and the read-only mark, which holds for root too.
TEST(ConfFile, FlagsFollowWhatTheUserMayDo)
{
    test::ScratchDir dir;
    const QString rootOwned = dir.path(QStringLiteral("root-owned.ini"));
    const QString locked = dir.path(QStringLiteral("locked"));
    ASSERT_TRUE(writeFile(rootOwned, "[a]\n"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_EQ(::chmod(locked.toLocal8Bit().constData(), 0755), 0);
    const bool root = ::geteuid() == 0;

    struct Case {
        const char* name;
        QString path;
        mode_t mode; // 0: leave the file as it is (or missing)
        bool readable, writable;
    };
    const std::vector<Case> cases = {
        {"missing file is created", dir.path(QStringLiteral("new/sub/a.ini")), 0, true, true},
        {"unreadable", dir.path(QStringLiteral("wo.ini")), 0200, false, true},
        {"read-only", dir.path(QStringLiteral("ro.ini")), 0444, true, false},
        {"another user's file", rootOwned, 0, true, !root},
        {"folder that cannot be made", locked + QStringLiteral("/sub/a.ini"), 0, !root, !root},
    };
    const int rc = test::runUnprivileged([&] {
        int n = 0;
        for (const Case& c : cases) {
            ++n;
            if (c.mode != 0 && (!writeFile(c.path, "[x]\nk=v\n") || ::chmod(c.path.toLocal8Bit().constData(), c.mode) != 0))
                return 100 + n;
            const ConfFile f(c.path);
            if (f.Readable != c.readable || f.Writable != c.writable) {
                std::fprintf(stderr, "case %s: readable %d writable %d\n", c.name, f.Readable, f.Writable);
                return n;
            }
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(QFile::exists(dir.path(QStringLiteral("new/sub/a.ini"))));
    if (root) {
        EXPECT_FALSE(QFile::exists(locked + QStringLiteral("/sub")));
    }

    // Root may open anything, but a file without write bits stays read-only.
    const QString ro = dir.path(QStringLiteral("ro-root.ini"));
    ASSERT_TRUE(writeFile(ro, "[x]\n"));
    ASSERT_EQ(::chmod(ro.toLocal8Bit().constData(), 0444), 0);
    const ConfFile f(ro);
    EXPECT_TRUE(f.Readable);
    EXPECT_FALSE(f.Writable);
}

TEST(ConfFile, ProbingNeverTruncatesAndRefusesFolders)
{
    test::ScratchDir dir;
    const QString p = dir.path(QStringLiteral("x.ini"));
    ASSERT_TRUE(writeFile(p, "[keep]\nme=1\n"));
    EXPECT_TRUE(TryOpenFile(p, 1));
    EXPECT_TRUE(TryOpenFile(p, 0));
    EXPECT_EQ(readFile(p), QByteArray("[keep]\nme=1\n"));
    EXPECT_FALSE(TryOpenFile(dir.path(), 0));
    EXPECT_FALSE(TryOpenFile(dir.path(QStringLiteral("missing")), 1));
    EXPECT_FALSE(QFile::exists(dir.path(QStringLiteral("missing"))));
    EXPECT_TRUE(TryCreateFile(dir.path(QStringLiteral("made"))));
    EXPECT_FALSE(TryCreateFile(dir.path(QStringLiteral("made"))));
    // A folder in a file's place is neither readable nor writable.
    const ConfFile d(dir.path());
    EXPECT_FALSE(d.Readable);
    EXPECT_FALSE(d.Writable);
}

TEST(ConfFile, CopyIfTargetEmpty)
{
    test::ScratchDir dir;
    const QString src = dir.path(QStringLiteral("src.ini")), dst = dir.path(QStringLiteral("dst.ini"));
    EXPECT_FALSE(CopyFileIfTargetEmpty(src, dst)); // no source
    EXPECT_FALSE(QFile::exists(dst));
    ASSERT_TRUE(writeFile(src, "[s]\n"));
    EXPECT_FALSE(CopyFileIfTargetEmpty(src, src));
    EXPECT_TRUE(CopyFileIfTargetEmpty(src, dst));
    EXPECT_EQ(readFile(dst), QByteArray("[s]\n"));
    ASSERT_TRUE(writeFile(src, "[other]\n"));
    EXPECT_FALSE(CopyFileIfTargetEmpty(src, dst));
    EXPECT_EQ(readFile(dst), QByteArray("[s]\n"));
}

// The two instance locks. flock locks belong to an open file, so two objects in one test process
// stand for two processes.
#include "hbx/platform/only_instance.h"

#include "test_util.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace hbx;
using namespace hbx::app;

namespace {

struct LockFolders {
    test::ScratchDir dir;
    std::string name = "HbxLockTest";

    LockFolders()
    {
        for (const char* f : {"machine", "s1", "s2"}) {
            QDir().mkpath(dir.path(QString::fromLatin1(f)));
            ::chmod(dir.path(QString::fromLatin1(f)).toLocal8Bit().constData(), 0777);
        }
    }
    platform::InstanceLockFolders session(const char* s) const
    {
        return {dir.path(QStringLiteral("machine")).toStdString(), dir.path(QString::fromLatin1(s)).toStdString()};
    }
};

} // namespace

TEST(OnlyInstance, TheSameSessionSeesTheRunningInstanceUntilItEnds)
{
    LockFolders f;
    auto first = std::make_unique<platform::OnlyInstance>(f.name, f.session("s1"));
    ASSERT_TRUE(first->Acquire());
    EXPECT_TRUE(first->Acquire()); // held already

    platform::OnlyInstance second(f.name, f.session("s1"));
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.IsRunning());
    first.reset();
    EXPECT_FALSE(second.IsRunning());
    EXPECT_TRUE(second.Acquire());
}

TEST(OnlyInstance, AnotherSessionSeesOnlyTheMachineLock)
{
    LockFolders f;
    platform::OnlyInstance first(f.name, f.session("s1"));
    ASSERT_TRUE(first.Acquire());
    platform::OnlyInstance other(f.name, f.session("s2"));
    EXPECT_FALSE(other.Acquire());
    EXPECT_FALSE(other.IsRunning());
}

// A program started while the locks are held (the login relaunch) must not keep them alive.
TEST(OnlyInstance, StartedProgramsDoNotInheritTheLocks)
{
    LockFolders f;
    auto first = std::make_unique<platform::OnlyInstance>(f.name, f.session("s1"));
    ASSERT_TRUE(first->Acquire());
    QProcess child;
    child.start(QStringLiteral("cat"), {});
    ASSERT_TRUE(child.waitForStarted());
    first.reset();
    platform::OnlyInstance next(f.name, f.session("s1"));
    EXPECT_TRUE(next.Acquire());
    child.closeWriteChannel();
    child.waitForFinished();
}

// Another account shares the machine lock: the file is made readable for all whatever the umask,
// and a file that account may not open counts as held (the "access denied" of a protected lock).
TEST(OnlyInstance, AnotherAccountSharesTheMachineLock)
{
    LockFolders f;
    const mode_t oldMask = ::umask(077);
    auto first = std::make_unique<platform::OnlyInstance>(f.name, f.session("s1"));
    const bool acquired = first->Acquire();
    ::umask(oldMask);
    ASSERT_TRUE(acquired);
    EXPECT_EQ(test::modeOf(QString::fromStdString(first->machineLockFile())), 0644u);
    EXPECT_EQ(test::modeOf(QString::fromStdString(first->sessionLockFile())), 0600u);

    const auto tryOther = [&f] {
        platform::OnlyInstance other(f.name, f.session("s2"));
        return other.Acquire() ? 1 : 0;
    };
    EXPECT_EQ(test::runUnprivileged(tryOther), 0);
    const std::string machineFile = first->machineLockFile();
    first.reset();
    EXPECT_EQ(test::runUnprivileged(tryOther), 1);

    ASSERT_EQ(::chmod(machineFile.c_str(), 0), 0);
    EXPECT_EQ(test::runUnprivileged(tryOther), 0);
}

namespace {

// Ids without entries in the password database: the kernel needs none.
constexpr gid_t kStation = 64223;
constexpr uid_t kOperator = 64202;
constexpr uid_t kOutsider = 64203;

} // namespace

// Nothing but a regular file is a lock the program made: a link, a folder or a FIFO at the machine
// lock's path (any account can put one in /run/lock) keeps every start out until it is removed,
// and is named with its owner and group, as another account's lock file is; no link is followed.
// (Before, each was "Failed to create mutex: ...".)
TEST(OnlyInstance, ALinkFolderOrFifoAtTheLockPathIsNamedWithItsOwner)
{
    LockFolders f;
    const std::string path = platform::OnlyInstance(f.name, f.session("s1")).machineLockFile();
    const std::string elsewhere = f.dir.path(QStringLiteral("elsewhere")).toStdString();
    struct Case {
        const char* name;
        std::function<int()> make;
    };
    const Case cases[] = {
        {"link", [&] { return ::symlink(elsewhere.c_str(), path.c_str()); }},
        {"folder", [&] { return ::mkdir(path.c_str(), 0755); }},
        {"FIFO", [&] { return ::mkfifo(path.c_str(), 0644); }},
    };
    // As root the things are an outsider's, as they would be on a station.
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? kOutsider : ::geteuid();
    const gid_t group = root ? gid_t(kOutsider) : ::getegid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        ::rmdir(path.c_str());
        ASSERT_EQ(c.make(), 0);
        if (root) {
            ASSERT_EQ(::lchown(path.c_str(), owner, group), 0);
        }
        for (const std::optional<gid_t> station : {std::optional<gid_t>(), std::optional<gid_t>(kStation)}) {
            if (station && !root)
                continue; // this account is none of the station's
            platform::OnlyInstance instance(f.name, f.session("s1"));
            instance.StationGroup = station;
            EXPECT_FALSE(instance.Acquire());
            EXPECT_EQ(instance.refusal().kind, platform::LockRefusal::NotTheStations);
            EXPECT_EQ(instance.refusal().owner, owner);
            EXPECT_EQ(instance.refusal().group, group);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(elsewhere)));
}

// flock needs only read access: whoever may open the machine lock's file may hold it and keep the
// station out. With the station's group known, the file is made readable by that group alone,
// whatever the umask and whoever makes it, so an account outside the station cannot even open it;
// such an account is told it is not one of the station's before it could make the file itself.
// The station's accounts share the lock as before.
TEST(OnlyInstance, OnlyTheStationsAccountsHoldTheMachineLock)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to try the lock as other accounts";
    LockFolders f;
    // The child's answer: 10 when it got the lock, else the refusal's kind.
    const auto tryAs = [&f](uid_t uid, std::vector<gid_t> groups) {
        return test::runAs(uid, groups, [&f] {
            platform::OnlyInstance other(f.name, f.session("s2"));
            other.StationGroup = kStation;
            return other.Acquire() ? 10 : int(other.refusal().kind);
        });
    };
    const std::string machineFile = platform::OnlyInstance(f.name, f.session("s1")).machineLockFile();
    struct Case {
        const char* name;
        uid_t firstAs; // who makes the file and holds the lock
        const char* session;
    };
    const Case cases[] = {{"made by root", 0, "s1"}, {"made by a station account", 64201, "s3"}};
    QDir().mkpath(f.dir.path(QStringLiteral("s3")));
    ::chmod(f.dir.path(QStringLiteral("s3")).toLocal8Bit().constData(), 0777);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(machineFile.c_str());
        // The first holds the lock until told to let go through its input.
        int go[2], held[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(held), 0);
        const pid_t first = ::fork();
        ASSERT_GE(first, 0);
        if (first == 0) {
            ::close(go[1]);
            ::close(held[0]);
            ::umask(077);
            if (c.firstAs != 0 && !test::becomeAccount(c.firstAs, gid_t(c.firstAs), {kStation}))
                ::_exit(201);
            platform::OnlyInstance instance(f.name, f.session(c.session));
            instance.StationGroup = kStation;
            char got = 0;
            try {
                got = instance.Acquire() ? 1 : 0;
            } catch (...) {
                ::_exit(204);
            }
            (void)!::write(held[1], &got, 1);
            char end = 0;
            (void)!::read(go[0], &end, 1);
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(held[1]);
        char got = 0;
        ASSERT_EQ(::read(held[0], &got, 1), 1);
        ASSERT_EQ(got, 1);
        struct stat st{};
        ASSERT_EQ(::stat(machineFile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_gid, kStation);
        EXPECT_EQ(st.st_uid, c.firstAs);

        EXPECT_EQ(tryAs(kOperator, {kStation}), int(platform::LockRefusal::Held));
        EXPECT_EQ(tryAs(kOutsider, {kOutsider}), int(platform::LockRefusal::NotStationAccount));
        const std::string file = machineFile;
        EXPECT_EQ(test::runAs(kOutsider, {kOutsider}, [&file] {
                      const int fd = ::open(file.c_str(), O_RDONLY);
                      return fd < 0 && errno == EACCES ? 0 : 1;
                  }),
                  0)
            << "an outsider could open the lock file";

        ::close(go[1]);
        ASSERT_EQ(::waitpid(first, nullptr, 0), first);
        ::close(held[0]);
        EXPECT_EQ(tryAs(kOperator, {kStation}), 10);
        EXPECT_EQ(tryAs(kOutsider, {kOutsider}), int(platform::LockRefusal::NotStationAccount));
    }

    // A file an outsider made first is not the station's: named with its owner when it may not be
    // opened; harmless while nobody holds it.
    struct Foreign {
        mode_t mode;
        int expected;
    };
    for (const Foreign& c : {Foreign{0600, int(platform::LockRefusal::NotTheStations)}, Foreign{0644, 10}}) {
        SCOPED_TRACE(c.mode);
        ::unlink(machineFile.c_str());
        const std::string file = machineFile;
        const mode_t mode = c.mode;
        ASSERT_EQ(test::runAs(kOutsider, {kOutsider}, [&file, mode] {
                      const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL, mode);
                      return fd >= 0 && ::fchmod(fd, mode) == 0 ? 0 : 1;
                  }),
                  0);
        EXPECT_EQ(tryAs(kOperator, {kStation}), c.expected);
    }
}

// The two instance locks. flock locks belong to an open file, so two objects in one test process
// stand for two processes.
#include "hbx/platform/only_instance.h"

#include "test_util.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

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

TEST(OnlyInstance, ALinkInPlaceOfTheLockFileIsAnError)
{
    LockFolders f;
    platform::OnlyInstance instance(f.name, f.session("s1"));
    ASSERT_EQ(::symlink(f.dir.path(QStringLiteral("elsewhere")).toLocal8Bit().constData(), instance.machineLockFile().c_str()), 0);
    try {
        instance.Acquire();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Failed to create mutex: ")) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(f.dir.path(QStringLiteral("elsewhere"))));
}

#include "apart.h"

#include <QByteArray>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hbx::gui {

namespace {

// The steps of making the namespaces, for the reason of a failure.
enum Step { kDone, kMaker, kUnshare, kUserMap, kPrivateMounts, kRun, kLockFolder, kLoopback };

const char* stepName(int step)
{
    switch (step) {
    case kUnshare: return "unshare";
    case kUserMap: return "the user namespace's id maps";
    case kPrivateMounts: return "private mounts";
    case kRun: return "a tmpfs on /run";
    case kLockFolder: return "/run/lock";
    case kLoopback: return "the loopback";
    default: return "the namespaces' maker";
    }
}

struct Outcome {
    int step = kDone;
    int error = 0;
};

bool writeText(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

// Runs in a child forked from a threaded process: system calls only, nothing allocated.
Outcome makeNamespaces(bool ownUser, const QByteArray& uidMap, const QByteArray& gidMap)
{
    const auto failed = [](Step step) { return Outcome{step, errno}; };
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET | (ownUser ? CLONE_NEWUSER : 0)) != 0)
        return failed(kUnshare);
    // Without root: this account as itself, so that the programs see their own ids.
    if (ownUser && (!writeText("/proc/self/setgroups", QByteArrayLiteral("deny")) ||
                    !writeText("/proc/self/uid_map", uidMap) || !writeText("/proc/self/gid_map", gidMap)))
        return failed(kUserMap);
    // Nothing mounted here may reach the machine's mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed(kPrivateMounts);
    if (::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return failed(kRun);
    // As on the machine: every account makes its lock files there and removes only its own.
    if (::mkdir("/run/lock", 01777) != 0 || ::chmod("/run/lock", 01777) != 0)
        return failed(kLockFolder);
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    const bool up = sock >= 0 && ::ioctl(sock, SIOCGIFFLAGS, &lo) == 0 &&
                    (lo.ifr_flags |= IFF_UP, ::ioctl(sock, SIOCSIFFLAGS, &lo) == 0);
    if (!up)
        return failed(kLoopback);
    ::close(sock);
    return {};
}

// Namespace descriptors (close-on-exec) that the programs' children join; -1 where not used.
struct Namespaces {
    int user = -1;
    int mount = -1;
    int net = -1;
    QString failure;
};

int openNamespace(pid_t pid, const char* kind)
{
    return ::open(QByteArray("/proc/" + QByteArray::number(pid) + "/ns/" + kind).constData(), O_RDONLY | O_CLOEXEC);
}

// A child makes the namespaces and lives until they are opened here: an open descriptor keeps a
// namespace after its last process has ended.
Namespaces makeApart()
{
    Namespaces ns;
    const bool ownUser = ::geteuid() != 0;
    const QByteArray uidMap = QByteArray::number(::geteuid()) + ' ' + QByteArray::number(::geteuid()) + " 1";
    const QByteArray gidMap = QByteArray::number(::getegid()) + ' ' + QByteArray::number(::getegid()) + " 1";
    int ready[2] = {-1, -1};
    int hold[2] = {-1, -1};
    const pid_t pid = ::pipe2(ready, O_CLOEXEC) == 0 && ::pipe2(hold, O_CLOEXEC) == 0 ? ::fork() : -1;
    const int startError = pid < 0 ? errno : 0;
    if (pid == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        const Outcome made = makeNamespaces(ownUser, uidMap, gidMap);
        (void)!::write(ready[1], &made, sizeof made);
        char end = 0;
        while (::read(hold[0], &end, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    for (const int fd : {ready[1], hold[0]})
        if (fd >= 0)
            ::close(fd);
    Outcome made{kMaker, startError};
    if (pid > 0 && ::read(ready[0], &made, sizeof made) != ssize_t(sizeof made))
        made = {kMaker, 0};
    if (made.step == kDone) {
        ns.user = ownUser ? openNamespace(pid, "user") : -1;
        ns.mount = openNamespace(pid, "mnt");
        ns.net = openNamespace(pid, "net");
        if ((ownUser && ns.user < 0) || ns.mount < 0 || ns.net < 0)
            made = {kMaker, errno};
    }
    for (const int fd : {ready[0], hold[1]})
        if (fd >= 0)
            ::close(fd);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    if (made.step != kDone)
        ns.failure = QStringLiteral("%1 failed: %2")
                         .arg(QString::fromLatin1(stepName(made.step)), QString::fromLocal8Bit(std::strerror(made.error)));
    return ns;
}

const Namespaces& apart()
{
    static const Namespaces ns = makeApart();
    return ns;
}

} // namespace

const QString& apartFailure()
{
    return apart().failure;
}

void runApart(QProcess& process)
{
    const Namespaces& ns = apart();
    if (!ns.failure.isEmpty()) {
        static const bool said = std::fprintf(stderr,
                                              "Programs run on the machine itself (%s): a jexgui open elsewhere "
                                              "keeps them from starting\n",
                                              qPrintable(ns.failure)) > 0;
        (void)said;
        return;
    }
    process.setChildProcessModifier([&ns] {
        // Joining a mount namespace moves to its root: back to the same folder there.
        char here[PATH_MAX];
        const bool hasHere = ::getcwd(here, sizeof here) != nullptr;
        if ((ns.user >= 0 && ::setns(ns.user, CLONE_NEWUSER) != 0) || ::setns(ns.mount, CLONE_NEWNS) != 0 ||
            ::setns(ns.net, CLONE_NEWNET) != 0 || (hasHere && ::chdir(here) != 0)) {
            static constexpr char kMessage[] = "the test could not run the program apart from the machine\n";
            (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
            ::_exit(127);
        }
    });
}

} // namespace hbx::gui

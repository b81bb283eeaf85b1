/*
 * Runs other programs in two ways: runProcess waits and collects output, while startDetached lets
 * the program go on alone and reports only whether it started. Both build their argument and
 * environment arrays before the child exists and use close-on-exec pipes, whose end of file
 * carries the news. findOnPath settles which file startDetached runs, and programFolder tells
 * where the running program lies.
 */
#include "hbx/platform/process.h"

#include "fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hbx::platform {

namespace {

constexpr size_t kPiece = 2048;
constexpr size_t kKeep = 64 * 1024;

// The pointers lead into the given strings, so the vector must stay alive and unchanged until the
// exec or spawn. The null at the end is what exec needs to find the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

// A started program that was ended by a signal gets exit status -1. Standard output and error
// share one pipe, so they arrive mixed in the order written.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    ProcessResult r;
    if (argv.empty() || argv[0].empty())
        return r;
    std::vector<std::string> args = argv;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(env);

    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0)
        return r;
    Fd readEnd(p[0]), writeEnd(p[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 gives descriptors 1 and 2 without the close-on-exec flag, while the pipe's original
    // ends close themselves at exec.
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the read loop, or the loop would never see end of
    // file.
    writeEnd.reset();
    if (rc != 0)
        return r;
    r.started = true;

    char buf[kPiece];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        r.output.append(buf, size_t(n));
        // Only the last 64 KiB are kept. With 65000 bytes held and 2048 more read, the 67048
        // exceed 65536 and the oldest 1512 are erased.
        if (r.output.size() > kKeep)
            r.output.erase(0, r.output.size() - kKeep);
    }
    // Waiting comes after the output is drained: a child blocked on a full pipe would never exit.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return r;
    r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace hbx::platform

namespace hbx::platform {

namespace {

// A descriptor moved out of the range 0..9, so that putting the child's descriptors 0 and 3 in
// place never overwrites another one it still needs.
Fd highCopy(int fd)
{
    // The kernel picks the lowest free number from 10 up. A negative descriptor means "none" and
    // passes through as -1.
    return Fd(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 10));
}

// Everything here runs between fork and exec: async-signal-safe calls only.
[[noreturn]] void execChild(char* const* argv, char* const* envp, int input, int fd3, int errorPipe)
{
    // A blocked signal mask and an ignored SIGPIPE both survive exec, so they are reset or the new
    // program would inherit them.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    const int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // dup2 onto itself would keep the close-on-exec flag.
    if (in < 0 || (in == 0 ? ::fcntl(0, F_SETFD, 0) : ::dup2(in, 0)) < 0 || (fd3 >= 0 && ::dup2(fd3, 3) < 0) || (fd3 < 0 && ::close(3) != 0 && errno != EBADF)) {
        const int e = errno;
        (void)!::write(errorPipe, &e, sizeof e);
        ::_exit(127);
    }
    ::execve(argv[0], argv, envp);
    const int e = errno;
    (void)!::write(errorPipe, &e, sizeof e);
    ::_exit(127);
}

} // namespace

std::string findOnPath(const std::string& name)
{
    if (name.empty())
        return {};
    // Folders often have their execute bit set too, so the regular file test is needed besides
    // X_OK.
    auto runnable = [](const std::string& p) {
        struct stat st{};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string::npos)
        return runnable(name) ? name : std::string();
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    // The last entry sets pos to size + 1, which ends the loop. With "/bin:" the second round
    // starts at pos 5, equal to the size, and sees the empty last entry.
    while (pos <= path.size()) {
        size_t end = path.find(':', pos);
        if (end == std::string::npos)
            end = path.size();
        const std::string dir = path.substr(pos, end - pos);
        pos = end + 1;
        // An empty or relative entry would make the current folder decide what runs.
        if (dir.empty() || dir[0] != '/')
            continue;
        const std::string candidate = dir + "/" + name;
        if (runnable(candidate))
            return candidate;
    }
    return {};
}

std::string programFolder()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    // readlink adds no terminating zero, so the length has to come from n.
    std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    // "/opt/x/tool" gives "/opt/x", and "/tool" gives "/" instead of an empty text.
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// Forks twice: the middle process exits at once and is reaped here, so the program is no longer
// this process's child and leaves no zombie for it. On an exec failure errno holds the child's
// error.
bool startDetached(const std::vector<std::string>& argv, const DetachedIo& io)
{
    if (argv.empty())
        return false;
    std::vector<std::string> args = argv;
    args[0] = findOnPath(argv[0]);
    if (args[0].empty())
        return false;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(env);

    // The program's exec failure comes back through this pipe; end of file means it started.
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0)
        return false;
    Fd errRead(p[0]);
    // The error pipe must also be above 9, or placing descriptors 0 and 3 in the child could
    // overwrite it.
    Fd errWrite = highCopy(p[1]);
    ::close(p[1]);
    const Fd input = highCopy(io.input);
    const Fd fd3 = highCopy(io.fd3);
    if (!errWrite.valid() || (io.input >= 0 && !input.valid()) || (io.fd3 >= 0 && !fd3.valid()))
        return false;

    // The lists above are built before this point because allocating memory in the child could
    // hang on a lock that another thread held at the fork.
    const pid_t middle = ::fork();
    if (middle < 0)
        return false;
    if (middle == 0) {
        const pid_t child = ::fork();
        if (child == 0)
            execChild(argp.data(), envp.data(), input.get(), fd3.get(), errWrite.get());
        ::_exit(child < 0 ? 1 : 0);
    }
    // With this copy open, the read below would wait forever after a successful start.
    errWrite.reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // A status other than 0 means the second fork failed, so no program was there to report an
    // error.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    int childErrno = 0;
    ssize_t n;
    while ((n = ::read(errRead.get(), &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
    }
    // A successful exec closes the last write end and gives 0 bytes; a failed one sends its errno
    // first.
    if (n == 0)
        return true;
    errno = n > 0 ? childErrno : EIO;
    return false;
}

} // namespace hbx::platform

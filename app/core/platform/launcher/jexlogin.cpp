// The login launcher: starts the program beside it as another account. A station install makes
// it set-user-ID root; nothing else runs with root's rights for the login.
//
// It reads the account's name and password from standard input (never from argv or the
// environment), checks them with PAM, gives up root for good (groups, group, user), goes to its
// own folder and executes the program beside it with "-n" only, in a clean environment. It takes
// no path or argument from its caller. Failures go back as one code on descriptor 3, which is
// close-on-exec: end of file there means the program started.
#include "hbx/platform/account.h"
#include "hbx/platform/login_launch.h"
#include "hbx/platform/login_proof.h"
#include "hbx/platform/pam_auth.h"
#include "hbx/platform/process.h"
#include "hbx/platform/temp_folder.h"

#include "fd.h"

#include <security/pam_appl.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace hbx::platform;

namespace {

constexpr int kStatusFd = 3;
constexpr const char* kPath = "/usr/local/bin:/usr/bin:/bin";
constexpr size_t kMaxXauthority = 64 * 1024;

int failed(const char* what, int err = errno)
{
    std::fprintf(stderr, "jexlogin: %s: %s\n", what, std::strerror(err));
    return kLaunchSystemError;
}

// A display name as X clients take it (":0", "host:10.0", "unix:0"); nothing that could carry
// more than that.
bool plausibleDisplay(const std::string& d)
{
    if (d.empty() || d.size() > 255)
        return false;
    for (const char c : d)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr(".:_-/", c) != nullptr))
            return false;
    return true;
}

// Reads the caller's X authority with the caller's own rights, so that root's rights never reach
// a file the caller names.
std::optional<std::string> readAsCaller(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    const uid_t euid = ::geteuid();
    const gid_t egid = ::getegid();
    if (::setegid(::getgid()) != 0 || ::seteuid(::getuid()) != 0) {
        ::seteuid(euid);
        ::setegid(egid);
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st{};
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        bytes = readAll(fd.get(), kMaxXauthority);
    fd.reset();
    if (::seteuid(euid) != 0 || ::setegid(egid) != 0) {
        std::fprintf(stderr, "jexlogin: cannot take back the launcher's rights\n");
        std::_Exit(kLaunchSystemError);
    }
    return bytes;
}

// Leaves root for good: the account's groups, group and user in all three ids; root must then be
// out of reach.
bool becomeAccount(const AccountInfo& a)
{
    if (::initgroups(a.name.c_str(), a.gid) != 0 || ::setresgid(a.gid, a.gid, a.gid) != 0 ||
        ::setresuid(a.uid, a.uid, a.uid) != 0)
        return false;
    if (a.uid != 0 && (::setresuid(0, 0, 0) == 0 || ::setegid(0) == 0)) {
        errno = EPERM;
        return false;
    }
    return ::getuid() == a.uid && ::geteuid() == a.uid && ::getgid() == a.gid && ::getegid() == a.gid;
}

// A copy of the X authority that belongs to the new account: made after the switch, in its
// private temporary folder. The path, or empty.
std::string copyXauthority(const std::string& bytes)
{
    const std::string folder = makeUserTempFolder("/tmp");
    Fd fd(openInFolder(folder, "Xauthority", O_WRONLY | O_CREAT | O_TRUNC, 0600));
    if (!fd.valid() || ::fchmod(fd.get(), 0600) != 0 || !writeAll(fd.get(), bytes, 0))
        return {};
    return folder + "Xauthority";
}

// The login record of a program that was not started goes with the launcher.
struct ProofGuard {
    const LoginProofPlace& place;
    uid_t uid;
    ~ProofGuard() { dropLoginProof(place, uid); }
};

struct Caller {
    std::string display;
    std::string xauthority;
};

int launch(Secret& password, const Caller& caller)
{
    if (::geteuid() != 0) {
        std::fprintf(stderr, "jexlogin: not installed set-user-ID root\n");
        return kLauncherNotPrivileged;
    }
    std::string user;
    if (!readCredentials(0, user, password))
        return kLaunchBadRequest;
    // Root and the system's service accounts never run the program, whatever password comes with
    // them; they are refused before PAM is asked, so that this helper tells nothing about those
    // passwords, and again after it, for the account PAM settled on.
    const uid_t firstUser = firstUserId();
    const std::optional<AccountInfo> named = accountByName(user);
    if (named && named->uid < firstUser)
        return PAM_AUTH_ERR;
    const std::optional<AccountInfo> self = accountById(::getuid());
    const PamCheck check = checkPassword(user, password);
    password.wipe();
    if (check.code != PAM_SUCCESS)
        return check.code;
    const std::optional<AccountInfo> account = accountByName(check.account);
    if (!account)
        return PAM_USER_UNKNOWN;
    if (account->uid < firstUser)
        return PAM_AUTH_ERR;

    // Read while /proc/self still answers: after the switch it belongs to root.
    const std::string folder = programFolder();
    if (folder.empty())
        return failed("program folder");
    const std::string program = folder + "/" + kProgramName;
    const std::string xauthPath =
        !caller.xauthority.empty() ? caller.xauthority : (self ? self->home + "/.Xauthority" : std::string());
    const std::optional<std::string> xauth = readAsCaller(xauthPath);

    // The program honours "-n" only with this record, which only root can leave.
    const LoginProofPlace proofs = LoginProofPlace::standard();
    if (!recordLoginProof(proofs, account->uid, account->gid))
        return failed("login record");
    const ProofGuard proof{proofs, account->uid};
    if (!becomeAccount(*account))
        return failed("switching to the account");
    if (::chdir(folder.c_str()) != 0)
        return failed("program folder");

    std::vector<std::string> env = {"HOME=" + account->home, "USER=" + account->name, "LOGNAME=" + account->name,
                                    "SHELL=" + account->shell, std::string("PATH=") + kPath};
    if (plausibleDisplay(caller.display))
        env.push_back("DISPLAY=" + caller.display);
    if (xauth) {
        const std::string copy = copyXauthority(*xauth);
        if (!copy.empty())
            env.push_back("XAUTHORITY=" + copy);
    }
    // The account's runtime folder, when its login session made one.
    const std::string runtime = "/run/user/" + std::to_string(account->uid);
    struct stat st{};
    if (::lstat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == account->uid)
        env.push_back("XDG_RUNTIME_DIR=" + runtime);

    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program, arg1 = "-n";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};

    Fd devnull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!devnull.valid() || ::dup2(devnull.get(), 0) < 0)
        return failed("standard input");
    // Told before the exec: a launcher that ends without a word has failed, not started anything.
    writeLaunchCode(kStatusFd, kLaunchStarted);
    ::execve(program.c_str(), argv, envp.data());
    const int err = errno;
    if (err == ENOENT)
        return kProgramMissing;
    return failed(program.c_str(), err);
}

} // namespace

int main()
{
    // Only the answer pipe stays open beside the standard descriptors, and it closes on exec.
    const bool answer = ::fcntl(kStatusFd, F_SETFD, FD_CLOEXEC) == 0;
    ::close_range(kStatusFd + 1, ~0U, 0);

    Caller caller;
    if (const char* d = std::getenv("DISPLAY"))
        caller.display = d;
    if (const char* x = std::getenv("XAUTHORITY"))
        caller.xauthority = x;
    // Started set-user-ID by someone else: nothing of the caller's environment may reach PAM.
    // (Started by root itself, the environment is root's own and stays for PAM's modules.)
    if (::getauxval(AT_SECURE) != 0) {
        ::clearenv();
        ::setenv("PATH", kPath, 1);
    }

    Secret password;
    const int code = launch(password, caller);
    password.wipe();
    if (answer)
        writeLaunchCode(kStatusFd, code);
    return 1;
}

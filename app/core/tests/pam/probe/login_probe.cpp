// Stands in for the program that the login launcher starts: prints, one item a line, who it runs
// as, where, with which arguments and environment, the X authority it was handed, and whether the
// launcher's login record for it was there (it is used up as the program uses it).
#include "hbx/platform/login_proof.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

int main(int argc, char** argv)
{
    std::printf("uid=%u euid=%u gid=%u egid=%u\n", unsigned(getuid()), unsigned(geteuid()), unsigned(getgid()),
                unsigned(getegid()));
    std::vector<gid_t> groups(size_t(std::max(getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(getgroups(int(groups.size()), groups.data()), 0)));
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    std::printf("groups=");
    for (gid_t g : groups)
        std::printf("%u,", unsigned(g));
    std::printf("\n");
    char cwd[PATH_MAX] = {};
    std::printf("cwd=%s\n", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
    for (int i = 1; i < argc; ++i)
        std::printf("arg=%s\n", argv[i]);
    for (char** e = environ; *e != nullptr; ++e)
        std::printf("env=%s\n", *e);
    if (const char* x = std::getenv("XAUTHORITY")) {
        struct stat st{};
        char buf[256] = {};
        const int fd = open(x, O_RDONLY);
        const ssize_t n = fd >= 0 ? read(fd, buf, sizeof buf - 1) : -1;
        if (fd >= 0 && fstat(fd, &st) == 0)
            std::printf("xauth-owner=%u xauth-mode=%o xauth=%s\n", unsigned(st.st_uid), unsigned(st.st_mode & 07777),
                        n > 0 ? buf : "");
    }
    std::printf("login-record=%d\n", hbx::platform::takeLoginProof(hbx::platform::LoginProofPlace::standard()) ? 1 : 0);
    // Standard input is closed to the caller's pipe: the credentials are not readable here.
    char c;
    std::printf("stdin-read=%zd\n", read(0, &c, 1));
    return 0;
}

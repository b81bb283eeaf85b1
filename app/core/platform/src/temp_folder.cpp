/*
 * Picks one folder per effective user for temporary files and opens files in it by bare name. The
 * choice is made once per process: the fixed per-user folder if it is private and the user's own,
 * else a fresh one from mkdtemp. An empty string means no folder could be had, and openInFolder
 * answers it with EINVAL.
 */
#include "hbx/platform/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace hbx::platform {

std::string makeUserTempFolder(const std::string& base)
{
    if (base.empty())
        return {};
    const std::string prefix = base + (base.back() == '/' ? "" : "/") + "jex-" + std::to_string(::geteuid());
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st{};
    // lstat looks at the entry itself, so a symbolic link fails S_ISDIR even when it leads to a
    // folder. Mode 0700 passes the 077 test, 0750 does not.
    if (::lstat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0)
        return prefix + "/";
    // Someone else's folder, a link, or one with open rights: a private folder for this run.
    std::string templ = prefix + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        return {};
    return std::string(buf.data()) + "/";
}

const std::string& userTempFolder()
{
    static const std::string folder = [] {
        const char* t = std::getenv("TMPDIR");
        return makeUserTempFolder(t != nullptr && t[0] == '/' ? t : "/tmp");
    }();
    return folder;
}

int openInFolder(const std::string& folder, const std::string& name, int flags, mode_t mode)
{
    if (folder.empty() || name.empty() || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    return ::open((folder + name).c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

} // namespace hbx::platform

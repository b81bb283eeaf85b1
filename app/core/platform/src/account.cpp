#include "hbx/platform/account.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace hbx::platform {

std::string currentUserName()
{
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? size_t(hint) : 16384);
    struct passwd pw{};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr)
        return {};
    return found->pw_name != nullptr ? found->pw_name : "";
}

std::string computerName()
{
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return buf;
}

} // namespace hbx::platform

#include "hbx/platform/account.h"

#include "hbx/platform/files.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <sstream>
#include <vector>

namespace hbx::platform {

namespace {

std::optional<AccountInfo> lookUp(const std::string* name, uid_t uid)
{
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? size_t(hint) : 16384);
    struct passwd pw{};
    struct passwd* found = nullptr;
    const int rc = name != nullptr ? ::getpwnam_r(name->c_str(), &pw, buf.data(), buf.size(), &found)
                                   : ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
    if (rc != 0 || found == nullptr || pw.pw_name == nullptr)
        return std::nullopt;
    return AccountInfo{pw.pw_name, pw.pw_dir != nullptr ? pw.pw_dir : "/", pw.pw_shell != nullptr ? pw.pw_shell : "",
                       pw.pw_uid, pw.pw_gid};
}

} // namespace

std::string currentUserName()
{
    const std::optional<AccountInfo> a = accountById(::getuid());
    return a ? a->name : std::string();
}

std::string computerName()
{
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return buf;
}

std::optional<AccountInfo> accountByName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return std::nullopt;
    return lookUp(&name, 0);
}

std::optional<AccountInfo> accountById(uid_t uid)
{
    return lookUp(nullptr, uid);
}

std::string groupName(gid_t gid)
{
    long hint = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? size_t(hint) : 16384);
    // A group with many members needs more room than the hint; bounded, as the database is.
    for (int tries = 0; tries < 6; ++tries) {
        struct group gr{};
        struct group* found = nullptr;
        const int rc = ::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found);
        if (rc == ERANGE) {
            buf.resize(buf.size() * 4);
            continue;
        }
        return rc == 0 && found != nullptr && gr.gr_name != nullptr ? std::string(gr.gr_name) : std::string();
    }
    return {};
}

bool holdsGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

uid_t firstUserId(const std::string& loginDefs)
{
    constexpr uid_t kDefault = 1000;
    const std::optional<std::string> text = readFile(loginDefs, 1 << 20);
    if (!text)
        return kDefault;
    std::istringstream lines(*text);
    std::string line;
    uid_t first = kDefault;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key, value, rest;
        if (!(words >> key >> value) || key != "UID_MIN" || (words >> rest && rest[0] != '#'))
            continue;
        // The last setting counts, as for the tools that read the file; a value that is not a plain
        // number is ignored.
        if (value.find_first_not_of("0123456789") == std::string::npos && value.size() <= 9)
            first = uid_t(std::stoul(value));
    }
    return first;
}

} // namespace hbx::platform

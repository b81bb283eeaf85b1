#include "hbx/platform/access.h"

#include "fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace hbx::platform {

namespace {

struct AclFree {
    void operator()(void* p) const { acl_free(p); }
};
using AclPtr = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

bool addEntry(acl_t* acl, acl_tag_t tag, mode_t bits)
{
    acl_entry_t e = nullptr;
    acl_permset_t ps = nullptr;
    if (acl_create_entry(acl, &e) != 0 || acl_set_tag_type(e, tag) != 0 || acl_get_permset(e, &ps) != 0 ||
        acl_clear_perms(ps) != 0)
        return false;
    if ((bits & 4) && acl_add_perm(ps, ACL_READ) != 0)
        return false;
    if ((bits & 2) && acl_add_perm(ps, ACL_WRITE) != 0)
        return false;
    if ((bits & 1) && acl_add_perm(ps, ACL_EXECUTE) != 0)
        return false;
    return acl_set_permset(e, ps) == 0;
}

// A minimal list (owner, group, others): setting it drops every named entry and the mask.
AclPtr minimalAcl(mode_t owner, mode_t group, mode_t other)
{
    acl_t acl = acl_init(3);
    if (acl == nullptr)
        return nullptr;
    // acl_create_entry may move the list, so it is owned only once complete.
    if (!addEntry(&acl, ACL_USER_OBJ, owner) || !addEntry(&acl, ACL_GROUP_OBJ, group) ||
        !addEntry(&acl, ACL_OTHER, other)) {
        acl_free(acl);
        return nullptr;
    }
    return AclPtr(acl);
}

bool unsupported(int e)
{
    return e == ENOTSUP || e == EOPNOTSUPP;
}

} // namespace

bool setAccessList(const std::string& path, GroupRight group)
{
    // O_PATH reaches a file its owner may not read; O_NOFOLLOW leaves a symbolic link as itself.
    Fd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return false;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    const bool dir = S_ISDIR(st.st_mode);
    const mode_t x = dir ? 1 : 0;
    const mode_t owner = 6 | x;
    const mode_t read = 4 | x;
    const mode_t groupBits = group == GroupRight::Read ? read : (6 | x);
    const mode_t otherBits = read;

    mode_t mode = (owner << 6) | (groupBits << 3) | otherBits;
    if (dir) {
        mode |= st.st_mode & S_ISGID; // files made in a shared folder keep its group
        if (group == GroupRight::Modify)
            mode |= S_ISVTX;
    }

    AclPtr acl = minimalAcl(owner, groupBits, otherBits);
    if (!acl)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (acl_set_file(self.c_str(), ACL_TYPE_ACCESS, acl.get()) != 0 && !unsupported(errno))
        return false;
    // The list does not carry the set-group-id and sticky bits.
    if (::chmod(self.c_str(), mode) != 0)
        return false;
    if (dir && acl_set_file(self.c_str(), ACL_TYPE_DEFAULT, acl.get()) != 0 && !unsupported(errno))
        return false;
    return true;
}

} // namespace hbx::platform

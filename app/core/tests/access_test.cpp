// Access lists of shared files and folders: the modes and lists each operation gives, that no
// operation leaves anything world-writable, and that only the owner may change a list.
#include "hbx/app/conf_files.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <sys/acl.h>

using namespace hbx::app;
using test::modeOf;

namespace {

std::string aclText(const QString& path, acl_type_t type)
{
    acl_t acl = acl_get_file(path.toLocal8Bit().constData(), type);
    if (acl == nullptr)
        return "<none>";
    char* t = acl_to_text(acl, nullptr);
    std::string s = t != nullptr ? t : "<none>";
    acl_free(t);
    acl_free(acl);
    return s;
}

// Gives the object a wide-open mode and a named entry, which the new list must drop.
bool widen(const QString& path, mode_t mode)
{
    acl_t acl = acl_from_text("u::rwx,u:nobody:rwx,g::rwx,m::rwx,o::rwx");
    const bool ok = acl != nullptr && acl_set_file(path.toLocal8Bit().constData(), ACL_TYPE_ACCESS, acl) == 0;
    acl_free(acl);
    return ok && ::chmod(path.toLocal8Bit().constData(), mode) == 0;
}

} // namespace

TEST(AccessLists, EachOperationGivesItsModeAndList)
{
    test::ScratchDir dir;
    struct Case {
        const char* name;
        bool folder;
        mode_t start;
        std::function<bool(const QString&)> op;
        mode_t mode;
        const char* access;
    };
    const std::vector<Case> cases = {
        {"new audit log: user full, everyone read and append", false, 0666,
         [](const QString& p) { return ConfFile::SetAcl(p, false, true); }, 0664, "user::rw-\ngroup::rw-\nother::r--\n"},
        {"shared file protected: user full, everyone read", false, 0666,
         [](const QString& p) { return ConfFile::SetAcl(p, false, false); }, 0644, "user::rw-\ngroup::r--\nother::r--\n"},
        {"shared file unprotected: everyone full", false, 0666, [](const QString& p) { return ConfFile::SetAclEveryoneFull(p); },
         0664, "user::rw-\ngroup::rw-\nother::r--\n"},
        {"global folder shared: user full, everyone modify, sticky", true, 02777,
         [](const QString& p) { return ConfFile::SetAcl(p, true, false); }, 03775, "user::rwx\ngroup::rwx\nother::r-x\n"},
        {"global folder unshared: everyone full, not sticky", true, 03777,
         [](const QString& p) { return ConfFile::SetAclEveryoneFull(p); }, 02775, "user::rwx\ngroup::rwx\nother::r-x\n"},
        {"folder read only", true, 0777, [](const QString& p) { return ConfFile::SetAcl(p, false, false); }, 0755,
         "user::rwx\ngroup::r-x\nother::r-x\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = dir.path(QStringLiteral("obj%1").arg(++n));
        ASSERT_TRUE(c.folder ? QDir().mkpath(p) : test::writeFile(p, "x"));
        if (!widen(p, c.start))
            GTEST_SKIP() << "no access lists on this file system";
        ASSERT_TRUE(c.op(p));
        EXPECT_EQ(modeOf(p), c.mode);
        EXPECT_EQ(modeOf(p) & S_IWOTH, 0u);
        EXPECT_EQ(aclText(p, ACL_TYPE_ACCESS), c.access); // named entries and the mask are gone
        if (c.folder) {
            EXPECT_EQ(aclText(p, ACL_TYPE_DEFAULT), c.access);
        }
    }
}

// ConfFile::Protect of a file owned by someone else fails and leaves it as it was, for root too.
TEST(AccessLists, OnlyTheOwnerMayChangeAList)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    test::ScratchDir dir;
    const test::Nobody other = test::unprivileged();
    const QString p = dir.path(QStringLiteral("theirs.ini"));
    ASSERT_TRUE(test::writeFile(p, "[x]\n"));
    ASSERT_EQ(::chmod(p.toLocal8Bit().constData(), 0660), 0);
    ASSERT_EQ(::chown(p.toLocal8Bit().constData(), other.uid, other.gid), 0);
    const std::string before = aclText(p, ACL_TYPE_ACCESS);

    const ConfFile f(p);
    EXPECT_FALSE(f.Protect(false));
    EXPECT_FALSE(f.Unprotect());
    EXPECT_EQ(modeOf(p), 0660u);
    EXPECT_EQ(aclText(p, ACL_TYPE_ACCESS), before);

    // The other way round: the unprivileged owner of nothing here cannot change root's file.
    const QString mine = dir.path(QStringLiteral("roots.ini"));
    ASSERT_TRUE(test::writeFile(mine, "[x]\n"));
    ASSERT_EQ(::chmod(mine.toLocal8Bit().constData(), 0664), 0);
    EXPECT_EQ(test::runUnprivileged([&] { return ConfFile::SetAcl(mine, false, false) ? 1 : 0; }), 0);
    EXPECT_EQ(modeOf(mine), 0664u);
    // A symbolic link is refused rather than followed.
    const QString link = dir.path(QStringLiteral("link"));
    ASSERT_EQ(::symlink(mine.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    EXPECT_FALSE(ConfFile::SetAcl(link, false, false));
    EXPECT_EQ(modeOf(mine), 0664u);
}

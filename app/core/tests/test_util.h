// Helpers of the core's tests: a scratch folder every user can enter, and running a check in a
// child process that gave up root (CI runs as root, and root passes every permission check).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include "hbx/app/conf_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hbx::app::test {

struct Nobody {
    uid_t uid;
    gid_t gid;
};

// The account checks run under: nobody when we are root, else ourselves.
inline Nobody unprivileged()
{
    if (::geteuid() != 0)
        return {::geteuid(), ::getegid()};
    const passwd* pw = ::getpwnam("nobody");
    return pw != nullptr ? Nobody{pw->pw_uid, pw->pw_gid} : Nobody{65534, 65534};
}

// Becomes uid with group gid and the supplementary groups given, in a child; false when it cannot.
inline bool becomeAccount(uid_t uid, gid_t gid, const std::vector<gid_t>& groups)
{
    return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

// Runs check in a child that first takes on its account through become; the child's exit status
// is check's result (0 for success). 200 and up: become failed (201), check threw (204), or the
// child did not exit normally.
inline int runInChild(const std::function<bool()>& become, const std::function<int()>& check)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!become())
            ::_exit(201);
        try {
            ::_exit(check());
        } catch (...) {
            ::_exit(204);
        }
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return 202;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 203;
}

// Runs check in a child as uid (its group the same number) with the supplementary groups given;
// as runInChild.
inline int runAs(uid_t uid, const std::vector<gid_t>& groups, const std::function<int()>& check)
{
    return runInChild([uid, &groups] { return becomeAccount(uid, gid_t(uid), groups); }, check);
}

// Runs check in a child as the unprivileged account; as runInChild.
inline int runUnprivileged(const std::function<int()>& check)
{
    const Nobody n = unprivileged();
    return runInChild([n] { return ::geteuid() != 0 || becomeAccount(n.uid, n.gid, {}); }, check);
}

// A child as uid (no supplementary groups) that runs setup and then keeps what it made (open
// files, locks, connections) until the object goes. result() is setup's result (0 to 255; 204 when
// it threw), or -1 when the child could not be set up.
class HeldAs {
public:
    HeldAs(uid_t uid, const std::function<int()>& setup)
    {
        int ready[2], hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            if (!becomeAccount(uid, gid_t(uid), {}))
                ::_exit(201);
            unsigned char result = 204;
            try {
                result = (unsigned char)setup();
            } catch (...) {
            }
            (void)!::write(ready[1], &result, 1);
            char end = 0;
            while (::read(hold[0], &end, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        unsigned char result = 0;
        if (child_ > 0 && ::read(ready[0], &result, 1) == 1)
            result_ = result;
        ::close(ready[0]);
    }
    ~HeldAs()
    {
        if (hold_ >= 0)
            ::close(hold_);
        if (child_ > 0)
            ::waitpid(child_, nullptr, 0);
    }
    HeldAs(const HeldAs&) = delete;
    HeldAs& operator=(const HeldAs&) = delete;
    int result() const { return result_; }
    pid_t pid() const { return child_; }

private:
    pid_t child_ = -1;
    int hold_ = -1;
    int result_ = -1;
};

// A temporary folder that the unprivileged account may enter and write in.
class ScratchDir {
public:
    ScratchDir() { ::chmod(dir_.path().toLocal8Bit().constData(), 0777); }
    QString path(const QString& rel = {}) const { return rel.isEmpty() ? dir_.path() : dir_.filePath(rel); }

private:
    QTemporaryDir dir_;
};

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline mode_t modeOf(const QString& path)
{
    struct stat st{};
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 07777) : 0177777;
}

// Sets a variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const QString& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.toLocal8Bit().constData(), 1);
    }
    ~EnvVar()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline ProgramInfo jexgui(const QString& folder)
{
    ProgramInfo p;
    p.name = QStringLiteral("jexgui");
    p.folder = folder;
    return p;
}

// A station in a scratch folder: per-user and global folders below it.
struct Station {
    test::ScratchDir dir;
    ConfFolders folders{dir.path(QStringLiteral("home/.config/Brelix/Codascope/")),
                        dir.path(QStringLiteral("common/Brelix/Codascope/"))};
    QString perUser(const QString& name) const { return folders.perUser + name; }
    QString global(const QString& name) const { return folders.global + name; }
    ConfFiles open() const { return ConfFiles(jexgui(dir.path(QStringLiteral("prog"))), folders); }
};


} // namespace hbx::app::test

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

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs check in a child as the unprivileged account; the child's exit status is check's result
// (0 for success). 200 and up: the child could not be set up or did not exit normally.
inline int runUnprivileged(const std::function<int()>& check)
{
    const Nobody n = unprivileged();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(n.gid) != 0 || ::setuid(n.uid) != 0))
            ::_exit(201);
        ::_exit(check());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return 202;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 203;
}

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

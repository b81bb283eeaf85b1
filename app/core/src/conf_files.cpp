/*
 * Decides where the program's INI and log files live, seeds or creates them and probes the access
 * the process has to them. Folders come from the environment, and users.ini in the global folder
 * may redirect the settings and decode files. Both are seeded from an existing copy before a
 * ConfFile is made for them. Whether a path lies under the global folder decides if it gets shared
 * or private modes.
 */
#include "hbx/app/conf_files.h"

#include "hbx/app/ini_file.h"
#include "hbx/platform/access.h"
#include "hbx/platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace hbx::app {

QString ProgramFolderOrOwn(const QString& folder)
{
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

namespace {

QString withSlash(QString s)
{
    if (!s.endsWith(u'/'))
        s += u'/';
    return s;
}

// A relative value counts as unset; it would otherwise depend on the folder the program was
// started in.
QString absoluteEnv(const char* name)
{
    const QString v = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(v) ? v : QString();
}

std::string local(const QString& s)
{
    return s.toStdString();
}

} // namespace

ConfFolders ConfFolders::forProgram(const ProgramInfo& program)
{
    const QString tail = program.vendor + u'/' + program.application + u'/';
    ConfFolders f;
    QString base = absoluteEnv("XDG_CONFIG_HOME");
    if (base.isEmpty()) {
        const QString home = absoluteEnv("HOME");
        if (!home.isEmpty())
            base = withSlash(home) + QStringLiteral(".config");
    }
    // HOME=/home/u alone gives /home/u/.config/ followed by vendor and application. With neither
    // variable usable, the program's own folder serves, without that tail.
    f.perUser = base.isEmpty() ? withSlash(program.folder) : withSlash(base) + tail;
    QString common = absoluteEnv("HBX_COMMON_APPDATA");
    if (common.isEmpty())
        common = QStringLiteral("/var/lib");
    f.global = withSlash(common) + tail;
    return f;
}

mode_t folderMode(Sharing s)
{
    // The leading 3 is setgid plus sticky: new files take the folder's group, and a member of the
    // group cannot delete or rename another user's file there.
    return s == Sharing::Shared ? 03775 : 0700;
}

mode_t fileMode(Sharing s)
{
    return s == Sharing::Shared ? 0664 : 0600;
}

bool TryOpenFile(const QString& fileName, int mode)
{
    return platform::tryOpenFile(local(fileName), mode);
}

bool TryCreateFile(const QString& fileName)
{
    return platform::tryCreateFile(local(fileName), fileMode(Sharing::Private));
}

// True only if something was copied; a missing source or a target that is the source itself gives
// false.
bool CopyFileIfTargetEmpty(const QString& source, const QString& target, Sharing targetSharing)
{
    if (source == target || !platform::fileExists(local(source)))
        return false;
    // A fresh station has no per-user folder yet; the target needs it to be seeded.
    platform::makeFolders(local(QFileInfo(target).path()), folderMode(targetSharing));
    return platform::copyIfTargetEmpty(local(source), local(target), fileMode(targetSharing)) ==
           platform::SeedResult::Copied;
}

ConfFile::ConfFile(const QString& fileName, Sharing sharing) : FileName(fileName), sharing_(sharing)
{
    CheckAccess();
}

// Not a mere query: a missing file is created empty, with its folders, so constructing a ConfFile
// with a path can leave a new file behind. If that fails, both flags stay false.
void ConfFile::CheckAccess()
{
    Readable = false;
    Writable = false;
    const std::string path = local(FileName);
    if (path.empty())
        return;
    if (!platform::fileExists(path)) {
        if (!platform::makeFolders(local(QFileInfo(FileName).path()), folderMode(sharing_)) ||
            !platform::tryCreateFile(path, fileMode(sharing_)))
            return;
    }
    Readable = platform::fileExists(path) && platform::tryOpenFile(path, 0);
    // The mode bits are asked as well because root can open a file for writing that has no write
    // bit set.
    Writable = platform::hasWriteBit(path) && platform::tryOpenFile(path, 1);
}

bool ConfFile::SetAcl(const QString& fileName, bool allowModify, bool allowAppend)
{
    using platform::GroupRight;
    // allowModify wins over allowAppend; with neither, the group may only read.
    const GroupRight g = allowModify ? GroupRight::Modify : allowAppend ? GroupRight::ReadAppend : GroupRight::Read;
    return platform::setAccessList(local(fileName), g);
}

bool ConfFile::SetAclEveryoneFull(const QString& fileName)
{
    return platform::setAccessList(local(fileName), platform::GroupRight::Full);
}

bool ConfFile::Protect(bool allowAppend) const
{
    return SetAcl(FileName, false, allowAppend);
}

bool ConfFile::Unprotect() const
{
    return SetAclEveryoneFull(FileName);
}

ConfFiles::ConfFiles(const ProgramInfo& program) : ConfFiles(program, ConfFolders::forProgram(program)) {}

ConfFiles::ConfFiles(const ProgramInfo& program, const ConfFolders& folders) : folders_(folders)
{
    // File names are appended by plain concatenation, and sharingOf compares prefixes: without the
    // slash, /var/lib/ab would count as lying inside /var/lib/a.
    folders_.perUser = withSlash(folders_.perUser);
    folders_.global = withSlash(folders_.global);
    const QString settingsName = program.name + QStringLiteral(".ini");
    const QString decodeName = QStringLiteral("decode.ini");
    QString settingsPath = folders_.perUser + settingsName;
    QString decodePath = folders_.perUser + decodeName;

    Users = ConfFile(folders_.global + QStringLiteral("users.ini"), Sharing::Shared);
    if (Users.Readable) {
        const IniFile users(Users.FileName);
        // An empty value is a removed redirection, not a file without a name.
        const QString s = users.readString(QStringLiteral("global"), QStringLiteral("settings"));
        const QString d = users.readString(QStringLiteral("global"), QStringLiteral("decode"));
        if (!s.isEmpty())
            settingsPath = s;
        if (!d.isEmpty())
            decodePath = d;
    }
    SeedConfFile(settingsPath, settingsName);
    SeedConfFile(decodePath, decodeName);
    Settings = ConfFile(settingsPath, sharingOf(settingsPath));
    Decode = ConfFile(decodePath, sharingOf(decodePath));
    Reader = ConfFile(folders_.global + QStringLiteral("reader.ini"), Sharing::Shared);
    ReaderLog = ConfFile(folders_.global + QStringLiteral("reader.log"), Sharing::Shared);
    Update = ConfFile(folders_.global + QStringLiteral("update.ini"), Sharing::Shared);
    // Last, because it reads the audit switch and the log's path from Settings.
    InitAuditLog();
}

ConfFiles::~ConfFiles() = default;

Sharing ConfFiles::sharingOf(const QString& path) const
{
    return path.startsWith(folders_.global) ? Sharing::Shared : Sharing::Private;
}

// The global copy is tried before the per-user one. At the default place the target is the
// per-user file itself, so only the global copy can fill it; a redirected target can be filled
// from either.
bool ConfFiles::SeedConfFile(const QString& target, const QString& name)
{
    const Sharing s = sharingOf(target);
    return CopyFileIfTargetEmpty(folders_.global + name, target, s) ||
           CopyFileIfTargetEmpty(folders_.perUser + name, target, s);
}

} // namespace hbx::app

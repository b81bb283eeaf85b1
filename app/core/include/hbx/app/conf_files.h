// Where the program keeps its files, and how each is probed before use.
//
// Per-user folder: $XDG_CONFIG_HOME/<vendor>/<application>/ (default ~/.config/...), made 0700.
// Global folder: /var/lib/<vendor>/<application>/, or $HBX_COMMON_APPDATA/<vendor>/<application>/
// when that variable holds an absolute path; folders made in it get 3775 (group-shared, sticky).
// Where no base folder is known, the program's own folder is used without vendor and application.
#pragma once

#include <QString>

#include <sys/types.h>

namespace hbx::app {

struct ProgramInfo {
    QString name = QStringLiteral("jexgui"); // file name of the program without folder and extension
    QString folder;                          // the program's folder
    QString vendor = QStringLiteral("Brelix");
    QString application = QStringLiteral("Codascope");
};

// Both end with "/".
struct ConfFolders {
    QString perUser;
    QString global;
    static ConfFolders forProgram(const ProgramInfo& program);
};

// Who may use files made in a folder: the running user only, or every user of the station.
enum class Sharing { Private, Shared };
// Modes of folders and files made by the configuration code for each kind.
mode_t folderMode(Sharing s);
mode_t fileMode(Sharing s);

// One configuration file. The flags are measured once, when the object is made.
class ConfFile {
public:
    ConfFile() = default;
    explicit ConfFile(const QString& fileName, Sharing sharing = Sharing::Private);

    QString FileName;
    bool Readable = false;
    // Some write bit is set in the file's mode (so a read-only file is read-only for root too)
    // and it could be opened for writing.
    bool Writable = false;

    // Makes a missing file (and its folders) first, then measures the flags.
    void CheckAccess();

    // Owner full; everyone read and append (AllowAppend) or read.
    bool Protect(bool allowAppend) const;
    // Everyone full.
    bool Unprotect() const;
    static bool SetAcl(const QString& fileName, bool allowModify, bool allowAppend);
    static bool SetAclEveryoneFull(const QString& fileName);

private:
    Sharing sharing_ = Sharing::Private;
};

// Probes without creating; TryOpenFile mode 0 reads, 1 writes (never truncates).
bool TryOpenFile(const QString& fileName, int mode);
bool TryCreateFile(const QString& fileName);
// Copies Source into an empty (or missing) Target; never replaces content. False when Source
// equals Target as a string or does not exist.
bool CopyFileIfTargetEmpty(const QString& source, const QString& target, Sharing targetSharing = Sharing::Private);

// The set of configuration files; one is made at start-up and lives until the program ends.
class ConfFiles {
public:
    explicit ConfFiles(const ProgramInfo& program);
    ConfFiles(const ProgramInfo& program, const ConfFolders& folders);
    ConfFiles(const ConfFiles&) = delete;
    ConfFiles& operator=(const ConfFiles&) = delete;
    ~ConfFiles();

    ConfFile Settings;
    ConfFile Reader;
    ConfFile ReaderLog;
    ConfFile Decode;
    ConfFile Users;
    ConfFile Update;

    const ConfFolders& folders() const { return folders_; }
    // Whether a path lies in the global folder, where files are shared by the station's users.
    Sharing sharingOf(const QString& path) const;

private:
    bool SeedConfFile(const QString& target, const QString& name);

    ConfFolders folders_;
};

} // namespace hbx::app

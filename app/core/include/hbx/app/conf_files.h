// Where the program keeps its files, and how each is probed before use.
//
// Per-user folder: $XDG_CONFIG_HOME/<vendor>/<application>/ (default ~/.config/...), made 0700.
// Global folder: /var/lib/<vendor>/<application>/, or $HBX_COMMON_APPDATA/<vendor>/<application>/
// when that variable holds an absolute path; folders made in it get 3775 (group-shared, sticky).
// Where no base folder is known, the program's own folder is used without vendor and application.
#pragma once

#include "hbx/platform/files.h"

#include <QDateTime>
#include <QString>

#include <mutex>
#include <sys/types.h>

namespace hbx::app {

struct ProgramInfo {
    QString name = QStringLiteral("jexgui"); // file name of the program without folder and extension
    QString folder;                          // the program's folder
    QString vendor = QStringLiteral("Brelix");
    QString application = QStringLiteral("Codascope");
};

// folder, or the running program's own folder when it is empty (tests and the build's stage pass
// theirs).
QString ProgramFolderOrOwn(const QString& folder);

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

// The section of an audit record; any other value is written as General.
enum AuditSection { asAuthentication = 0, asSettings = 1, asCalibration = 2, asGeneral = 3, asScan = 4 };

// The set of configuration files and the audit log; one is made at start-up and lives until the
// program ends.
//
// The audit log is one JSON object per line, appended. Audit may be called from the main thread
// and from worker threads: a lock guards the log's state (never held while the operator is asked),
// and a worker's prompt is shown on the main thread.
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

    // Audit log set-up from the settings file; the last step of construction.
    void InitAuditLog();
    // Makes fileName the log and opens it (a new log is made and protected for append-only use by
    // others); false, the old log kept, when it cannot be opened.
    bool OpenAuditLog(const QString& fileName);
    void DisableAuditLog();
    void CloseAuditStream();
    // Writes one record, whole or not at all, to the file now at the log's path (made anew, with a
    // new log's rights, when it was removed or renamed); returns when it is written, when logging
    // is off, or never: when the operator answers Abort to the failure prompt (or no operator can
    // answer it) the record goes to the standard error and the process ends with exit code 4.
    void Audit(AuditSection section, const QString& msg);
    template <typename... Args>
    void AuditFmt(AuditSection section, const QString& fmt, Args&&... args)
    {
        Audit(section, fmt.arg(std::forward<Args>(args)...));
    }
    static QString AuditSectionName(AuditSection section);
    // One record, no prompt; true also when logging is off.
    bool WriteAuditRecord(AuditSection section, const QString& msg);
    bool auditEnabled() const;
    QString auditFileName() const;

    // The log (or the part between fromTime and toTime, local times; an invalid one is no limit)
    // as CSV, or as a PDF table when dest ends in ".pdf". Runs on a worker thread; writes no record.
    // A line that is no record is skipped, with a row that names its line number in the message
    // column. False when the source cannot be read, the file to write is the source itself, or the
    // PDF cannot be made.
    static bool ExportAuditLog(const QString& source, const QString& dest, const QDateTime& fromTime,
                               const QDateTime& toTime, QChar delimiter, QChar quoteChar);

    const ConfFolders& folders() const { return folders_; }
    // Whether a path lies in the global folder, where files are shared by the station's users.
    Sharing sharingOf(const QString& path) const;

private:
    bool SeedConfFile(const QString& target, const QString& name);
    bool openAuditLogLocked(const QString& fileName);
    bool writeAuditRecordLocked(AuditSection section, const QString& msg);
    [[noreturn]] static void abortProgram();
    // Abort/Retry; on Abort the record that could not be written goes to the standard error and
    // the process ends with exit code 4.
    static void AuditFailurePrompt(const QString& msg, const QByteArray& unwritten);

    ConfFolders folders_;

    mutable std::mutex auditLock_;
    bool AuditEnabled = false;
    platform::AppendFileStream AuditStream;
    QString AuditFileName;
    // The log's last line has no line end (a half record that stayed): the next record starts a line.
    bool auditLineOpen_ = false;
};

} // namespace hbx::app

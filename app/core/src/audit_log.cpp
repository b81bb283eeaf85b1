// The audit log: one JSON object per line, appended, and the operator's prompt when a record
// cannot be written.
#include "hbx/app/conf_files.h"

#include "hbx/app/ini_file.h"
#include "hbx/app/ui_hooks.h"
#include "hbx/platform/account.h"
#include "hbx/platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace hbx::app {

namespace {

QString tr(const char* s)
{
    return QCoreApplication::translate("ConfFiles", s);
}

// Something at the path that is no log: a FIFO, a folder, a device.
bool notARegularFile(const QString& fileName)
{
    struct stat st{};
    return ::stat(fileName.toStdString().c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// Why the log could not be opened or written: a full disk or quota as the system says it, and what
// is not a file at all, where permissions are not what needs mending; otherwise the advice to check
// them.
QString failureText(bool opening, const QString& fileName, int error)
{
    if (opening && notARegularFile(fileName))
        return tr("Failed to open \u201C%1\u201D: not a regular file").arg(fileName);
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return (opening ? tr("Failed to open \u201C%1\u201D: %2") : tr("Failed to write to \u201C%1\u201D: %2"))
            .arg(fileName, QString::fromStdString(platform::errorText(error)));
    return (opening ? tr("Failed to open \u201C%1\u201D, check permissions")
                    : tr("Failed to write to \u201C%1\u201D, check permissions"))
        .arg(fileName);
}

// A JSON string value: quote, backslash and control bytes escaped; every other byte, the slash
// and multi-byte UTF-8 included, as it is.
void appendJsonString(QByteArray& out, const QByteArray& s)
{
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 8: out += "\\b"; break;
        case 9: out += "\\t"; break;
        case 10: out += "\\n"; break;
        case 12: out += "\\f"; break;
        case 13: out += "\\r"; break;
        default:
            if (c < 32)
                out += "\\u" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
            else
                out += ch;
        }
    }
    out += '"';
}

void appendMember(QByteArray& out, const char* name, const QByteArray& value, bool first)
{
    if (!first)
        out += ", ";
    out += '"';
    out += name;
    out += "\" : ";
    out += value;
}

QByteArray quoted(const QByteArray& s)
{
    QByteArray q;
    appendJsonString(q, s);
    return q;
}

// One record as it goes into the file, line end included.
QByteArray recordLine(const QString& section, const QString& msg)
{
    using namespace std::chrono;
    const auto now = round<seconds>(system_clock::now().time_since_epoch()).count();
    QByteArray line = "{ ";
    appendMember(line, "time", QByteArray::number(qint64(now)), true);
    appendMember(line, "user", quoted(QByteArray::fromStdString(platform::currentUserName())), false);
    appendMember(line, "computer", quoted(QByteArray::fromStdString(platform::computerName())), false);
    appendMember(line, "section", quoted(section.toUtf8()), false);
    appendMember(line, "message", quoted(msg.toUtf8()), false);
    line += " }\r\n";
    return line;
}

} // namespace

QString ConfFiles::AuditSectionName(AuditSection section)
{
    switch (section) {
    case asAuthentication: return tr("Authentication");
    case asSettings: return tr("Settings");
    case asCalibration: return tr("Calibration");
    case asScan: return tr("Scan");
    default: return tr("General");
    }
}

void ConfFiles::InitAuditLog()
{
    QString name;
    QString said;
    {
        std::lock_guard lock(auditLock_);
        AuditEnabled = false;
        AuditStream.close();
        if (!Settings.Readable)
            return;
        const IniFile settings(Settings.FileName);
        const QString section = QStringLiteral("TApplication.FrmSettings");
        // An empty or unreadable switch is said (the log stays off): it may be a switch meant on.
        AuditEnabled = settings.readBool(section, QStringLiteral("CBAuditLogEnable_Checked"), false, false);
        if (AuditEnabled)
            name = settings.readString(section, QStringLiteral("FNEAuditLogFile_FileName"));
        if (!name.isEmpty() && QDir::isRelativePath(name)) {
            // Beside the settings that name it, not under whatever folder the program was started in.
            const QString absolute = QDir::cleanPath(QFileInfo(Settings.FileName).absoluteDir().filePath(name));
            said = tr("The audit log\u2019s path \u201C%1\u201D in %2 is not absolute: the log is \u201C%3\u201D, "
                      "beside the settings file.")
                       .arg(name, Settings.FileName, absolute);
            name = absolute;
        }
    }
    if (!said.isEmpty())
        showError(said);
    OpenAuditLog(name);
}

bool ConfFiles::OpenAuditLog(const QString& fileName)
{
    std::lock_guard lock(auditLock_);
    const QString previous = AuditFileName;
    const bool wasOpen = AuditStream.isOpen();
    if (openAuditLogLocked(fileName))
        return true;
    // A failed switch keeps the open log, name included, so the next record still reaches it.
    if (wasOpen)
        AuditFileName = previous;
    return false;
}

bool ConfFiles::openAuditLogLocked(const QString& fileName)
{
    AuditFileName = fileName;
    if (fileName.isEmpty())
        return false;
    const std::string path = fileName.toStdString();
    // The file at the path, not merely one opened by that name: a log removed or renamed (rotated)
    // meanwhile would take every later record with it.
    if (AuditStream.isOpen() && AuditStream.fileName() == path && AuditStream.isFileAt(path))
        return true;
    if (!platform::fileExists(path)) {
        // Others of the station may read and append to a new log, never change it.
        const ConfFile made(fileName, Sharing::Shared);
        if (made.Writable)
            made.Protect(true);
    }
    platform::AppendFileStream stream;
    if (!stream.open(path))
        return false;
    AuditStream = std::move(stream);
    AuditEnabled = true;
    // A half record that could not be taken back (an append-only log, or a write of an older
    // version) ends its line before the next record, which would otherwise be glued to it.
    auditLineOpen_ = !platform::AppendFileStream::endsWithLineBreak(path);
    return true;
}

void ConfFiles::DisableAuditLog()
{
    std::lock_guard lock(auditLock_);
    AuditStream.close();
    AuditEnabled = false;
}

void ConfFiles::CloseAuditStream()
{
    std::lock_guard lock(auditLock_);
    AuditStream.close();
}

bool ConfFiles::auditEnabled() const
{
    std::lock_guard lock(auditLock_);
    return AuditEnabled;
}

QString ConfFiles::auditFileName() const
{
    std::lock_guard lock(auditLock_);
    return AuditFileName;
}

bool ConfFiles::WriteAuditRecord(AuditSection section, const QString& msg)
{
    std::lock_guard lock(auditLock_);
    return writeAuditRecordLocked(section, msg);
}

bool ConfFiles::writeAuditRecordLocked(AuditSection section, const QString& msg)
{
    if (!AuditEnabled)
        return true;
    if (!AuditStream.isOpen())
        return false;
    QByteArray line = recordLine(AuditSectionName(section), msg);
    if (auditLineOpen_)
        line.prepend("\r\n");
    if (AuditStream.write(std::string_view(line.constData(), size_t(line.size())))) {
        auditLineOpen_ = false;
        return true;
    }
    const int error = errno; // for the prompt's text
    auditLineOpen_ = !platform::AppendFileStream::endsWithLineBreak(AuditStream.fileName());
    errno = error;
    return false;
}

void ConfFiles::abortProgram()
{
    std::fflush(nullptr);
    ::_exit(4);
}

void ConfFiles::AuditFailurePrompt(const QString& msg, const QByteArray& unwritten)
{
    if (askAbortRetry(tr("Audit Log"), msg) == FailureAnswer::Retry)
        return;
    // The record is not lost without a trace: whoever reads the program's error output finds it.
    const QByteArray text = tr("Audit record not written: ").toUtf8() + unwritten;
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    abortProgram();
}

void ConfFiles::Audit(AuditSection section, const QString& msg)
{
    for (;;) {
        QString failure;
        {
            std::lock_guard lock(auditLock_);
            if (!AuditEnabled)
                return;
            errno = 0; // an open that fails before the system is asked has no reason of its own
            if (!openAuditLogLocked(AuditFileName)) {
                failure = failureText(true, AuditFileName, errno);
            } else if (writeAuditRecordLocked(section, msg)) {
                return;
            } else {
                failure = failureText(false, AuditFileName, errno);
                AuditStream.close(); // the next attempt opens the file anew
            }
        }
        // Asked without the lock, so the main thread may audit while a worker's prompt is up.
        AuditFailurePrompt(failure, recordLine(AuditSectionName(section), msg));
    }
}

} // namespace hbx::app

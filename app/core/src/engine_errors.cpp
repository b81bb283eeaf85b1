/*
 * Turns the negative result codes of the reader and the decode manager into translated texts, and
 * into exceptions where a caller wants failure to throw. Each engine has its own table, indexed by
 * the negated code. A failed save gets more: the reason is added from the write's error number or
 * from a look at the target folder.
 */
#include "hbx/app/engine_errors.h"

#include "hbx/app/file_names.h"
#include "hbx/platform/files.h"

#include <hbx/decmgr.h>
#include <hbx/reader.h>

#include <QCoreApplication>

#include <array>
#include <cerrno>

namespace hbx::app {

namespace {

const char* const kUnknown = QT_TRANSLATE_NOOP("decodemanager", "Unknown error");

// Indexed by -code - 1.
constexpr std::array<const char*, 5> kReaderTexts = {
    QT_TRANSLATE_NOOP("hbxreader", "Invalid parameter"),        // HBXR_EINVAL
    QT_TRANSLATE_NOOP("hbxreader", "USB error"),                // HBXR_EUSB
    QT_TRANSLATE_NOOP("hbxreader", "Reader not active"),        // HBXR_ENOTACTIVE
    QT_TRANSLATE_NOOP("hbxreader", "Incomplete data transfer"), // HBXR_EINCOMPLETE
    QT_TRANSLATE_NOOP("hbxreader", "File error"),               // HBXR_EFILE
};

// The position is the code: HBX_DEC_MGR_ESAVE is -3, so its text is the third. A new text goes at
// the end.
constexpr std::array<const char*, 10> kDecMgrTexts = {
    QT_TRANSLATE_NOOP("decodemanager", "Invalid parameter"),      // HBX_DEC_MGR_EINVAL
    QT_TRANSLATE_NOOP("decodemanager", "File error"),             // HBX_DEC_MGR_EFILE
    QT_TRANSLATE_NOOP("decodemanager", "Scan save error"),        // HBX_DEC_MGR_ESAVE
    QT_TRANSLATE_NOOP("decodemanager", "Scan load error"),        // HBX_DEC_MGR_ELOAD
    QT_TRANSLATE_NOOP("decodemanager", "Not implemented"),        // HBX_DEC_MGR_ENOTIMPL
    QT_TRANSLATE_NOOP("decodemanager", "Image not valid"),        // HBX_DEC_MGR_ENOIMG
    QT_TRANSLATE_NOOP("decodemanager", "Lua interpreter error"),  // HBX_DEC_MGR_ELUA
    QT_TRANSLATE_NOOP("decodemanager", "Plugin invalid"),         // HBX_DEC_MGR_EPLUGIN
    QT_TRANSLATE_NOOP("decodemanager", "Report invalid"),         // HBX_DEC_MGR_EREPORT
    QT_TRANSLATE_NOOP("decodemanager", "File already exists"),    // HBX_DEC_MGR_EFILEEXISTS
};

// Stops the build when a table's length and its last code no longer agree. It doesn't notice two
// texts that have changed places.
static_assert(HBXR_EFILE == -int(kReaderTexts.size()) && HBX_DEC_MGR_EFILEEXISTS == -int(kDecMgrTexts.size()));

// The context must be the one the table's texts are marked with. Code -1 takes entry 0 and -N the
// last; zero, positive and lower codes give the unknown error, whose context is "decodemanager"
// for both engines.
template <size_t N>
QString codeText(const char* context, const std::array<const char*, N>& texts, int32_t code)
{
    if (code < 0 && code >= -int32_t(N))
        return QCoreApplication::translate(context, texts[size_t(-code - 1)]);
    return QCoreApplication::translate("decodemanager", kUnknown);
}

} // namespace

QString ReaderErrorText(int32_t code)
{
    return codeText("hbxreader", kReaderTexts, code);
}

QString DecMgrErrorText(int32_t code)
{
    return codeText("decodemanager", kDecMgrTexts, code);
}

// For file and save errors the result reads "text: reason". A writeError of 0 means that no system
// error is known; then only the folder check can give a reason, and without one the plain text is
// returned.
QString SaveErrorText(int32_t code, const QString& fileName, int writeError)
{
    QString text = DecMgrErrorText(code);
    // The other codes don't come from writing, so a look at the folder would mislead.
    if (code != HBX_DEC_MGR_EFILE && code != HBX_DEC_MGR_ESAVE)
        return text;
    // The write's own error says why (a full disk, a quota, a file too large, an I/O error); where it
    // is about the path, what the folder tells names the part to mend.
    const bool aboutThePath = writeError == 0 || writeError == ENOENT || writeError == ENOTDIR ||
                              writeError == EACCES || writeError == EPERM || writeError == ENAMETOOLONG;
    // The check looks at the disk as it is now, after the failure, and can find nothing wrong.
    QString why = aboutThePath ? FileWriteProblem(fileName) : QString();
    // With EACCES and a folder that shows no problem, the system's own text is used. ENOSPC comes
    // straight here without a folder check.
    if (why.isEmpty() && writeError != 0)
        why = QString::fromStdString(platform::errorText(writeError));
    if (!why.isEmpty())
        text += QStringLiteral(": ") + why;
    return text;
}

QString EngineMessage(const QString& operation, const QString& detail)
{
    // Both values are put in by one call, so a "%2" inside the operation's text is not replaced.
    return QStringLiteral("%1: %2").arg(operation, detail);
}

void CheckReaderResult(int32_t code, const QString& msg)
{
    // Zero and positive results pass; only negative ones are errors.
    if (code < 0)
        throw HBXReaderException(EngineMessage(msg, ReaderErrorText(code)));
}

void CheckDecMgrResult(int32_t code, const QString& msg)
{
    if (code < 0)
        throw HBXDecMgrException(EngineMessage(msg, DecMgrErrorText(code)));
}

} // namespace hbx::app

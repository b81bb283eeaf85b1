// Reports and scan files: the decode manager writes and reads them; the engine names the files,
// raises the failures, audits what was saved and rebuilds its codes from a loaded scan.
#include "hbx/app/hbx_verifier.h"
#include "verifier_text.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/display_message.h"
#include "hbx/app/engine_errors.h"
#include "hbx/app/file_names.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>

namespace hbx::app {

namespace {

using verifier::tr;
using verifier::cstrOrNull;

// This caps only the message part of a file name, counted in UTF-16 units; the template and time
// parts are not shortened by it.
constexpr qsizetype kNameMessageChars = 100;

} // namespace

// Does not return: callers hand over a non-zero result and rely on the throw. A Lua failure is
// worded by ReportErrorText(), anything else as a file-saving failure. That second wording reads
// the decode manager's write error here, so call this straight after the failed call, before
// another one can replace that error.
void HbxVerifier::ThrowReportFailure(const QString& fileName, int32_t r)
{
    throw HBXDecMgrException(
        EngineMessage(tr("Report saving failed (%1)").arg(fileName),
                      r == HBX_DEC_MGR_ELUA ? ReportErrorText(r)
                                            : SaveErrorText(r, fileName, options_.decMgr.write_error(DecMgr))));
}

QString HbxVerifier::ReportErrorText(int32_t r)
{
    QString e = DecMgrErrorText(r);
    if (r == HBX_DEC_MGR_ELUA)
        e += QStringLiteral("\r\n") + LuaErrorText();
    return e;
}

// Without an audit sink in the options the message is dropped, so callers need not check for one.
void HbxVerifier::AuditScan(const QString& msg)
{
    if (options_.audit != nullptr)
        options_.audit->Audit(asScan, msg);
}

// Failure is reported in ErrorText and LuaError, not by a throw. The four texts are cleared first
// so that none survive from an earlier call, while CanAppend and AllCodes are written only when
// the decode manager delivers a record.
void HbxVerifier::GetReportInfo(TReportInfo& info, const QString& script, const QString& templ)
{
    info.ErrorText.clear();
    info.LuaError.clear();
    info.Title.clear();
    info.Description.clear();
    TDecMgrReportInfo* p = nullptr;
    // These byte arrays own the UTF-8 text behind the pointers passed below, so they must outlive
    // the call.
    const QByteArray s = script.toUtf8(), t = templ.toUtf8();
    const int r = options_.decMgr.report_info(DecMgr, &p, s.constData(), cstrOrNull(t));
    if (r != 0) {
        ScriptErrorTexts(r, info.ErrorText, info.LuaError);
        return;
    }
    if (p == nullptr)
        return;
    info.Title = QString::fromUtf8(p->Title);
    info.Description = QString::fromUtf8(p->Description);
    info.CanAppend = p->CanAppend != 0;
    info.AllCodes = p->AllCodes != 0;
    // The record belongs to the decode manager and goes back to it only now, after fromUtf8() has
    // copied the title and description.
    options_.decMgr.free_report_info(DecMgr, p);
}

// Hands the raw result code back, because the two callers treat it differently: SaveReport()
// throws on an existing file, TrySaveReport() returns false for it.
int32_t HbxVerifier::CreateReport(const QString& script, const QString& fileName, const QString& templ,
                                  int32_t codeIndex, bool append, bool flag)
{
    const QByteArray s = script.toUtf8(), f = fileName.toUtf8(), t = templ.toUtf8();
    return options_.decMgr.create_report(DecMgr, codeIndex, s.constData(), f.constData(), cstrOrNull(t),
                                         append ? 1 : 0, flag ? 1 : 0);
}

void HbxVerifier::SaveReport(const QString& script, const QString& fileName, const QString& templ,
                             int32_t codeIndex, bool append, bool flag, bool audit)
{
    const int32_t r = CreateReport(script, fileName, templ, codeIndex, append, flag);
    if (r != 0)
        ThrowReportFailure(fileName, r);
    if (audit)
        AuditScan(tr("Report save: “%1”").arg(fileName));
}

// False means only that the file already exists, so the caller can ask or pick another name; any
// other failure throws. Unlike SaveReport(), a success is always passed to the audit.
bool HbxVerifier::TrySaveReport(const QString& script, const QString& fileName, const QString& templ,
                                int32_t codeIndex, bool append, bool flag)
{
    const int32_t r = CreateReport(script, fileName, templ, codeIndex, append, flag);
    if (r == HBX_DEC_MGR_EFILEEXISTS)
        return false;
    if (r != 0)
        ThrowReportFailure(fileName, r);
    AuditScan(tr("Report save: “%1”").arg(fileName));
    return true;
}

// Builds the report in memory instead of a file. The buffer is the decode manager's and is
// released on both the failing and the successful path; text stays empty when this throws.
void HbxVerifier::ReportString(QString& text, const QString& script, const QString& templ, int32_t codeIndex)
{
    text.clear();
    char* p = nullptr;
    const QByteArray s = script.toUtf8(), t = templ.toUtf8();
    const int r = options_.decMgr.str_report(DecMgr, &p, codeIndex, s.constData(), t.constData());
    if (r != 0) {
        // A failed call may still have handed out a buffer, which must be released before the
        // throw leaves the function.
        if (p != nullptr)
            options_.decMgr.free_str_report(DecMgr, p);
        throw HBXDecMgrException(EngineMessage(tr("Report saving failed (%1)").arg(templ), ReportErrorText(r)));
    }
    text = QString::fromUtf8(p);
    options_.decMgr.free_str_report(DecMgr, p);
}

// Joins up to three parts with dashes: the template's report text, the code's message and its scan
// time. A template text "Lot7" and a message part "ABC" give "Lot7-ABC". An index that is not a
// valid code gives an empty name, and so does asking for none of the parts.
void HbxVerifier::ReportFileName(QString& name, int32_t codeIndex, const QString& script, const QString& templ,
                                 bool useDecode, bool useDateTime)
{
    name.clear();
    if (!ValidCode(codeIndex))
        return;
    const TDecodeInfo& c = Codes[size_t(codeIndex)];
    if (!script.isEmpty() && !templ.isEmpty()) {
        try {
            QString t;
            ReportString(t, script, templ, codeIndex);
            name = SanitizeFileName(t, false, QStringLiteral("_"));
        } catch (const HBXException&) {
            // A failing name template leaves its part of the name empty.
        }
    }
    // The dash goes in only when something precedes it, so a name without a template part does not
    // begin with one.
    const auto add = [&](const QString& part) {
        if (!name.isEmpty())
            name += u'-';
        name += part;
    };
    if (useDecode)
        add(DisplayMsg::FileNameText(c.Message, true).left(kNameMessageChars));
    // ScanTime counts seconds since the epoch and is shown in local time. The quotes keep the T
    // literal, and the pattern has no colons, which Windows does not accept in file names.
    if (useDateTime)
        add(QDateTime::fromSecsSinceEpoch(c.ScanTime).toLocalTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss")));
}

void HbxVerifier::SaveScan(const QString& fileName)
{
    const QByteArray f = fileName.toUtf8();
    if (const int32_t r = options_.decMgr.save(DecMgr, f.constData()); r < 0)
        throw HBXDecMgrException(
            EngineMessage(tr("Scan saving failed (%1)").arg(fileName),
                          SaveErrorText(r, fileName, options_.decMgr.write_error(DecMgr))));
    AuditScan(tr("Scan file save: “%1”").arg(fileName));
}

// Returns the code instead of throwing. The write error is fetched at once and kept, so that
// TrySaveScanErrorText() can still word this failure after further decode manager calls.
int32_t HbxVerifier::TrySaveScan(const QString& fileName)
{
    const QByteArray f = fileName.toUtf8();
    const int32_t r = options_.decMgr.save(DecMgr, f.constData());
    lastSaveError_ = r < 0 ? options_.decMgr.write_error(DecMgr) : 0;
    if (r == 0)
        AuditScan(tr("Scan file save: “%1”").arg(fileName));
    return r;
}

// Pass the result of the latest TrySaveScan(): the remembered write error is from that call, and
// neither SaveScan() nor ReplaceScan() updates it.
QString HbxVerifier::TrySaveScanErrorText(int32_t r, const QString& fileName) const
{
    return SaveErrorText(r, fileName, lastSaveError_);
}

// Writes the scan to a temporary file and renames it over the target, so a save that fails midway
// leaves the old file as it was.
void HbxVerifier::ReplaceScan(const QString& fileName)
{
    const QString failed = tr("Scan saving failed (%1)").arg(fileName);
    const QFileInfo target(fileName);
    QString temporary;
    // Starts as "file exists" so that the loop runs at least once; after that only a name
    // collision brings another random name, for at most 100 tries.
    int32_t r = HBX_DEC_MGR_EFILEEXISTS;
    for (int tries = 0; tries < 100 && r == HBX_DEC_MGR_EFILEEXISTS; ++tries) {
        // The temporary lies in the target's own directory, because a rename cannot cross file
        // systems. For "/data/a.scan" and the random number 0xbeef it is
        // "/data/.a.scan.0000beef.tmp".
        temporary = QStringLiteral("%1/.%2.%3.tmp")
                        .arg(target.absolutePath(), target.fileName())
                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        r = options_.decMgr.save(DecMgr, temporary.toUtf8().constData());
    }
    if (r < 0)
        throw HBXDecMgrException(EngineMessage(failed, SaveErrorText(r, temporary, options_.decMgr.write_error(DecMgr))));
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(fileName).toStdString(), error);
    if (error) {
        // The target is still the old file here; only the temporary has to go.
        QFile::remove(temporary);
        throw HBXDecMgrException(EngineMessage(failed, QString::fromLocal8Bit(error.message())));
    }
    AuditScan(tr("Scan file save: “%1”").arg(fileName));
}

// Replaces the engine's codes, reader record and shown image with those of the file. The codes are
// cleared before loading, so a refused file leaves none of the former ones.
void HbxVerifier::LoadScan(const QString& fileName)
{
    ClearCodes();
    const QByteArray f = fileName.toUtf8();
    // A negative result is an error code; otherwise it is the number of codes in the scan, which
    // sizes Codes below.
    const int n = options_.decMgr.load(DecMgr, f.constData(), 1);
    if (n < 0) {
        // The file and why it was refused, so that the operator can tell which and mend it.
        QString detail = DecMgrErrorText(n);
        if (const QString reason = verifier::text(options_.decMgr.load_error(DecMgr)); !reason.isEmpty())
            detail += QStringLiteral(": ") + reason;
        throw HBXDecMgrException(EngineMessage(tr("Scan loading failed (%1)").arg(fileName), detail));
    }
    ScanLoaded_ = true;
    LoadNotice_ = verifier::text(options_.decMgr.load_notice(DecMgr));
    options_.decMgr.get_reader(DecMgr, &DecMgrReaderInfo_);
    // The buffers are sized from the loaded scan's reader record, so get_reader() has to come
    // first. The image then goes into buffer 1, the one made current.
    ScanBuffers_[1].Init(DecMgrReaderInfo_);
    ScanBuffers_[2].Init(DecMgrReaderInfo_);
    CurrentBuffer_ = 1;
    uint32_t count = 0;
    const uint16_t* px = options_.decMgr.get_image(DecMgr, &count);
    ScanBuffer& shown = ScanBuffers_[1];
    // Only an image of the record's size is taken; anything else would overrun the buffer.
    if (px != nullptr && count == shown.Length())
        std::copy_n(px, count, shown.Pixels().data());
    try {
        // The entries must exist before the loop, which addresses Codes by the decode manager's
        // index.
        Codes.resize(size_t(n));
        FillDecodeInfo();
        for (int32_t i = 0; i < n; ++i) {
            FetchParams(i);
            FetchVerificationInfo(i);
            TDecodeInfo& c = Codes[size_t(i)];
            c.FromFile = true;
            c.PluginResults.clear();
            const TDecMgrPluginResult* arr = nullptr;
            const int m = options_.decMgr.get_plugin_results(DecMgr, &arr, i);
            // A null array or a count of zero or less means no plugin results; the summary is
            // still updated for that code.
            for (int k = 0; arr != nullptr && k < m; ++k)
                c.PluginResults.push_back(PluginResultOf(arr[k]));
            UpdatePluginSummary(i);
        }
    } catch (...) {
        // A failure partway would leave some codes filled and others not, so all are dropped
        // before the same exception goes on.
        ClearCodes();
        throw;
    }
}

} // namespace hbx::app

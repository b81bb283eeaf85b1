// Reports and scan files through the engine: a decoded, verified and checked scan saved, audited and
// loaded back as codes from a file; reports saved and refused; report file names; a scan without
// codes.
#include "engine_decode_fixture.h"
#include "test_util.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <zint.h>

#include <hbx/file_size_limit.h>

#include <cerrno>

using namespace hbx::app;
using namespace hbx::app::test;

namespace {

// Dynamic initialisation within a file runs in order of definition, so this prefix must stay above
// the two paths built from it. They append to it directly, which is why it ends in a slash.
const QString kScripts = QStringLiteral(HBX_STAGE_DIR "/scripts/");
const QString kTextReport = kScripts + QStringLiteral("reports/text-report.lua");
const QString kTemplateReport = kScripts + QStringLiteral("common/template-report.lua");

} // namespace

// Runs the engine with an audit log so that a test can check both a save and the record it leaves.
// The engine gets a plain pointer to conf_, a member of this derived class that is destroyed
// before the base's engine_. The engine therefore has to be released in TearDown, as EngineTest
// does, and not left to the base destructor.
class EngineReports : public EngineDecode {
protected:
    void SetUp() override
    {
        EngineDecode::SetUp();
        // A log that cannot be opened is a fatal failure in SetUp, so the test body does not run.
        // Otherwise the checks for an empty log would pass without proving anything.
        ASSERT_TRUE(conf_.OpenAuditLog(auditLog_));
    }
    // Differs from makeEngine by the audit option. The new engine is built before the assignment
    // destroys the previous one, and references to the old one, or into its Codes, end there.
    // Without wire() the fixture's event counters would stay still and waits on them would time
    // out.
    HbxVerifier& makeAuditedEngine(DecMgrApi api = {})
    {
        HbxVerifier::Options o = options(std::move(api));
        o.audit = &conf_;
        engine_ = std::make_unique<HbxVerifier>(QString(), QString(), QString(), std::move(o));
        wire(*engine_);
        return *engine_;
    }
    // (section, message) of each audit record so far.
    std::vector<std::pair<QString, QString>> audited() const
    {
        // The file is opened anew on each call, so the result holds what has reached the disk by
        // then. A log that cannot be opened gives an empty list, the same as a log without
        // records.
        std::vector<std::pair<QString, QString>> out;
        QFile f(auditLog_);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line.trimmed()).object();
            // Splitting at newlines leaves an empty piece after the last one. It parses to an
            // empty object and is skipped here, as is any line that is not a JSON object.
            if (!o.isEmpty())
                out.emplace_back(o.value(QStringLiteral("section")).toString(), o.value(QStringLiteral("message")).toString());
        }
        return out;
    }
    // Only builds a path in the fixture's temporary folder and creates nothing, so a first save to
    // it meets no existing file.
    QString file(const char* name) const { return QString::fromStdString(path(name)); }

    // The order of these three members matters: conf_ and auditLog_ are initialised from station_,
    // and they are destroyed before it.
    Station station_;
    ConfFiles conf_ = station_.open();
    QString auditLog_ = station_.dir.path(QStringLiteral("audit.log"));
};

TEST_F(EngineReports, ScanSavedAuditedAndLoadedBack)
{
    int verifies = 0, plugins = 0;
    makeAuditedEngine(counting(verifies, plugins));
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, kGs1Data, {.input_mode = GS1_MODE});
    ASSERT_EQ(scanAndDecode({{&dm, at(640, 480)}}), 1);
    engine_->Verify(0, engine_->Codes[0].RecommendedAperture);
    const TEnabledPluginArray gs1 = {{kGs1Check, QStringLiteral("GS1 Check"), false, false}};
    engine_->RunPlugins(0, gs1);
    UserDatumTemplate lot;
    lot.Id = lot.Title = QStringLiteral("Lot");
    lot.Value = QStringLiteral("L-042");
    ASSERT_TRUE(engine_->AddUserDatum(lot));
    // A copy, not a reference: LoadScan replaces Codes, and the loaded values are compared with
    // these. The pixels are copied for the same reason.
    const TDecodeInfo saved = engine_->Codes[0];
    const std::vector<uint16_t> image(engine_->CurrentScan().Pixels().begin(), engine_->CurrentScan().Pixels().end());

    const QString scan = file("scan.png");
    engine_->SaveScan(scan);
    const auto line = std::pair(QStringLiteral("Scan"), QStringLiteral("Scan file save: “%1”").arg(scan));
    EXPECT_EQ(audited(), std::vector{line});
    // Never over an existing file, and then nothing audited.
    EXPECT_EQ(raised([&] { engine_->SaveScan(scan); }),
              QStringLiteral("Scan saving failed (%1): File already exists").arg(scan).toStdString());
    // The Try form returns the code where SaveScan raises. The log still holds one record after
    // both refusals.
    EXPECT_EQ(engine_->TrySaveScan(scan), HBX_DEC_MGR_EFILEEXISTS);
    EXPECT_EQ(audited().size(), 1u);
    const QString again = file("again.png");
    EXPECT_EQ(engine_->TrySaveScan(again), 0);
    EXPECT_EQ(audited().back().second, QStringLiteral("Scan file save: “%1”").arg(again));

    // Clears the lot entered above, so the single datum found after loading can only have come
    // from the file.
    engine_->ResetUserData();
    engine_->LoadScan(scan);
    ASSERT_EQ(engine_->Codes.size(), 1u);
    const TDecodeInfo& c = engine_->Codes[0];
    EXPECT_TRUE(c.FromFile);
    EXPECT_EQ(c.Message, kGs1Message);
    EXPECT_EQ(c.FamilyName, QStringLiteral("GS1 DataMatrix"));
    EXPECT_TRUE(c.Verified && c.Graded);
    EXPECT_DOUBLE_EQ(c.Grade, saved.Grade);
    EXPECT_EQ(c.Aperture, saved.Aperture);
    EXPECT_EQ(c.Params.size(), saved.Params.size());
    ASSERT_EQ(c.PluginResults.size(), 1u);
    EXPECT_EQ(c.PluginResults[0].Message, saved.PluginResults[0].Message);
    EXPECT_EQ(c.PluginResults[0].Details.size(), 3u);
    EXPECT_EQ(c.PluginSummary, psPass);
    EXPECT_EQ(c.ScanTime, saved.ScanTime);
    EXPECT_EQ(engine_->UserDataCount(), 1);
    EXPECT_EQ(engine_->GetUserDatumTemplate(0)->Value, QStringLiteral("L-042"));
    EXPECT_EQ(engine_->CurrentBuffer(), 1);
    // The image must come back with every 16-bit pixel unchanged, not merely looking alike.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), engine_->CurrentScan().Pixels().begin(),
                           engine_->CurrentScan().Pixels().end()));
    // Codes from a file are never graded or checked again.
    engine_->Verify(0, 125);
    engine_->RunPlugins(0, gs1);
    EXPECT_TRUE(engine_->RecommendApertures(0, gs1).empty());
    // Both counters still stand at the one call made before saving, so the calls on the loaded
    // code did not get as far as the counted functions.
    EXPECT_EQ(verifies, 1);
    EXPECT_EQ(plugins, 1);

    EXPECT_EQ(raised([&] { engine_->LoadScan(file("missing.png")); }),
              "Scan loading failed (" + file("missing.png").toStdString() + "): File error: No such file or directory");
    // Codes held the loaded symbol until now. A failed load empties it rather than keeping the
    // earlier scan's results.
    EXPECT_TRUE(engine_->Codes.empty());
}

// A failing query after the file was read leaves no codes.
TEST_F(EngineReports, LoadFailureAfterReadingLeavesNoCodes)
{
    // Captured by reference, so the scan and its save use the real query and the failure starts
    // only when the flag is set just before loading.
    bool failInfo = false;
    DecMgrApi api;
    // The init-capture takes the default function before the member is overwritten. Reading
    // api.get_verification_info inside the lambda would not give that original.
    api.get_verification_info = [&failInfo, real = api.get_verification_info](void* h, TDecMgrVerificationInfo* v,
                                                                              int32_t code) {
        return failInfo ? int(HBX_DEC_MGR_EINVAL) : real(h, v, code);
    };
    makeAuditedEngine(api);
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, kGs1Data, {.input_mode = GS1_MODE});
    ASSERT_EQ(scanAndDecode({{&dm, at(640, 480)}}), 1);
    const QString scan = file("scan.png");
    engine_->SaveScan(scan);
    failInfo = true;
    // The message names the failed query and not the scan file, unlike the error for a file that
    // cannot be read.
    EXPECT_EQ(raised([&] { engine_->LoadScan(scan); }), "Get verification info failed: Invalid parameter");
    EXPECT_TRUE(engine_->Codes.empty());
}

TEST_F(EngineReports, ReportsAndTheirFileNames)
{
    makeAuditedEngine();
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, kGs1Data, {.input_mode = GS1_MODE});
    ASSERT_EQ(scanAndDecode({{&dm, at(640, 480)}}), 1);

    TReportInfo info;
    engine_->GetReportInfo(info, kTextReport, QString());
    EXPECT_TRUE(info.ErrorText.isEmpty()) << info.LuaError.toStdString();
    EXPECT_EQ(info.Title, QStringLiteral("Text Report"));
    EXPECT_EQ(info.Description, QStringLiteral(".txt"));
    EXPECT_TRUE(info.CanAppend);
    // The same info object is used again on purpose: the title from the first call must be gone
    // when the second script cannot be read.
    engine_->GetReportInfo(info, kScripts + QStringLiteral("reports/none.lua"), QString());
    EXPECT_FALSE(info.ErrorText.isEmpty());
    EXPECT_TRUE(info.Title.isEmpty());

    const QString report = file("report.txt");
    engine_->SaveReport(kTextReport, report, QString(), 0, false, false);
    const auto saved = std::pair(QStringLiteral("Scan"), QStringLiteral("Report save: “%1”").arg(report));
    EXPECT_EQ(audited(), std::vector{saved});
    QFile written(report);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("09506000134352"));
    // Onto the existing file: false and nothing audited; an error raises with the file's name.
    EXPECT_FALSE(engine_->TrySaveReport(kTextReport, report, QString(), 0, false, false));
    EXPECT_EQ(raised([&] { engine_->SaveReport(kTextReport, report, QString(), 0, false, false); }),
              QStringLiteral("Report saving failed (%1): File already exists").arg(report).toStdString());
    EXPECT_TRUE(engine_->TrySaveReport(kTextReport, report, QString(), 0, false, true)); // replaced when asked
    // One record from the first save and one from the replacement; the two refusals between them
    // added none.
    EXPECT_EQ(audited().size(), 2u);

    // A failing script: the template in the message, and the interpreter's error after CR LF.
    const QString broken = QStringLiteral("{*general.nothing.at_all*}");
    const std::string failure = raised([&] {
        QString text;
        engine_->ReportString(text, kTemplateReport, broken, 0);
    });
    const std::string head =
        QStringLiteral("Report saving failed (%1): Lua interpreter error\r\n").arg(broken).toStdString();
    EXPECT_EQ(failure.substr(0, head.size()), head);
    EXPECT_NE(failure.find("template:1:"), std::string::npos) << failure;

    QString name;
    engine_->ReportFileName(name, 0, kTemplateReport, QStringLiteral("A/B:C"), false, false);
    // Characters that do not belong in a file name each become an underscore: the slash and the
    // colon of A/B:C give A_B_C.
    EXPECT_EQ(name, QStringLiteral("A_B_C"));
    engine_->ReportFileName(name, 0, kTemplateReport, broken, true, false);
    EXPECT_EQ(name, QStringLiteral("_01095060001343521749123110ABC123")); // the failing part left out
    engine_->ReportFileName(name, 0, QString(), QString(), false, true);
    // The pattern checks the form, and the next line the value: the scan time of the code in local
    // time, not the time of the call.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}T\\d{6}$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(name, QDateTime::fromSecsSinceEpoch(engine_->Codes[0].ScanTime).toString(QStringLiteral("yyyyMMdd'T'HHmmss")));
    engine_->ReportFileName(name, 0, kTemplateReport, QStringLiteral("{*reader.serial*}"), false, true);
    // The time part has no hyphen of its own, so this one shows that something was joined in front
    // of it.
    EXPECT_TRUE(name.contains(u'-'));
    // Only code 0 exists. An index past the end empties the name, even though the template needs
    // nothing from a code.
    engine_->ReportFileName(name, 1, kTemplateReport, QStringLiteral("A/B:C"), true, true);
    EXPECT_TRUE(name.isEmpty());
}

// A message of 300 characters adds its first 100 to a report file name.
TEST_F(EngineReports, LongMessageAddsAHundredCharacters)
{
    // The two halves differ, so a name taken from the end of the message would show B, and one cut
    // too late would be longer than 100.
    const QByteArray longMessage = QByteArray(150, 'a') + QByteArray(150, 'B');
    DecMgrApi api;
    api.get_decode_info = [real = api.get_decode_info, n = int32_t(longMessage.size())](void* h, TDecMgrDecodeInfo* info,
                                                                                       int32_t code) {
        const int r = real(h, info, code);
        // The real query fills in the rest; only the length is changed, to 300, so that the engine
        // asks for the long message.
        info->MessageLength = n;
        return r;
    };
    api.get_transmitted_msg = [longMessage](void*, char* buf, int32_t size, int32_t) {
        // The engine must ask for 301 bytes, the message and its closing zero. QByteArray keeps a
        // zero after its data, so copying size bytes includes it.
        if (size != longMessage.size() + 1)
            return int(HBX_DEC_MGR_EINVAL);
        std::copy_n(longMessage.constData(), size, buf);
        return 0;
    };
    makeAuditedEngine(api);
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, kGs1Data, {.input_mode = GS1_MODE});
    ASSERT_EQ(scanAndDecode({{&dm, at(640, 480)}}), 1);
    QString name;
    engine_->ReportFileName(name, 0, QString(), QString(), true, false);
    EXPECT_EQ(name, QString(100, u'a'));
    engine_->ReportFileName(name, 0, kTemplateReport, QStringLiteral("x"), true, false);
    // The limit counts the message alone: with the template's x and the hyphen the name has 102
    // characters.
    EXPECT_EQ(name, QStringLiteral("x-") + QString(100, u'a'));
}

// A scan with no codes is saved and loaded back as its image and an empty code list.
TEST_F(EngineReports, ScanWithoutCodes)
{
    makeAuditedEngine();
    ASSERT_EQ(scanAndDecode({}), 0);
    const std::vector<uint16_t> image(engine_->CurrentScan().Pixels().begin(), engine_->CurrentScan().Pixels().end());
    const QString scan = file("empty.png");
    engine_->SaveScan(scan);
    engine_->LoadScan(scan);
    EXPECT_TRUE(engine_->Codes.empty());
    EXPECT_EQ(engine_->DecMgrReaderInfo().width, 1280);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), engine_->CurrentScan().Pixels().begin(),
                           engine_->CurrentScan().Pixels().end()));
}

// A save that fails says the failed write's own reason, which the folder cannot tell afterwards: a
// file larger than the process may write (a real write under a small file-size limit), a full disk,
// a quota, an I/O error. (Before, only a disk without a free block was called full; the rest failed
// as "Scan save error" with no reason.)
TEST_F(EngineReports, AFailedSaveSaysTheWritesOwnReason)
{
    makeAuditedEngine();
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, kGs1Data, {.input_mode = GS1_MODE});
    ASSERT_EQ(scanAndDecode({{&dm, at(640, 480)}}), 1);
    const QString scan = file("large.png"), report = file("large.txt");
    {
        // The results are kept outside the inner block so that the limit covers only the three
        // saves, and the checks, which may write output themselves, run after it.
        std::string scanFailure, reportFailure;
        int32_t tried = 0;
        {
            const hbx::test::FileSizeLimit limit(16);
            ASSERT_TRUE(limit.set());
            scanFailure = raised([&] { engine_->SaveScan(scan); });
            reportFailure = raised([&] { engine_->SaveReport(kTextReport, report, QString(), 0, false, false); });
            tried = engine_->TrySaveScan(scan);
        }
        // The first part comes from the returned code, which differs between scan and report; the
        // part after it is the reason of the write.
        EXPECT_EQ(scanFailure, QStringLiteral("Scan saving failed (%1): Scan save error: File too large").arg(scan).toStdString());
        EXPECT_EQ(reportFailure,
                  QStringLiteral("Report saving failed (%1): File error: File too large").arg(report).toStdString());
        EXPECT_EQ(tried, HBX_DEC_MGR_ESAVE);
        // The code alone carries no reason. The text is asked for after the limit has ended, so
        // the engine must still know why that write failed.
        EXPECT_EQ(engine_->TrySaveScanErrorText(tried, scan), QStringLiteral("Scan save error: File too large"));
    }
    // A failed write leaves no partial file under the requested name.
    EXPECT_FALSE(QFile::exists(scan) || QFile::exists(report));
    EXPECT_TRUE(audited().empty());

    struct Case {
        int error;
        const char* said;
    };
    // These errors are hard to cause for real, so save is replaced by a plain refusal and
    // write_error by the chosen errno. The new engine has no scan, which the replaced save does
    // not need.
    for (const Case& c : {Case{ENOSPC, "No space left on device"}, Case{EDQUOT, "Disk quota exceeded"},
                          Case{EIO, "Input/output error"}}) {
        DecMgrApi api;
        api.save = [](void*, const char*) { return int(HBX_DEC_MGR_ESAVE); };
        api.write_error = [error = c.error](void*) { return error; };
        makeAuditedEngine(api);
        EXPECT_EQ(raised([&] { engine_->SaveScan(scan); }),
                  QStringLiteral("Scan saving failed (%1): Scan save error: %2").arg(scan, QLatin1String(c.said)).toStdString());
    }
}

// Reports and printing in the main window, on the real engine and report scripts with the simulated
// reader showing two Data Matrix symbols: automatic report and scan saving with numbered names and
// template folders, printing through the temporary files to a stubbed "lp", and the report menus.
#include "hbx/ui/frm_main.h"

#include "harness/pdf_ink.h"
#include "harness/reader_station.h"
#include "harness/station.h"
#include "harness/two_symbols.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/ui/frm_settings.h"
#include "hbx/ui/windows.h"
#include "../src/frm_user_data.h"
#include "../src/report_names.h"
#include "../src/settings_reports.h"
#include "../src/settings_widgets.h"

#include <hbx/reader_sim.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>

using hbx::ui::FrmMain;
using hbx::ui::TReportData;
using hbx::ui::test::readFile;
using hbx::ui::test::Station;
using hbx::ui::test::waitFor;
namespace app = hbx::app;

namespace {

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// An environment variable set for the scope of the object.
class EnvVar {
public:
    EnvVar(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)) { qputenv(name, value); }
    ~EnvVar() { qputenv(name_, old_); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    QByteArray old_;
};

// A print spooler "lp" first on the PATH that keeps a copy of every file it is given (the file is
// its second argument, after "--") and its name in "args", or fails with a message.
class StubSpooler {
public:
    explicit StubSpooler(bool fail = false)
    {
        QDir().mkpath(dir_.path() + QStringLiteral("/bin"));
        QDir().mkpath(printed());
        QFile f(dir_.path() + QStringLiteral("/bin/lp"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray d = QFile::encodeName(dir_.path());
        f.write(fail ? QByteArray("#!/bin/sh\necho 'lp: Error - no default destination available.' >&2\nexit 1\n")
                     : "#!/bin/sh\nn=$(ls '" + d + "/printed' | wc -l)\necho \"$2\" >> '" + d +
                           "/args'\ncp \"$2\" '" + d + "/printed/'$n-$(basename \"$2\")\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        path_ = std::make_unique<EnvVar>("PATH", QFile::encodeName(dir_.path() + QStringLiteral("/bin:")) +
                                                     qgetenv("PATH"));
    }
    QString printed() const { return dir_.path() + QStringLiteral("/printed"); }
    // The names lp was given, in order.
    QStringList args() const
    {
        QStringList out = QString::fromLocal8Bit(readFile(dir_.path() + QStringLiteral("/args"))).split(u'\n');
        out.removeAll(QString());
        return out;
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<EnvVar> path_;
};

// Presses Stop as the operator would (its tool button) when a grading asks the decode manager's
// continue callback for the n-th time, and lets that grading go on only once the window has
// handled the press; the window's state at the press is taken by onPress.
class StopAtAsk {
public:
    explicit StopAtAsk(int n) : n_(n) {}

    app::DecMgrApi wrap(app::DecMgrApi a)
    {
        a.set_continue_callback = [this, real = a.set_continue_callback](void* h, TDecMgrContinueCallback cb,
                                                                          void* user) {
            cb_ = cb;
            user_ = user;
            return cb != nullptr ? real(h, &StopAtAsk::Ask, this) : real(h, nullptr, nullptr);
        };
        a.verify = [this, real = a.verify](void* h, int32_t code, int32_t aperture) {
            grading_ = true;
            const int r = real(h, code, aperture);
            grading_ = false;
            return r;
        };
        return a;
    }
    // The asks of the gradings so far.
    int asks() const { return asks_; }
    // A grading asked on the main thread, where no Stop can be pressed until it has finished.
    bool askedOnUiThread() const { return askedOnUiThread_; }

    std::function<void()> onPress;

private:
    static int32_t Ask(void* user)
    {
        auto* self = static_cast<StopAtAsk*>(user);
        if (self->grading_ && ++self->asks_ == self->n_)
            self->press();
        return self->cb_.load()(self->user_.load());
    }
    void press()
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            askedOnUiThread_ = true;
            return;
        }
        std::promise<void> handled;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                onPress();
                handled.set_value();
            },
            Qt::QueuedConnection);
        // Only a window that has stopped serving its events would leave this wait by the bound.
        EXPECT_EQ(handled.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }

    const int n_;
    std::atomic<TDecMgrContinueCallback> cb_{nullptr};
    std::atomic<void*> user_{nullptr};
    std::atomic<bool> grading_{false};
    std::atomic<int> asks_{0};
    std::atomic<bool> askedOnUiThread_{false};
};

// The program's windows with reader 12345 showing two Data Matrix symbols, decoded, and both codes
// verified through the engine; no report type saves or prints by itself.
class MainReports : public testing::Test {
protected:
    // settings: more of [TApplication.FrmSettings]; beforeDecode: set up the report types.
    void decode(const char* first = "CENTRE 51", const char* second = "EDGE 51", const QByteArray& settings = {},
                const std::function<void()>& beforeDecode = {})
    {
        ASSERT_NO_FATAL_FAILURE(decodeOnly(first, second, settings, beforeDecode));
        for (int i = 0; i < 2; ++i)
            if (!w().verifier().Codes[size_t(i)].Verified)
                w().verifier().Verify(i, 200);
        ASSERT_TRUE(w().verifier().Codes[0].Verified && w().verifier().Codes[1].Verified);
    }
    // The same up to the decode's end and its automatic actions, on the engine `api`.
    void decodeOnly(const char* first, const char* second, const QByteArray& settings,
                    const std::function<void()>& beforeDecode)
    {
        // A code is verified with the default aperture without asking.
        station.seedSettings("[TApplication.FrmSettings]\nRGDefApertureAction_ItemIndex=1\n" + settings);
        app::ConfFiles& conf = station.open();
        station.seed(conf.Reader.FileName,
                     readFile(conf.Reader.FileName) +
                         QStringLiteral("\n[12345]\ntime=%1\ncalmin=1000\ncalmax=60000\n")
                             .arg(QDateTime::currentSecsSinceEpoch() - 86400)
                             .toUtf8());
        hbxr_sim_reset();
        FrmMain::Options options = hbx::ui::test::stageOptions();
        options.decMgr = api;
        windows = hbx::ui::CreateWindows(conf, station.dialogs, options);
        w().InitSettingsStorage();
        w().resize(1280, 900);
        w().show();
        ASSERT_TRUE(waitFor([&] { return w().statusText().startsWith(QStringLiteral("Found readers")); }));
        const int id = hbxr_sim_attach(HBXR_SIM_FACTORY, 0x12345);
        ASSERT_TRUE(waitFor([&] { return w().CurrentReader == QStringLiteral("12345"); }));
        // The codes are numbered in reading order: the first in the middle, the second at the right edge.
        const hbx::test::Rendered r = hbx::ui::test::twoDataMatrixScene(first, 640, second, 1080);
        ASSERT_EQ(hbxr_sim_set_scene_image(id, r.image.get()->data, 1280, 960), 0);
        if (beforeDecode)
            beforeDecode();
        w().ActStartScanning->trigger();
        ASSERT_TRUE(waitFor([&] { return w().LiveFrameShown; }));
        w().ActDecode->trigger();
        ASSERT_TRUE(waitFor([&] { return !w().ActCancelDecode->isEnabled() && w().ActDecode->isEnabled(); }));
        ASSERT_EQ(w().verifier().Codes.size(), 2U);
    }
    FrmMain& w() { return *windows->mainWindow; }
    TReportData& type(const char* file)
    {
        for (TReportData& t : windows->reports->ReportTypes)
            if (QFileInfo(t.FileName).fileName() == QLatin1String(file))
                return t;
        ADD_FAILURE() << "no report type " << file;
        return windows->reports->ReportTypes.front();
    }
    // Saved by message into folder, numbered, no dialog.
    TReportData& savingInto(const char* file, const QString& folder)
    {
        TReportData& t = type(file);
        t.CBUseTemplate->setChecked(false);
        t.CBUseDecode->setChecked(true);
        t.CBUseDateTime->setChecked(false);
        t.CBSaveAs->setChecked(false);
        if (t.CBAppendEnable != nullptr)
            t.CBAppendEnable->setChecked(false);
        t.DEDirectory->SetDirectory(folder);
        return t;
    }
    QStringList messages() const { return station.dialogs.texts(); }
    // The user-data window with a datum "Batch" (titled title) that must be filled and keeps its value
    // from scan to scan.
    hbx::ui::FrmUserData& requiredBatch(const char* title)
    {
        app::UserDatumTemplate batch;
        batch.Id = QStringLiteral("Batch");
        batch.Title = QString::fromUtf8(title);
        batch.AllowBlank = false;
        hbx::ui::FrmUserData& form = *windows->userData;
        form.UpdateDatum(batch, true);
        return form;
    }

    app::DecMgrApi api;
    Station station;
    QTemporaryDir out;
    std::unique_ptr<hbx::ui::Windows> windows;
};

} // namespace

TEST_F(MainReports, ReportsPerCodeAndForAllCodesWithNumberedNames)
{
    ASSERT_NO_FATAL_FAILURE(decode());
    const QString dir = out.path() + QStringLiteral("/reports");
    const TReportData& text = savingInto("text-report.lua", dir);
    const TReportData& html = savingInto("html-report.lua", dir);
    ASSERT_FALSE(text.OneReportForAllCodes);
    ASSERT_TRUE(html.OneReportForAllCodes);

    w().AutoSaveReport(text);
    w().AutoSaveReport(html);
    EXPECT_EQ(filesIn(dir), QStringList({"CENTRE_51.html", "CENTRE_51.txt", "EDGE_51.txt"}));
    const QByteArray edge = readFile(dir + QStringLiteral("/EDGE_51.txt"));
    EXPECT_TRUE(edge.contains("EDGE") && !edge.contains("CENTRE"));
    const QByteArray all = readFile(dir + QStringLiteral("/CENTRE_51.html"));
    EXPECT_TRUE(all.contains("CENTRE") && all.contains("EDGE"));

    // Saved again: the next free numbers, nothing replaced.
    w().AutoSaveReport(text);
    w().AutoSaveReport(html);
    EXPECT_EQ(filesIn(dir), QStringList({"CENTRE_51-00001.html", "CENTRE_51-00001.txt", "CENTRE_51.html",
                                         "CENTRE_51.txt", "EDGE_51-00001.txt", "EDGE_51.txt"}));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

TEST_F(MainReports, AfterADecodeEveryCodeIsVerifiedAndEachSavingTypeSavedOnce)
{
    const QString dir = out.path() + QStringLiteral("/auto");
    ASSERT_NO_FATAL_FAILURE(decode("CENTRE 51", "EDGE 51", {}, [&] {
        savingInto("text-report.lua", dir).CBSave->setChecked(true);
        savingInto("html-report.lua", dir).CBSave->setChecked(true);
    }));
    EXPECT_EQ(filesIn(dir), QStringList({"CENTRE_51.html", "CENTRE_51.txt", "EDGE_51.txt"}));
    // The results of the last code verified are on show.
    EXPECT_EQ(w().CurrentCode, 1);
    EXPECT_TRUE(w().MISaveReport->menuAction()->isEnabled());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

// A Stop pressed while the automatic actions verify the codes (the decode has ended) stops them
// between two codes: the rest stay unverified, and the status line says how many. It once verified
// every code whatever the operator pressed.
TEST_F(MainReports, AStopWhileTheCodesAreVerifiedLeavesTheRestUnverified)
{
    int verifications = 0;
    api.verify = [&, real = api.verify](void* h, int32_t code, int32_t aperture) {
        const int r = real(h, code, aperture);
        // The operator's Stop once this code is graded, handled by the window (the grading runs on
        // a worker).
        if (++verifications == 1)
            QMetaObject::invokeMethod(&w(), [&] { w().ActCancelDecode->trigger(); }, Qt::QueuedConnection);
        return r;
    };
    const QString dir = out.path() + QStringLiteral("/auto");
    ASSERT_NO_FATAL_FAILURE(decodeOnly("CENTRE 51", "EDGE 51", {}, [&] {
        savingInto("text-report.lua", dir).CBSave->setChecked(true);
    }));
    EXPECT_EQ(verifications, 1);
    const auto& codes = w().verifier().Codes;
    EXPECT_EQ(std::count_if(codes.begin(), codes.end(), [](const app::TDecodeInfo& c) { return c.Verified; }), 1);
    EXPECT_EQ(w().statusText(), QStringLiteral("Verification stopped: 1 of 2 codes not verified"));

    // The next decode's codes are all verified again.
    verifications = 2;
    w().ActDecode->trigger();
    ASSERT_TRUE(waitFor([&] { return !w().ActCancelDecode->isEnabled() && w().ActDecode->isEnabled(); }));
    EXPECT_EQ(verifications, 4);
}

namespace {

// The window's state when Stop is pressed during a grading: Stop on its tool button and enabled, the
// actions that reach the engine disabled, the image taking no clicks.
QStringList stateAtStop(FrmMain& w)
{
    QStringList out;
    if (w.TBDecodeCancel->defaultAction() != w.ActCancelDecode || !w.ActCancelDecode->isEnabled())
        out << QStringLiteral("no Stop");
    for (QAction* a : {w.ActDecode, w.ActStartScanning, w.ActLoadScan, w.ActSaveScan, w.ActCalibrate, w.ActSettings})
        if (a->isEnabled())
            out << a->objectName();
    if (w.imageHandlers() != hbx::ui::ImageHandlers::None)
        out << QStringLiteral("image handlers");
    return out;
}

// Back to the window's rest after a decode: Decode on the tool button, nothing to stop.
bool idle(FrmMain& w)
{
    return w.TBDecodeCancel->defaultAction() == w.ActDecode && w.ActDecode->isEnabled() &&
           !w.ActCancelDecode->isEnabled() && w.imageHandlers() == hbx::ui::ImageHandlers::Results;
}

int verifiedCount(FrmMain& w)
{
    const auto& codes = w.verifier().Codes;
    return int(std::count_if(codes.begin(), codes.end(), [](const app::TDecodeInfo& c) { return c.Verified; }));
}

} // namespace

// Stop pressed while a code is being graded cuts that grading short, whoever started it: the
// operator's click on a code, or the automatic actions after the decode. The code is left not
// verified and the status line says so, the window is back at rest, and the code is graded in full
// when it is verified again. The grading once held the main thread: the press waited for its end
// and the code came out graded.
class MainStop : public MainReports {
protected:
    // autoReport: the automatic actions grade every code; else the operator clicks the first.
    void stopWhileGrading(bool autoReport)
    {
        constexpr int kStopAt = 2;
        StopAtAsk stop(kStopAt);
        QStringList atPress;
        stop.onPress = [&] {
            atPress = stateAtStop(w());
            w().TBDecodeCancel->click();
        };
        api = stop.wrap(app::DecMgrApi{});
        ASSERT_NO_FATAL_FAILURE(decodeOnly("CENTRE 51", "EDGE 51", {}, [&] {
            savingInto("text-report.lua", out.path()).CBSave->setChecked(autoReport);
        }));
        if (!autoReport) {
            ASSERT_EQ(verifiedCount(w()), 0); // two codes wait for the operator
            const app::IQuad& q = w().verifier().Codes[0].Quads.front();
            hbx::ui::test::click(w().PBImage, QPoint((q.p[0].x + q.p[2].x) / 2, (q.p[0].y + q.p[2].y) / 2),
                                 Qt::LeftButton);
        }
        EXPECT_FALSE(stop.askedOnUiThread());
        EXPECT_EQ(stop.asks(), kStopAt);
        EXPECT_TRUE(atPress.isEmpty()) << atPress.join(u' ').toStdString();
        EXPECT_EQ(verifiedCount(w()), 0);
        EXPECT_EQ(w().statusText().toStdString(), "Verification stopped: 2 of 2 codes not verified");
        EXPECT_EQ(w().CurrentCode, -1);
        EXPECT_TRUE(w().PnlISOGrade->text().isEmpty());
        EXPECT_TRUE(idle(w()));

        stop.onPress = [] {};
        w().VerifyCode(0);
        const app::TDecodeInfo& code = w().verifier().Codes[0];
        EXPECT_TRUE(code.Verified && code.Graded);
        EXPECT_DOUBLE_EQ(code.Grade, 4.0);
        EXPECT_EQ(w().CurrentCode, 0);
        EXPECT_TRUE(idle(w()));
        EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
    }
};

TEST_F(MainStop, TheOperatorsVerification)
{
    stopWhileGrading(false);
}

TEST_F(MainStop, TheAutomaticActionsVerification)
{
    stopWhileGrading(true);
}

TEST_F(MainReports, DecodedDotsStayInsideTheFolderAndAFailingTemplateSavesIntoTheRawFolder)
{
    ASSERT_NO_FATAL_FAILURE(decode("../../x", "EDGE51"));
    const QString base = out.path() + QStringLiteral("/base/");
    TReportData& text = savingInto("text-report.lua", base + QStringLiteral("{*general.msg.text*}"));
    text.CBUseDecode->setChecked(false);
    text.CBUseDateTime->setChecked(true);
    w().AutoSaveReport(text);
    EXPECT_EQ(filesIn(base + QStringLiteral("_/_/x")).size(), 1);
    EXPECT_EQ(filesIn(base + QStringLiteral("EDGE51")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(out.path() + QStringLiteral("/x")));

    text.DEDirectory->SetDirectory(base + QStringLiteral("{*no_such(*}"));
    w().AutoSaveReport(text);
    EXPECT_EQ(filesIn(base + QStringLiteral("{_no_such(_}")).size(), 2);

    // A folder made of decoded data alone may not be absolute.
    text.DEDirectory->SetDirectory(QStringLiteral("{*'/' .. general.msg.text*}"));
    w().AutoSaveReport(text);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Report saving failed (/../../x): the folder lies outside")))
        << messages()[0].toStdString();
}

TEST_F(MainReports, ScansSaveUnderTheNextFreeNumberUntilNoneIsLeft)
{
    ASSERT_NO_FATAL_FAILURE(decode());
    hbx::ui::FrmSettings& s = *w().Settings;
    const QString dir = out.path() + QStringLiteral("/scans/");
    s.CBAutoSave->setChecked(true);
    s.DEAutoSaveDir->SetDirectory(dir);
    s.CBAutoSaveUseTemplate->setChecked(true);
    s.EdtAutoSaveTemplate->setText(QStringLiteral("base"));
    s.CBAutoSaveUseDecode->setChecked(false);
    s.CBAutoSaveUseDateTime->setChecked(false);
    s.CBAutoSaveAs->setChecked(false);
    QDir().mkpath(dir);
    for (const char* n : {"base.png", "base-00001.png", "base-00002.png", "base-00003.png", "base-00004.png"})
        QFile(dir + QLatin1String(n)).open(QIODevice::WriteOnly);
    w().AutoSaveScan();
    EXPECT_EQ(w().statusText(), QStringLiteral("Auto-saved “%1base-00005.png”").arg(dir));
    EXPECT_GT(QFileInfo(dir + QStringLiteral("base-00005.png")).size(), 1000);

    // Every name the search looks at is taken, and so is the last: no more names.
    const QString full = out.path() + QStringLiteral("/full/");
    s.DEAutoSaveDir->SetDirectory(full);
    QDir().mkpath(full);
    QFile(full + QStringLiteral("base.png")).open(QIODevice::WriteOnly);
    for (int lo = 0, hi = hbx::ui::kMaxFileNumber; lo < hi;) {
        const int mid = (lo + hi) / 2;
        QFile(hbx::ui::MakeNumberedFileName(full, QStringLiteral("base"), QStringLiteral(".png"), mid))
            .open(QIODevice::WriteOnly);
        lo = mid + 1;
    }
    QFile(full + QStringLiteral("base-99999.png")).open(QIODevice::WriteOnly);
    w().AutoSaveScan();
    const QString exhausted = QStringLiteral("Cannot create uniquely named file after 100000 tries - giving up.");
    EXPECT_EQ(messages(), QStringList{exhausted});
    EXPECT_EQ(w().statusText(), exhausted);
}

// With no folder set (the fresh default), reports and scans save themselves into the station's own
// data folder ("reports" and "scans" in the per-user folder), never into the working folder, and
// nobody is asked for the scan's name. (Before, reports went into the working folder, "/" when the
// program was started there, and the empty scan folder asked, here cancelled without a word.)
TEST_F(MainReports, WithoutAFolderSavesGoIntoTheStationsDataFolder)
{
    ASSERT_NO_FATAL_FAILURE(decode());
    const TReportData& text = savingInto("text-report.lua", QString());
    hbx::ui::FrmSettings& s = *w().Settings;
    s.CBAutoSave->setChecked(true);
    s.DEAutoSaveDir->SetDirectory(QString());
    s.CBAutoSaveAs->setChecked(false);
    s.CBAutoSaveAllowCancel->setChecked(true);
    const QString work = out.path() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work));
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    w().AutoSaveReport(text);
    w().AutoSaveScan();
    QDir::setCurrent(started);
    const QString data = station.conf().folders().perUser;
    EXPECT_EQ(filesIn(data + QStringLiteral("reports")), QStringList({"CENTRE_51.txt", "EDGE_51.txt"}));
    EXPECT_EQ(filesIn(data + QStringLiteral("scans")).filter(QRegularExpression(QStringLiteral("^CENTRE_51-.*\\.png$"))).size(), 1);
    EXPECT_TRUE(filesIn(work).isEmpty()) << filesIn(work).join(u' ').toStdString();
    EXPECT_TRUE(station.dialogs.asked.empty()) << station.dialogs.asked.front().kind.toStdString();
}

// A report that cannot be saved says why, in words the operator can act on. (Before, "File error"
// alone.)
TEST_F(MainReports, AFailedReportSaveSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(decode());
    const QString blocker = out.path() + QStringLiteral("/blocker");
    station.seed(blocker, "a file");
    const TReportData& text = savingInto("text-report.lua", blocker + QStringLiteral("/reports"));
    w().AutoSaveReport(text);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Report saving failed (%1/reports/): the folder cannot be made: "
                                                     "\u201C%1\u201D is not a folder")
                                          .arg(blocker)});
    EXPECT_EQ(w().autoSaveFailures().reports, 1);
}

// "Save As" of the automatic save onto an existing file asks as the menu's save does: No shows the
// dialog again, Yes replaces the file.
TEST_F(MainReports, ScanSavedAsAnExistingFileReplacesItOnlyWhenAsked)
{
    ASSERT_NO_FATAL_FAILURE(decode());
    hbx::ui::FrmSettings& s = *w().Settings;
    s.CBAutoSave->setChecked(true);
    s.DEAutoSaveDir->SetDirectory(out.path());
    s.CBAutoSaveAs->setChecked(true);
    s.CBAutoSaveAllowCancel->setChecked(true);
    const QString file = out.path() + QStringLiteral("/old.png");
    station.seed(file, "old");
    const QString question = QStringLiteral("“%1” already exists.\nDo you want to replace it?").arg(file);

    station.dialogs.files = {file};
    station.dialogs.buttons = {QMessageBox::No};
    w().AutoSaveScan();
    QStringList kinds;
    for (const auto& a : station.dialogs.asked)
        kinds << a.kind;
    EXPECT_EQ(kinds, (QStringList{"save", "message", "save"})); // the second dialog cancelled
    EXPECT_EQ(messages(), QStringList{question});
    EXPECT_EQ(station.dialogs.asked[2].start, file);
    EXPECT_EQ(readFile(file), QByteArray("old"));

    station.dialogs.asked.clear();
    station.dialogs.files = {file};
    station.dialogs.buttons = {QMessageBox::Yes};
    w().AutoSaveScan();
    EXPECT_EQ(messages(), QStringList{question});
    EXPECT_TRUE(readFile(file).startsWith("\x89PNG"));
    EXPECT_EQ(w().statusText(), QStringLiteral("Auto-saved “%1”").arg(file));
    EXPECT_EQ(filesIn(out.path()), QStringList{"old.png"});
}

TEST_F(MainReports, PrintsGoThroughTenTemporaryNamesAndHtmlAsPdf)
{
    ASSERT_NO_FATAL_FAILURE(decode("CENTRE 51", "EDGE 51",
                                   QStringLiteral("CBAuditLogEnable_Checked=1\nFNEAuditLogFile_FileName=%1\n")
                                       .arg(station.auditLog())
                                       .toUtf8()));
    StubSpooler lp;
    const TReportData& text = type("text-report.lua");
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(w().PrintReport(text, 1, false, false));
    const QStringList args = lp.args();
    ASSERT_EQ(args.size(), 11);
    EXPECT_TRUE(args[0].endsWith(QStringLiteral("/jex-print-report0.txt")));
    EXPECT_TRUE(args[9].endsWith(QStringLiteral("/jex-print-report9.txt")));
    EXPECT_EQ(args[10], args[0]);
    EXPECT_TRUE(readFile(lp.printed() + QStringLiteral("/10-jex-print-report0.txt")).contains("EDGE"));

    ASSERT_TRUE(w().PrintReport(type("html-report.lua"), 0, false, false));
    ASSERT_EQ(lp.args().size(), 12);
    EXPECT_TRUE(lp.args()[11].endsWith(QStringLiteral("/jex-print-report1.pdf")));
    const QString pdf = lp.printed() + QStringLiteral("/11-jex-print-report1.pdf");
    EXPECT_TRUE(readFile(pdf).startsWith("%PDF"));
    EXPECT_GT(hbx::ui::test::inkOnFirstPage(pdf), 20);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
    // The report's own temporary name is audited.
    const QStringList audit = station.auditMessages(app::asScan);
    EXPECT_EQ(audit.filter(QStringLiteral("Report print: ")).size(), 12);
    EXPECT_TRUE(audit.contains(QStringLiteral("Report print: “%1”").arg(
        QFileInfo(lp.args()[11]).path() + QStringLiteral("/jex-print-report1.html"))));
}

TEST_F(MainReports, FailingSpoolerIsShownAndNothingIsAudited)
{
    ASSERT_NO_FATAL_FAILURE(decode("CENTRE 51", "EDGE 51",
                                   QStringLiteral("CBAuditLogEnable_Checked=1\nFNEAuditLogFile_FileName=%1\n")
                                       .arg(station.auditLog())
                                       .toUtf8()));
    StubSpooler lp(true);
    EXPECT_FALSE(w().PrintReport(type("text-report.lua"), 0, false, false));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Printing failed: lp: Error - no default destination available.")});
    // Neither a print nor a save of the print's temporary file.
    const QStringList audit = station.auditMessages(app::asScan);
    EXPECT_TRUE(audit.filter(QRegularExpression(QStringLiteral("^Report (save|print): "))).isEmpty())
        << audit.join(u'\n').toStdString();
}

TEST_F(MainReports, MenuSavesOpenOnlyWhenAskedAndARemovedTypeIsForgotten)
{
    ASSERT_NO_FATAL_FAILURE(decode());
    QList<QUrl> opened;
    bool viewerInstalled = true;
    w().OpenDocument = [&](const QUrl& url) {
        opened << url;
        return viewerInstalled;
    };
    w().CurrentCode = 1;
    TReportData& text = type("text-report.lua");
    text.CBShowInMenu->setChecked(true);
    windows->reports->UpdateReportMenuIndexes();
    w().UpdateReportMenus();
    QAction* item = nullptr;
    for (QAction* a : w().MISaveReport->actions())
        if (a->text() == text.Name)
            item = a;
    ASSERT_NE(item, nullptr);

    w().MIOpenReport->setChecked(false);
    const QString first = out.path() + QStringLiteral("/menu.txt");
    station.dialogs.files.push_back(first);
    item->trigger();
    EXPECT_TRUE(readFile(first).contains("EDGE"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(station.dialogs.asked.back().title, QStringLiteral("Save verification report “%1”").arg(text.Name));
    EXPECT_EQ(w().LastSavedReport, text.FileName);
    EXPECT_EQ(w().ActSaveLastReport->text(), QStringLiteral("Save &Report: “%1”").arg(text.Name));
    ASSERT_NE(w().propStorage(), nullptr);
    EXPECT_EQ(w().propStorage()->DoReadString(QStringLiteral("reports"), QStringLiteral("LastSavedReport"), {}),
              text.FileName);

    w().MIOpenReport->setChecked(true);
    const QString again = out.path() + QStringLiteral("/again.txt");
    station.dialogs.files.push_back(again);
    w().ActSaveLastReportExecute();
    EXPECT_TRUE(QFileInfo::exists(again));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(again)});

    // Nothing on the station can open it: the operator is told, and the report is saved all the same.
    viewerInstalled = false;
    const QString unopened = out.path() + QStringLiteral("/unopened.txt");
    station.dialogs.files.push_back(unopened);
    w().ActSaveLastReportExecute();
    EXPECT_TRUE(QFileInfo::exists(unopened));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(messages().value(messages().size() - 1),
              QStringLiteral("The report “%1” was saved, but no program to open it was found: a document viewer "
                             "and xdg-open are needed.")
                  .arg(unopened));

    text.CBShowInMenu->setChecked(false);
    windows->reports->UpdateReportMenuIndexes();
    w().UpdateReportMenus();
    EXPECT_TRUE(w().LastSavedReport.isEmpty());
    EXPECT_EQ(w().ActSaveLastReport->text(), QStringLiteral("Save &Report"));
    EXPECT_FALSE(w().ActSaveLastReport->isEnabled());
    const size_t asked = station.dialogs.asked.size();
    w().ActSaveLastReportExecute();
    EXPECT_EQ(station.dialogs.asked.size(), asked);
}

// A loaded scan's reports carry that scan's own user data: the value the operator entered for the
// scan before (a datum kept from scan to scan) is not handed to a loaded scan that has none.
TEST_F(MainReports, LoadedScanReportsCarryItsOwnUserData)
{
    ASSERT_NO_FATAL_FAILURE(decode());
    QTemporaryDir saved;
    const QString older = saved.filePath(QStringLiteral("older.png"));
    w().verifier().SaveScan(older); // no user data yet: an older scan
    hbx::ui::FrmUserData& form = requiredBatch("Batch number");
    form.FindEntry(QStringLiteral("Batch"))->SetValue(QStringLiteral("LOT-42"));
    const QString dir = out.path() + QStringLiteral("/new");
    w().AutoSaveReport(savingInto("text-report.lua", dir));
    const QByteArray first = readFile(dir + QStringLiteral("/CENTRE_51.txt"));
    ASSERT_TRUE(first.contains("Batch number:") && first.contains("LOT-42")) << first.toStdString();

    w().LoadScanFile(older, false);
    ASSERT_EQ(w().verifier().Codes.size(), 2U);
    const QString loaded = out.path() + QStringLiteral("/loaded");
    w().AutoSaveReport(savingInto("text-report.lua", loaded));
    const QByteArray report = readFile(loaded + QStringLiteral("/CENTRE_51.txt"));
    EXPECT_FALSE(report.isEmpty());
    EXPECT_FALSE(report.contains("Batch")) << report.toStdString();
    // The value stays in the window for the next new scan.
    EXPECT_EQ(form.FindEntry(QStringLiteral("Batch"))->GetValue(), QStringLiteral("LOT-42"));
}

TEST_F(MainReports, RequiredUserDataIsAskedForAndACancelSavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(decode());
    hbx::ui::FrmUserData& form = requiredBatch("Batch");
    const QString dir = out.path() + QStringLiteral("/user");
    TReportData& text = savingInto("text-report.lua", dir);
    text.CBAllowCancel->setChecked(true);

    int shown = 0;
    QTimer::singleShot(0, &form, [&] {
        ++shown;
        form.reject();
    });
    w().AutoSaveReport(text);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(filesIn(dir).isEmpty());

    QTimer::singleShot(0, &form, [&] {
        ++shown;
        form.FindEntry(QStringLiteral("Batch"))->SetValue(QStringLiteral("B42"));
        form.accept();
    });
    w().AutoSaveReport(text);
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(filesIn(dir).size(), 2);
    EXPECT_TRUE(readFile(dir + QStringLiteral("/CENTRE_51.txt")).contains("B42"));
    // Filled in: not asked again.
    w().AutoSaveReport(text);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(filesIn(dir).size(), 4);
}

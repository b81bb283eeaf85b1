// Scan files in the main window on the offscreen platform, with the real engine and decode manager:
// plain 16-bit PNG images of one rendered Data Matrix stand for camera images, decoded again from
// the command line or a drop; saved scans come back with their stored codes and no decode.
#include "hbx/ui/frm_main.h"

#include "harness/station.h"
#include "harness/symbol_image.h"
#include "hbx/app/command_line.h"
#include "hbx/app/hbx_verifier.h"
#include "../src/frm_user_data.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

using hbx::ui::FrmMain;
using hbx::ui::ImageHandlers;
using hbx::ui::test::Station;
using hbx::ui::test::waitFor;
using hbx::ui::test::writeDataMatrixImage;
namespace app = hbx::app;

namespace {

// The messages of the first code after each decode, in order.
class DecodeLog {
public:
    app::DecMgrApi api()
    {
        app::DecMgrApi a;
        a.decode = [this, real = a.decode](void* h, int32_t param) {
            const int n = real(h, param);
            char buf[256] = {};
            const bool got = n > 0 && hbx_dec_mgr_get_transmitted_msg(h, buf, sizeof buf, 0) >= 0;
            std::lock_guard lock(mutex_);
            messages_ << (got ? QString::fromUtf8(buf) : QString());
            return n;
        };
        return a;
    }
    QStringList messages()
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    QStringList messages_;
};

class MainFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(images.isValid());
        ASSERT_TRUE(writeDataMatrixImage(image("a.png"), "A 54"));
        ASSERT_TRUE(writeDataMatrixImage(image("b.png"), "B 54"));
    }

    QString image(const char* name) const { return images.filePath(QString::fromUtf8(name)); }

    // The window on a fresh station; with storage, on the settings file (seeded first when given).
    FrmMain& start(bool storage = true, const QByteArray& settings = {},
                   const QString& programFolder = QStringLiteral(HBX_STAGE_DIR))
    {
        window.reset(); // before the configuration files it holds
        if (!settings.isEmpty())
            station.seedSettings(settings);
        FrmMain::Options options(programFolder);
        options.decMgr = log.api();
        window = std::make_unique<FrmMain>(station.open(), station.dialogs, options);
        if (storage)
            window->InitSettingsStorage();
        return *window;
    }

    // The arguments, "A" and "B" standing for the two images.
    void run(const char* args)
    {
        QStringList list = QString::fromUtf8(args).split(u' ', Qt::SkipEmptyParts);
        for (QString& arg : list)
            if (arg == QStringLiteral("A") || arg == QStringLiteral("B"))
                arg = image(arg == QStringLiteral("A") ? "a.png" : "b.png");
        window->ProcessCommandLine(app::ParseCommandLine(list));
    }

    // The loaded image decoded again until its results are shown.
    void decode()
    {
        window->ActDecodeExecute();
        ASSERT_TRUE(waitFor([&] { return !window->verifier().Decoding(); }));
    }

    QString message(size_t code) const { return window->verifier().Codes.at(code).Message; }

    QStringList texts() const { return station.dialogs.texts(); }

    Station station;
    DecodeLog log;
    QTemporaryDir images;
    std::unique_ptr<FrmMain> window;
};

// Drops a list of files on the window as a file manager would, Shift held or not.
void drop(FrmMain& w, const QStringList& files, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    // The drop goes where the drag entered and was taken.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&w, &event);
    QCoreApplication::processEvents(); // the drop is handled once it has ended
}

} // namespace

// "-r" decodes again the scans named after it, each to its end before the next loads; before it
// the scans only load. Plain images have no stored codes.
TEST_F(MainFilesTest, CommandLineRedecodesOnlyTheScansAfterR)
{
    struct Case {
        const char* args;
        QStringList decoded;
        const char* current;
        bool saveEnabled;
    };
    const QString a = image("a.png");
    const QString b = image("b.png");
    const Case cases[] = {
        {"-r A B", {QStringLiteral("A 54"), QStringLiteral("B 54")}, "B", true},
        {"A -r", {}, "A", false},
        {"A -r B", {QStringLiteral("B 54")}, "B", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        FrmMain& w = start();
        const QStringList before = log.messages();
        run(c.args);
        EXPECT_EQ(log.messages().mid(before.size()), c.decoded);
        const QString current = QString::fromUtf8(c.current) == QStringLiteral("A") ? a : b;
        EXPECT_EQ(w.CurrentScanFile, current);
        EXPECT_EQ(w.ActSaveScan->isEnabled(), c.saveEnabled);
        EXPECT_TRUE(w.ActDecode->isEnabled());
        EXPECT_FALSE(w.verifier().Decoding());
        if (c.saveEnabled)
            EXPECT_EQ(w.statusText(), QStringLiteral("Found codes: 1"));
        else
            EXPECT_EQ(w.statusText(), QStringLiteral("Loaded \u201C%1\u201D").arg(current));
        EXPECT_TRUE(texts().isEmpty()) << texts().join(u'\n').toStdString();
    }
}

// "-p" loads the scan loaded last (the full path the settings file keeps), decoded again with "-r";
// without a recent file, or without a settings file, nothing loads.
TEST_F(MainFilesTest, CommandLineReopensTheMostRecentScan)
{
    FrmMain& w = start();
    run("-p");
    EXPECT_TRUE(w.CurrentScanFile.isEmpty());
    EXPECT_TRUE(w.statusText().isEmpty());

    // A relative name is kept with its full path.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(images.path());
    w.ProcessCommandLine(app::ParseCommandLine({QStringLiteral("a.png")}));
    QDir::setCurrent(cwd);
    EXPECT_EQ(w.propStorage()->DoReadString(QStringLiteral("RecentFiles"), QStringLiteral("FileName"), {}), image("a.png"));

    start(true, "[RecentFiles]\nFileName=" + image("b.png").toUtf8() + "\n");
    run("-p -r");
    EXPECT_EQ(window->CurrentScanFile, image("b.png"));
    EXPECT_EQ(log.messages().last(), QStringLiteral("B 54"));

    start(false);
    run("-p");
    EXPECT_TRUE(window->CurrentScanFile.isEmpty());
}

// A decoded scan saved by the operator comes back with its codes and no decode; it cannot be
// saved again until it is decoded again. The folder is kept for the next save, and a folder that
// is gone gives the station's data folder.
TEST_F(MainFilesTest, SavedScanLoadsWithItsCodesAndNoDecode)
{
    FrmMain& w = start(true, "[RecentDirs]\nLastSavedScan=/no/such/folder\n");
    w.LoadScanFile(image("a.png"), true);
    ASSERT_TRUE(waitFor([&] { return !w.verifier().Decoding(); }));
    ASSERT_EQ(w.verifier().Codes.size(), 1u);
    ASSERT_TRUE(w.ActSaveScan->isEnabled());
    // The only code is verified after the decode.
    const app::TDecodeInfo decoded = w.verifier().Codes[0];
    ASSERT_TRUE(decoded.Verified && decoded.Graded);
    const QString gradeText = w.PnlISOGrade->text();
    ASSERT_FALSE(gradeText.isEmpty());
    // The operator's user data goes with the scan.
    hbx::ui::FrmUserData userData(&w);
    w.JoinUserDataWindow(userData);
    app::UserDatumTemplate batch;
    batch.Id = QStringLiteral("Batch");
    batch.Title = QStringLiteral("Batch");
    batch.Value = QStringLiteral("B42");
    batch.Default = QStringLiteral("B42");
    // Entered in the user-data window: the save hands the window's entries to the engine.
    ASSERT_TRUE(userData.UpdateDatum(batch, true));

    QTemporaryDir saved;
    const QString file = saved.filePath(QStringLiteral("scan.png"));
    station.dialogs.files = {file};
    w.ActSaveScan->trigger();
    ASSERT_EQ(station.dialogs.asked.size(), 1u);
    EXPECT_EQ(station.dialogs.asked[0].title, QStringLiteral("Save Scan File"));
    // Not the working folder, wherever the program was started: the station's own data folder.
    EXPECT_EQ(QFileInfo(station.dialogs.asked[0].start).absolutePath(),
              QDir::cleanPath(station.conf().folders().perUser));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(w.statusText(), QStringLiteral("Saved \u201C%1\u201D").arg(file));
    EXPECT_EQ(w.CurrentScanFile, file);
    EXPECT_EQ(w.GetRecentDir(QStringLiteral("LastSavedScan")), saved.path());

    const qsizetype decodes = log.messages().size();
    station.dialogs.files = {file};
    w.ActLoadScan->trigger();
    EXPECT_EQ(log.messages().size(), decodes);
    ASSERT_EQ(w.verifier().Codes.size(), 1u);
    EXPECT_EQ(message(0), QStringLiteral("A 54"));
    const app::TDecodeInfo& loaded = w.verifier().Codes[0];
    EXPECT_TRUE(loaded.FromFile);
    EXPECT_TRUE(loaded.Verified);
    EXPECT_EQ(loaded.Grade, decoded.Grade);
    EXPECT_EQ(loaded.Aperture, decoded.Aperture);
    EXPECT_EQ(w.CurrentCode, 0);
    EXPECT_EQ(w.PnlISOGrade->text(), gradeText);
    ASSERT_EQ(userData.Count(), 1);
    EXPECT_EQ(userData.GetDatum(0)->Id, QStringLiteral("Batch"));
    EXPECT_EQ(userData.GetDatum(0)->Value, QStringLiteral("B42"));
    EXPECT_TRUE(userData.GetDatum(0)->FromScan);
    EXPECT_EQ(w.statusText(), QStringLiteral("Loaded \u201C%1\u201D").arg(file));
    EXPECT_FALSE(w.ActSaveScan->isEnabled());
    EXPECT_TRUE(w.ActDecode->isEnabled());
    EXPECT_TRUE(w.ActShowDPMImage->isEnabled());
    EXPECT_EQ(w.imageHandlers(), ImageHandlers::Results);

    decode();
    EXPECT_TRUE(w.ActSaveScan->isEnabled());
    station.dialogs.files = {};
    w.ActSaveScan->trigger();
    EXPECT_EQ(QFileInfo(station.dialogs.asked.back().start).absolutePath(), saved.path());
}

// A scan an earlier version stored with the operator's pass grade of 7.2 loads with the pass grade
// 4, and the operator is told once which stored value was brought into range; a file that loads as
// stored says nothing.
TEST_F(MainFilesTest, StoredValueBroughtIntoRangeIsSaidOnce)
{
    FrmMain& w = start();
    const QString file = QStringLiteral(HBX_SOURCE_DIR "/decmgr/fuzz/corpus/pass-grade-7.png");
    w.LoadScanFile(file, false);
    ASSERT_EQ(w.verifier().Codes.size(), 1u);
    EXPECT_EQ(w.verifier().Codes[0].PassGrade, 4.0);
    const QString said = QStringLiteral("\u201C%1\u201D holds values beyond what a scan keeps now; they were brought "
                                        "into range:\ncode 1: pass grade 7.2 loaded as 4")
                             .arg(file);
    EXPECT_EQ(texts(), QStringList{said});
    w.LoadScanFile(image("a.png"), false);
    EXPECT_EQ(texts(), QStringList{said});
}

// Saving onto an existing file asks first: No shows the dialog again, Yes puts the new scan in the
// old one's place through a temporary file of the same folder, audited under its own name. A
// save that fails says so and changes nothing.
TEST_F(MainFilesTest, SaveOntoAnExistingFileReplacesItOnlyWhenAsked)
{
    station.seedAuditLog();
    FrmMain& w = start();
    w.LoadScanFile(image("b.png"), true);
    ASSERT_TRUE(waitFor([&] { return !w.verifier().Decoding(); }));
    QTemporaryDir saved;
    const QString file = saved.filePath(QStringLiteral("old.png"));
    station.seed(file, "old");

    station.dialogs.files = {file};
    station.dialogs.buttons = {QMessageBox::No};
    w.ActSaveScanExecute();
    ASSERT_EQ(station.dialogs.asked.size(), 3u); // file, question, file again (cancelled)
    EXPECT_EQ(station.dialogs.asked[1].text, QStringLiteral("\u201C%1\u201D already exists.\nDo you want to replace it?").arg(file));
    EXPECT_EQ(station.dialogs.asked[1].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(station.dialogs.asked[2].start, file);
    EXPECT_EQ(hbx::ui::test::readFile(file), QByteArray("old"));
    EXPECT_EQ(w.CurrentScanFile, image("b.png"));

    station.dialogs.files = {file};
    station.dialogs.buttons = {QMessageBox::Yes};
    w.ActSaveScanExecute();
    EXPECT_EQ(w.CurrentScanFile, file);
    EXPECT_EQ(QDir(saved.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.png")});
    EXPECT_EQ(station.auditMessages(app::asScan), QStringList{QStringLiteral("Scan file save: \u201C%1\u201D").arg(file)});
    w.LoadScanFile(file, false);
    ASSERT_EQ(w.verifier().Codes.size(), 1u);
    EXPECT_EQ(message(0), QStringLiteral("B 54"));

    // Into a folder that does not exist: the engine's message, nothing else changes.
    decode();
    const qsizetype asked = station.dialogs.asked.size();
    station.dialogs.files = {saved.filePath(QStringLiteral("gone/new.png"))};
    w.ActSaveScanExecute();
    ASSERT_EQ(station.dialogs.asked.size(), size_t(asked + 2));
    EXPECT_EQ(station.dialogs.asked.back().icon, QMessageBox::Critical);
    EXPECT_TRUE(station.dialogs.asked.back().text.startsWith(QStringLiteral("Scan saving failed (%1)").arg(saved.filePath(QStringLiteral("gone/new.png")))))
        << station.dialogs.asked.back().text.toStdString();
    EXPECT_EQ(w.CurrentScanFile, file);
    EXPECT_EQ(w.GetRecentDir(QStringLiteral("LastSavedScan")), saved.path());
}

// A file that is no scan, or one the decode manager refuses: the status says the load failed, the
// message names the file and why it was refused, and the last scan's codes are gone.
TEST_F(MainFilesTest, DamagedScanFileFailsWithItsMessage)
{
    FrmMain& w = start();
    const QString bad = image("bad.png");
    station.seed(bad, "\x89PNG\r\n\x1a\nnot a png");
    struct Case {
        const char* name;
        QString file;
        QString why; // what the message says after the file's name
    };
    const Case cases[] = {
        {"not a PNG", bad, QStringLiteral("Scan load error: PNG: ")},
        {"a grade no station gives",
         QStringLiteral(HBX_SOURCE_DIR "/decmgr/fuzz/corpus/grade-999999.png"), QStringLiteral("Scan load error: ")},
        {"no such file", image("missing.png"), QStringLiteral("File error: No such file or directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.LoadScanFile(image("a.png"), true);
        ASSERT_TRUE(waitFor([&] { return !w.verifier().Decoding(); }));
        ASSERT_FALSE(w.verifier().Codes.empty());
        const qsizetype shown = texts().size();
        w.LoadScanFile(c.file, false);
        EXPECT_EQ(w.statusText(), QStringLiteral("Loading \u201C%1\u201D failed").arg(c.file));
        ASSERT_EQ(texts().size(), shown + 1);
        const QString message = texts().back();
        const QString head = QStringLiteral("Scan loading failed (%1): %2").arg(c.file, c.why);
        EXPECT_TRUE(message.startsWith(head)) << message.toStdString();
        // Beyond the status's generic text, a reason the operator can act on.
        EXPECT_GT(message.size(), QStringLiteral("Scan loading failed (%1): Scan load error").arg(c.file).size())
            << message.toStdString();
        EXPECT_TRUE(w.verifier().Codes.empty());
        EXPECT_EQ(w.CurrentScanFile, image("a.png"));
    }
}

// Only the first dropped file counts: a PNG in any letter case loads, Shift decodes it again, and
// any other type is refused by its extension as dropped.
TEST_F(MainFilesTest, DroppedFilesLoadByTheirExtension)
{
    FrmMain& w = start();
    const QString upper = image("X.PNG");
    ASSERT_TRUE(QFile::copy(image("a.png"), upper));
    const QString jpeg = image("x.jpg");
    ASSERT_TRUE(QFile::copy(image("a.png"), jpeg));

    drop(w, {upper, image("b.png")});
    EXPECT_EQ(w.CurrentScanFile, upper);
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_FALSE(w.ActSaveScan->isEnabled());

    drop(w, {image("b.png")}, Qt::ShiftModifier);
    EXPECT_EQ(w.CurrentScanFile, image("b.png"));
    ASSERT_TRUE(waitFor([&] { return !w.verifier().Decoding(); }));
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("B 54")});
    EXPECT_EQ(w.statusText(), QStringLiteral("Found codes: 1"));

    // A drop while the last one's decode runs cancels that decode before the file loads.
    drop(w, {image("a.png")}, Qt::ShiftModifier);
    drop(w, {upper});
    EXPECT_FALSE(w.verifier().Decoding());
    EXPECT_EQ(w.CurrentScanFile, upper);
    EXPECT_TRUE(w.verifier().Codes.empty());
    EXPECT_FALSE(w.ActCancelDecode->isEnabled());
    EXPECT_FALSE(w.ActSaveScan->isEnabled());
    EXPECT_TRUE(w.ActDecode->isEnabled());
    drop(w, {image("b.png")}, Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return !w.verifier().Decoding(); }));

    drop(w, {jpeg});
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Cannot open files of type \u201C.jpg\u201D.")});
    EXPECT_EQ(w.CurrentScanFile, image("b.png"));
    EXPECT_EQ(w.verifier().Codes.size(), 1u);
}

// The scan tool beside the program gets the current scan as its one argument and runs on its own;
// without a current scan only the message shows, and without the tool nothing happens.
TEST_F(MainFilesTest, ScanToolStartsOnTheCurrentScan)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QFileInfo& entry : QDir(QStringLiteral(HBX_STAGE_DIR)).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        ASSERT_TRUE(QFile::link(entry.absoluteFilePath(), folder.filePath(entry.fileName())));
    FrmMain& w = start(true, {}, folder.path());
    w.ActOpenInScanlab->trigger();
    EXPECT_TRUE(texts().isEmpty());

    const QString tool = folder.filePath(QStringLiteral("scanlab"));
    const QString out = folder.filePath(QStringLiteral("scanlab.out"));
    station.seed(tool, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + out.toUtf8() + ".tmp\"\nmv \"" + out.toUtf8() +
                           ".tmp\" \"" + out.toUtf8() + "\"\n");
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    w.ActOpenInScanlab->trigger();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("No filename to open in scanlab")});
    EXPECT_FALSE(QFileInfo::exists(out));

    w.LoadScanFile(image("a.png"), false);
    w.ActOpenInScanlab->trigger();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(out); }, 10000));
    EXPECT_EQ(hbx::ui::test::readFile(out), ("1|" + image("a.png")).toUtf8());
}

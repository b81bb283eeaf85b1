// The main window with the simulated reader on the offscreen platform: readers coming and going,
// the calibration warnings, the crop rectangle and its section of the settings file, live scanning
// with one frame in flight, and decoding the final image.
#include "hbx/ui/frm_main.h"

#include "harness/reader_station.h"
#include "harness/station.h"
#include "harness/two_symbols.h"
#include "../src/splitter_bar.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/ini_file.h"
#include "hbx/ui/camera_view.h"
#include "hbx/ui/frm_reader_info.h"
#include "hbx/ui/frm_settings.h"
#include "hbx/ui/windows.h"

#include <hbx/reader_sim.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using hbx::ui::FrmMain;
using hbx::ui::test::click;
using hbx::ui::test::daysAgo;
using hbx::ui::test::ReaderStation;
using hbx::ui::test::Station;
using hbx::ui::test::waitFor;
namespace ht = hbx::test;
namespace app = hbx::app;

namespace {

constexpr uint8_t kGetScan = 0xB1;

// The reader shows two Data Matrix symbols, one at the centre and one near the left edge.
void showTwoSymbols(int id)
{
    const ht::Rendered r = hbx::ui::test::twoDataMatrixScene("CENTRE 51", 640, "EDGE 51", 200);
    ASSERT_EQ(hbxr_sim_set_scene_image(id, r.image.get()->data, 1280, 960), 0);
}

// A decode manager whose decode, once it has located the codes, goes on until it is cancelled, so
// that the decode is still running while the test works with the window. With lateLocate it
// reports one more code after the cancel, as a search does that locates a code between two looks
// at the cancel.
class HeldDecode {
public:
    explicit HeldDecode(bool lateLocate = false) : lateLocate_(lateLocate) {}

    app::DecMgrApi api()
    {
        app::DecMgrApi a;
        a.set_continue_callback = [this, real = a.set_continue_callback](void* h, TDecMgrContinueCallback cb,
                                                                          void* user) {
            if (cb != nullptr) {
                user_ = user;
                cb_ = cb;
            }
            return real(h, cb, user);
        };
        a.set_locate_callback = [this, real = a.set_locate_callback](void* h, TDecMgrLocateCallback cb, void* user) {
            if (cb != nullptr) {
                locateUser_ = user;
                locate_ = cb;
            }
            return real(h, cb, user);
        };
        a.decode = [this, real = a.decode](void* h, int32_t param) {
            const int n = real(h, param);
            held_ = true;
            QDeadlineTimer deadline(30000);
            while (cb_.load()(user_.load()) != 0 && !deadline.hasExpired())
                QThread::yieldCurrentThread();
            held_ = false;
            if (lateLocate_) {
                const iquad late{{{10, 10}, {40, 10}, {40, 40}, {10, 40}}};
                locate_.load()(locateUser_.load(), n, &late);
                lateLocated_ = true;
            }
            return n;
        };
        return a;
    }
    // The decode has located its codes and waits for the cancel.
    bool held() const { return held_; }
    bool lateLocated() const { return lateLocated_; }

private:
    const bool lateLocate_;
    std::atomic<TDecMgrContinueCallback> cb_{nullptr};
    std::atomic<void*> user_{nullptr};
    std::atomic<TDecMgrLocateCallback> locate_{nullptr};
    std::atomic<void*> locateUser_{nullptr};
    std::atomic<bool> held_{false};
    std::atomic<bool> lateLocated_{false};
};

QPoint centreOf(const app::IQuad& q)
{
    return QPoint((q.p[0].x + q.p[2].x) / 2, (q.p[0].y + q.p[2].y) / 2);
}

int getScans(int id)
{
    int n = 0;
    for (int i = 0, count = hbxr_sim_request_count(id); i < count; ++i) {
        hbxr_sim_request r{};
        if (hbxr_sim_get_request(id, i, &r, nullptr, 0) >= 0 && r.kind == HBXR_SIM_CONTROL && r.request == kGetScan)
            ++n;
    }
    return n;
}

} // namespace

TEST(FrmMainReaders, FollowHotPlugAndSelectReaders)
{
    ReaderStation s;
    const int64_t calibrated = daysAgo(1);
    s.seedCalibration(0x12345, calibrated);
    FrmMain& w = s.start();
    EXPECT_EQ(w.statusText(), QStringLiteral("Found readers: 0"));
    EXPECT_FALSE(w.ActStartScanning->isEnabled());
    EXPECT_FALSE(w.MIReaderChoose->menuAction()->isEnabled());

    // The first reader is selected by itself.
    const int first = hbxr_sim_attach(HBXR_SIM_FACTORY, 0x12345);
    ASSERT_TRUE(waitFor([&] { return w.CurrentReader == QStringLiteral("12345"); }));
    EXPECT_EQ(w.statusText(), QStringLiteral("Selected reader: 12345 \u2013 Last calibrated: ") +
                                  app::HbxVerifier::UnixTimeToText(calibrated, false));
    EXPECT_TRUE(w.ActStartScanning->isEnabled());
    EXPECT_TRUE(w.ActCalibrate->isEnabled());
    EXPECT_FALSE(w.ActStopScanning->isEnabled());
    EXPECT_TRUE(s.messages().isEmpty()) << s.messages().join(u'|').toStdString();

    // A second one leaves the first active; its item, upper-case hex, is not checked.
    const int second = hbxr_sim_attach(HBXR_SIM_FACTORY, 0xABCDE);
    ASSERT_TRUE(waitFor([&] { return w.MIReaderChoose->actions().size() == 2; }));
    QList<QAction*> items = w.MIReaderChoose->actions();
    EXPECT_EQ(w.CurrentReader, QStringLiteral("12345"));
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_EQ(items[1]->text(), QStringLiteral("ABCDE"));
    EXPECT_FALSE(items[1]->isChecked());
    // The reader-information window lists them too, the active one selected.
    QListWidget* list = s.windows->readerInfo->LBChooseReader;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("ABCDE"));
    EXPECT_EQ(list->currentRow(), 0);

    // Choosing the uncalibrated one says so and leaves the date out of the status.
    items[1]->trigger();
    EXPECT_EQ(w.CurrentReader, QStringLiteral("ABCDE"));
    EXPECT_EQ(w.statusText(), QStringLiteral("Selected reader: ABCDE"));
    EXPECT_EQ(s.messages(), QStringList{QStringLiteral("Reader not calibrated.  Please calibrate before using.")});
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_EQ(list->currentRow(), 1);
    // Chosen in that window, the first is active again.
    list->setCurrentRow(0);
    EXPECT_EQ(w.CurrentReader, QStringLiteral("12345"));
    EXPECT_TRUE(items[0]->isChecked());

    // It leaves: the one left is selected again.
    hbxr_sim_detach(second);
    ASSERT_TRUE(waitFor([&] { return w.CurrentReader == QStringLiteral("12345"); }));

    // Unplugging the only reader while scanning stops the scan and disables scanning and calibration.
    ASSERT_TRUE(s.startScanning());
    hbxr_sim_detach(first);
    ASSERT_TRUE(waitFor([&] { return w.CurrentReader.isEmpty() && !w.verifier().Scanning(); }));
    // The scan can end on its own (the device is gone) before the reader list is enumerated again,
    // whose count then comes last; otherwise the list's stop of the scan does.
    ASSERT_TRUE(waitFor([&] {
        return w.statusText() == QStringLiteral("Stopped scanning") || w.statusText() == QStringLiteral("Found readers: 0");
    }));
    EXPECT_FALSE(w.ActStartScanning->isEnabled());
    EXPECT_FALSE(w.ActStopScanning->isEnabled());
    EXPECT_FALSE(w.ActCalibrate->isEnabled());
    EXPECT_FALSE(w.MIReaderChoose->menuAction()->isEnabled());
}

TEST(FrmMainReaders, CalibrationReminderExpiresAtItsDayCount)
{
    struct Case {
        const char* remindDays;
        double age; // days
        bool warned;
    };
    const Case cases[] = {
        {"30", 30.001, true},  // exactly 30 whole days
        {"30", 29.99, false},
        {"0", 400, false},     // 0: no reminder
        {"x", 400, false},     // invalid: no reminder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remindDays << " days, calibrated " << c.age << " days ago");
        ReaderStation s;
        s.seedCalibration(0x12345, daysAgo(c.age));
        FrmMain& w = s.start(QByteArray("[TApplication.FrmSettings]\nEdtCalibRemindDays_Text=") + c.remindDays + "\n");
        s.windows->settings->EdtCalibRemindDays->setText(QString::fromLatin1(c.remindDays));
        hbxr_sim_attach(HBXR_SIM_FACTORY, 0x12345);
        ASSERT_TRUE(waitFor([&] { return w.CurrentReader == QStringLiteral("12345"); }));
        EXPECT_EQ(s.messages().contains(QStringLiteral("Reader calibration expired.  Please recalibrate.")), c.warned);
        EXPECT_EQ(w.statusText().contains(QStringLiteral("Last calibrated")), !c.warned);
    }
}

TEST(FrmMainReaders, CropRectangleFollowsClicksAndIsStoredOnlyWhenChanged)
{
    ReaderStation s;
    s.seedCalibration(0xABCDE, daysAgo(1));
    FrmMain& w = s.start();
    hbxr_sim_attach(HBXR_SIM_FACTORY, 0xABCDE);
    ASSERT_TRUE(waitFor([&] { return !w.CurrentReader.isEmpty(); }));
    hbx::ui::CameraView* view = w.PBImage;

    // Not scanning: clicks do nothing.
    click(view, QPoint(10, 10), Qt::LeftButton);
    EXPECT_TRUE(w.CropRect.Empty());

    ASSERT_TRUE(s.startScanning());
    const int cx = view->ImageWidth() / 2;
    const int cy = view->ImageHeight() / 2;
    ASSERT_GT(cx, 60); // the live frames are the reader's preview
    click(view, QPoint(cx + 60, cy - 40), Qt::LeftButton);
    const app::Rect centred{cx - 60, cy - 40, cx + 60, cy + 40};
    EXPECT_EQ(w.CropRect, centred);
    EXPECT_EQ(w.statusText(), QStringLiteral("Scanning (left click to adjust cropping, right click to reset)..."));
    click(view, QPoint(cx, cy), Qt::LeftButton); // the centre: no crop
    EXPECT_TRUE(w.CropRect.Empty());
    click(view, QPoint(cx - 60, cy + 40), Qt::LeftButton);
    EXPECT_EQ(w.CropRect, centred);
    // The next frame draws it.
    ASSERT_TRUE(waitFor([&] { return view->Quads().size() == 1; }));
    EXPECT_EQ(view->Quads()[0].Style, hbx::ui::PersistQuad::kSolid);

    w.ActStopScanning->trigger();
    ASSERT_TRUE(waitFor([&] { return w.ActStartScanning->isEnabled(); }));
    const QString section = QStringLiteral("CropRect.ABCDE");
    const QString file = s.station.settingsFile();
    EXPECT_EQ(app::IniFile(file).readInteger(section, QStringLiteral("Left"), -1), centred.Left);
    EXPECT_EQ(app::IniFile(file).readInteger(section, QStringLiteral("Bottom"), -1), centred.Bottom);

    // Unchanged, the section is not written again (a hand edit survives); a right click resets.
    {
        app::IniFile ini(file);
        ini.writeInteger(section, QStringLiteral("Left"), 7);
        ASSERT_TRUE(ini.flush());
    }
    ASSERT_TRUE(s.startScanning());
    w.ActStopScanning->trigger();
    ASSERT_TRUE(waitFor([&] { return w.ActStartScanning->isEnabled(); }));
    EXPECT_EQ(app::IniFile(file).readInteger(section, QStringLiteral("Left"), -1), 7);
    ASSERT_TRUE(s.startScanning());
    click(view, QPoint(5, 5), Qt::RightButton);
    EXPECT_TRUE(w.CropRect.Empty());
    EXPECT_EQ(w.statusText(), QStringLiteral("Scanning (click on the image to crop)..."));
    w.ActStopScanning->trigger();
    ASSERT_TRUE(waitFor([&] { return w.ActStartScanning->isEnabled(); }));
    EXPECT_EQ(app::IniFile(file).readInteger(section, QStringLiteral("Right"), -1), 0);
}

TEST(FrmMainReaders, CropRectangleSurvivesARestart)
{
    ReaderStation s;
    s.startWithReader(0xABCDE);
    FrmMain* w = &s.w();
    ASSERT_TRUE(s.startScanning());
    const int cx = w->PBImage->ImageWidth() / 2;
    const int cy = w->PBImage->ImageHeight() / 2;
    click(w->PBImage, QPoint(cx + 50, cy + 30), Qt::LeftButton);
    const app::Rect centred{cx - 50, cy - 30, cx + 50, cy + 30};
    ASSERT_EQ(w->CropRect, centred);
    w->ActStopScanning->trigger();
    ASSERT_TRUE(waitFor([&] { return w->ActStartScanning->isEnabled(); }));

    // Other stored values change after it (a splitter, the window's size), and the window closes
    // and writes them.
    w->SplitterMainVert->SetLeft(w->SplitterMainVert->Left() - 40);
    w->resize(1200, 860);
    w->close();
    s.windows.reset();
    const QString section = QStringLiteral("CropRect.ABCDE");
    EXPECT_EQ(app::IniFile(s.station.settingsFile()).readInteger(section, QStringLiteral("Right"), -1), centred.Right);

    // Started again, the reader gets its rectangle back.
    s.startWithReader(0xABCDE);
    EXPECT_EQ(s.w().CropRect, centred);
}

TEST(FrmMainReaders, SlowMainThreadSlowsTheFramesInsteadOfQueuingThem)
{
    ReaderStation s;
    const int id = s.startWithReader();
    FrmMain& w = s.w();
    ASSERT_FALSE(w.CurrentReader.isEmpty());
    ASSERT_TRUE(s.startScanning());

    // The main thread serves nothing for a while: the scan thread hands one frame over and waits.
    const int before = getScans(id);
    QDeadlineTimer busy(1500);
    while (!busy.hasExpired())
        QThread::yieldCurrentThread();
    const int during = getScans(id) - before;
    EXPECT_LE(during, 3); // the frame being shown's successor, and the one read while it waited
    // Served again, the frames go on.
    ASSERT_TRUE(waitFor([&] { return getScans(id) > before + during + 3; }));
    w.ActStopScanning->trigger();
    ASSERT_TRUE(waitFor([&] { return w.ActStartScanning->isEnabled(); }));
}

TEST(FrmMainReaders, UsbErrorMidScanRestoresTheActions)
{
    ReaderStation s;
    const int id = s.startWithReader();
    FrmMain& w = s.w();
    ASSERT_FALSE(w.CurrentReader.isEmpty());
    ASSERT_TRUE(s.startScanning());
    const hbxr_sim_fault unplug{HBXR_SIM_FAULT_UNPLUG, -1, 0, 1, 1000};
    hbxr_sim_inject(id, &unplug);
    ASSERT_TRUE(waitFor([&] { return s.messages().contains(QStringLiteral("USB error")); }));
    ASSERT_TRUE(waitFor([&] { return !w.ActStopScanning->isEnabled(); }));
    // The reader list, changed by the same unplug, may report itself after the stop.
    const QString status = w.statusText();
    EXPECT_TRUE(status == QStringLiteral("Stopped scanning") || status.startsWith(QStringLiteral("Found readers")))
        << status.toStdString();
    EXPECT_EQ(w.TBStartStopScan->defaultAction(), w.ActStartScanning);
    // No full frame: nothing to decode or save.
    EXPECT_FALSE(w.ActDecode->isEnabled());
    EXPECT_FALSE(w.ActSaveScan->isEnabled());
    // Back on the bus, the reader is selected again and can scan.
    hbxr_sim_plug(id);
    ASSERT_TRUE(waitFor([&] { return w.CurrentReader == QStringLiteral("12345") && w.ActStartScanning->isEnabled(); }));
}

TEST(FrmMainReaders, DecodeWhileScanningDecodesTheFinalImageInsideTheCrop)
{
    ReaderStation s;
    const int id = s.startWithReader();
    FrmMain& w = s.w();
    ASSERT_FALSE(w.CurrentReader.isEmpty());

    showTwoSymbols(id);

    // Cropped to the centre symbol, Decode while scanning stops the scan and decodes the final
    // image inside the crop.
    ASSERT_TRUE(s.startScanning());
    const int cx = w.PBImage->ImageWidth() / 2;
    const int cy = w.PBImage->ImageHeight() / 2;
    click(w.PBImage, QPoint(cx + 50, cy + 50), Qt::LeftButton);
    ASSERT_FALSE(w.CropRect.Empty());
    w.ActDecode->trigger();
    ASSERT_TRUE(s.decodeFinished()) << s.messages().join(u'|').toStdString();
    EXPECT_EQ(w.statusText(), QStringLiteral("Found codes: 1"));
    ASSERT_EQ(w.verifier().Codes.size(), 1u);
    EXPECT_EQ(w.verifier().Codes[0].Message, QByteArray("CENTRE 51"));
    EXPECT_FALSE(w.verifier().Scanning());

    // Uncropped (a right click resets), both are found and outlined, dashed purple.
    ASSERT_TRUE(s.startScanning());
    click(w.PBImage, QPoint(1, 1), Qt::RightButton);
    w.ActTriggerPress->trigger(); // scanning: the trigger decodes
    ASSERT_TRUE(s.decodeFinished());
    EXPECT_EQ(w.statusText(), QStringLiteral("Found codes: 2"));
    ASSERT_EQ(w.PBImage->Quads().size(), 2u);
    for (const auto& q : w.PBImage->Quads()) {
        EXPECT_EQ(q.Style, hbx::ui::PersistQuad::kDashed);
        EXPECT_EQ(QColor(q.Outline), QColor(0x80, 0x00, 0x80));
    }
    EXPECT_TRUE(w.ActDecode->isEnabled());
    EXPECT_TRUE(w.ActSaveScan->isEnabled());
    EXPECT_FALSE(w.ActCancelDecode->isEnabled());
    EXPECT_TRUE(w.ActStartScanning->isEnabled());
    EXPECT_EQ(w.TBDecodeCancel->defaultAction(), w.ActDecode);
    EXPECT_TRUE(w.LocatedQuadsSnapshot().empty());

    // Cropped again after the whole frame: the crop is drawn on the live frames, not on the last
    // scan's full frame, and its final image holds the centre symbol alone.
    ASSERT_TRUE(s.startScanning());
    click(w.PBImage, QPoint(w.PBImage->ImageWidth() / 2 + 50, w.PBImage->ImageHeight() / 2 + 50), Qt::LeftButton);
    ASSERT_FALSE(w.CropRect.Empty());
    w.ActDecode->trigger();
    ASSERT_TRUE(s.decodeFinished()) << s.messages().join(u'|').toStdString();
    EXPECT_FALSE(s.messages().contains(QStringLiteral("USB error")));
    ASSERT_EQ(w.verifier().Codes.size(), 1u);
    EXPECT_EQ(w.verifier().Codes[0].Message, QByteArray("CENTRE 51"));
}

// The program's simulated reader has nobody to put the next item under it: each scan the trigger
// starts after a scan of its scene shows its next scene, the calibration card first and then the
// sample scenes staged beside the program, in file-name order.
TEST(FrmMainReaders, SimulatedReaderShowsItsNextSceneAtEachScan)
{
    ReaderStation s;
    s.seedCalibration(HBXR_SIM_PROGRAM_SERIAL, daysAgo(1));
    FrmMain& w = s.start();
    hbxr_sim_attach(HBXR_SIM_PROGRAM, HBXR_SIM_PROGRAM_SERIAL);
    ASSERT_TRUE(waitFor([&] { return w.CurrentReader == QStringLiteral("05100"); }));
    EXPECT_EQ(w.verifier().ReaderInfo().simulated, 1);
    const auto scanAndDecode = [&]() -> QByteArray {
        w.ActTriggerPress->trigger(); // starts a scan
        if (!waitFor([&] { return w.LiveFrameShown; }))
            return "<no scan>";
        w.ActTriggerPress->trigger(); // decodes it
        if (!s.decodeFinished())
            return "<no decode>";
        return w.verifier().Codes.empty() ? QByteArray("<no code>") : w.verifier().Codes[0].Message;
    };
    EXPECT_EQ(scanAndDecode(), QByteArray("@@@@@@@@@@@@@@"));
    EXPECT_EQ(scanAndDecode(), QByteArray("\\101095060001343521727123110A1B2C3")); // datamatrix-gs1
    EXPECT_EQ(scanAndDecode(), QByteArray("HBX station sample: Data Matrix"));     // datamatrix
}

TEST(FrmMainReaders, ClickOnAnOutlineDuringTheDecodeCancelsItOnce)
{
    ReaderStation s;
    HeldDecode held;
    s.options.decMgr = held.api();
    const int id = s.startWithReader();
    FrmMain& w = s.w();
    ASSERT_FALSE(w.CurrentReader.isEmpty());
    showTwoSymbols(id);
    ASSERT_TRUE(s.startScanning());
    w.ActStopScanning->trigger();
    EXPECT_FALSE(w.ActDecode->isEnabled()); // not before the final image is there
    ASSERT_TRUE(waitFor([&] { return w.ActDecode->isEnabled(); }));

    w.ActDecode->trigger();
    ASSERT_TRUE(waitFor([&] { return w.PBImage->Quads().size() == 2; }));
    ASSERT_TRUE(w.verifier().Decoding());
    EXPECT_EQ(w.statusText(), QStringLiteral("Decoding..."));
    EXPECT_TRUE(w.ActCancelDecode->isEnabled());
    EXPECT_EQ(w.TBDecodeCancel->defaultAction(), w.ActCancelDecode);
    const std::vector<app::IQuad> located = w.LocatedQuadsSnapshot();
    ASSERT_EQ(located.size(), 2u);

    // Over an outline the hand shows; off it, it goes.
    const auto move = [&](QPoint imagePoint) {
        const QPointF at = w.PBImage->ImageToView(imagePoint);
        QMouseEvent e(QEvent::MouseMove, at, w.PBImage->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.PBImage, &e);
    };
    move(centreOf(located[0]));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    move(QPoint(2, 2));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A click beside the outlines does nothing; one on an outline ends the decode and is kept.
    click(w.PBImage, QPoint(2, 2), Qt::LeftButton);
    EXPECT_TRUE(w.verifier().Decoding());
    move(centreOf(located[1]));
    s.station.dialogs.buttons = {QMessageBox::Ok}; // the default aperture taken
    click(w.PBImage, centreOf(located[1]), Qt::LeftButton);
    ASSERT_TRUE(s.decodeFinished());
    EXPECT_FALSE(w.verifier().Decoding());
    EXPECT_EQ(w.statusText(), QStringLiteral("Found codes: 2"));
    EXPECT_EQ(QPoint(w.ClickPoint.x, w.ClickPoint.y), centreOf(located[1]));
    // The clicked code is verified and shown.
    const int clicked = w.verifier().CodeAtPoint(w.ClickPoint).Code;
    ASSERT_GE(clicked, 0);
    EXPECT_TRUE(w.verifier().Codes[size_t(clicked)].Verified);
    EXPECT_EQ(w.CurrentCode, clicked);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // restored at the end of the decode
    EXPECT_FALSE(w.ActCancelDecode->isEnabled());
    EXPECT_TRUE(w.ActDecode->isEnabled());
    // A second click no longer counts.
    click(w.PBImage, centreOf(located[0]), Qt::LeftButton);
    EXPECT_EQ(QPoint(w.ClickPoint.x, w.ClickPoint.y), centreOf(located[1]));
}

// The program ends in the middle of a long decode, by Ctrl+Q or by another instance's "stop" (the
// event loop ends and the windows go without a close): the decode is cancelled and waited for
// while everything its events reach is still there (under the sanitizers a code located as the
// decode winds down would otherwise land in the freed list of outlines).
TEST(FrmMainReaders, QuitDuringADecodeEndsTheDecodeFirst)
{
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Ctrl+Q" : "stop");
        ReaderStation s;
        HeldDecode held(true);
        s.options.decMgr = held.api();
        const int id = s.startWithReader();
        showTwoSymbols(id);
        ASSERT_TRUE(s.startScanning());
        s.w().ActDecode->trigger();
        ASSERT_TRUE(waitFor([&] { return held.held() && s.w().LocatedQuadsSnapshot().size() == 2; }));
        if (byKey) {
            s.w().activateWindow();
            QTest::keyClick(&s.w(), Qt::Key_Q, Qt::ControlModifier);
            EXPECT_FALSE(s.w().isVisible());
        }
        s.windows.reset();
        EXPECT_TRUE(held.lateLocated());
    }
}

TEST(FrmMainReaders, FailedDecodeLeavesNoDecodingState)
{
    ReaderStation s;
    s.options.decMgr.decode = [](void*, int32_t) { return int(HBX_DEC_MGR_ENOIMG); };
    s.startWithReader();
    FrmMain& w = s.w();
    ASSERT_FALSE(w.CurrentReader.isEmpty());
    ASSERT_TRUE(s.startScanning());
    w.ActDecode->trigger();
    ASSERT_TRUE(s.decodeFinished());
    EXPECT_EQ(w.statusText(), QStringLiteral("Found codes: 0"));
    ASSERT_EQ(s.messages().size(), 1);
    EXPECT_TRUE(s.messages()[0].startsWith(QStringLiteral("Decode failed"))) << s.messages()[0].toStdString();
    EXPECT_FALSE(w.verifier().Decoding());
    EXPECT_FALSE(w.ActCancelDecode->isEnabled());
    EXPECT_TRUE(w.ActDecode->isEnabled());
    EXPECT_TRUE(w.ActStartScanning->isEnabled());
    EXPECT_EQ(w.TBDecodeCancel->defaultAction(), w.ActDecode);
    EXPECT_NE(w.imageHandlers(), hbx::ui::ImageHandlers::Decoding);
}

TEST(FrmMainReaders, TriggerDoesNothingUnderTheSettingsDialogAndScansOtherwise)
{
    ReaderStation s;
    const int id = s.startWithReader();
    FrmMain& w = s.w();
    ASSERT_FALSE(w.CurrentReader.isEmpty());

    bool scanningUnderDialog = true;
    QTimer::singleShot(0, &w, [&] {
        w.ActTriggerPress->trigger(); // Ctrl+G while the dialog is open
        QCoreApplication::processEvents();
        scanningUnderDialog = w.ActStopScanning->isEnabled();
        s.windows->settings->reject();
    });
    w.ActSettings->trigger();
    EXPECT_FALSE(scanningUnderDialog);

    // The reader's button, the dialog closed: the trigger thread's press starts scanning.
    hbxr_sim_press_trigger(id);
    ASSERT_TRUE(waitFor([&] { return w.ActStopScanning->isEnabled(); }));
    hbxr_sim_press_trigger(id); // and decodes while scanning
    ASSERT_TRUE(s.decodeFinished());
}

TEST(FrmMainReaders, ReaderWithoutDriverOffersTheInstallation)
{
    ReaderStation s;
    FrmMain& w = s.start();
    const int id = hbxr_sim_attach(HBXR_SIM_FACTORY, 0x12345);
    const hbxr_sim_fault noDriver{HBXR_SIM_FAULT_NO_DRIVER, -1, 0, 0, 0};
    hbxr_sim_inject(id, &noDriver);
    const QString question = QStringLiteral("Detected a reader without a driver, would you like to install the driver?");
    ASSERT_TRUE(waitFor([&] { return s.messages().contains(question); })) << s.messages().join(u'|').toStdString();
    EXPECT_TRUE(w.CurrentReader.isEmpty());
    EXPECT_FALSE(w.ActStartScanning->isEnabled());
    EXPECT_EQ(w.statusText(), QStringLiteral("Found readers: 0"));
}

TEST(FrmMainReaders, CaptionSaysWhenTheReaderIsSimulated)
{
    ReaderStation s;
    FrmMain& w = s.start();
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" (simulated reader)"))) << w.windowTitle().toStdString();

    // The backend as the reader library chooses it from HBX_READER.
    const QByteArray old = qgetenv("HBX_READER");
    const struct {
        const char* value;
        bool simulated;
    } cases[] = {{"sim", true}, {"sim:/srv/images", true}, {"usb", false}, {"", false}, {"simulator", false}, {"SIM", false}};
    for (const auto& c : cases) {
        qputenv("HBX_READER", c.value);
        EXPECT_EQ(hbx::ui::SimulatedReaderBackend(), c.simulated) << c.value;
    }
    qputenv("HBX_READER", old);
}

// The calibration dialog: how it tells the card's symbol and judges it on the image, and whole
// calibrations through the main window's Calibrate command with the simulated reader looking at a
// Data Matrix card "@@@@@@@@@@@@@@" printed at 3 % and 88 % (the settings' default RMin and RMax).
#include "../src/frm_calibrate.h"
#include "../src/session_lock.h"

#include "harness/reader_station.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/ui/frm_reader_info.h"
#include "hbx/ui/frm_settings.h"

#include <hbx/symbol_render.h>
#include <zint.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using hbx::ui::FrmCalibrate;
using hbx::ui::FrmMain;
using hbx::ui::test::ReaderStation;
using hbx::ui::test::waitFor;
namespace ht = hbx::test;
namespace app = hbx::app;

namespace {

// A small sensor keeps the decodes of the three phases quick.
constexpr int kWidth = 640, kHeight = 480;
constexpr double kPixelsPerModule = 12;

// The card held under the reader, its symbol centred at (cx, cy) of the sensor.
void showCard(int id, double cx, double cy)
{
    const ht::Symbol symbol = ht::make_symbol(BARCODE_DATAMATRIX, "@@@@@@@@@@@@@@");
    ht::Placement p;
    p.cx = cx;
    p.cy = cy;
    p.ppm = kPixelsPerModule;
    p.quiet_zone = 4;
    p.dark = uint16_t(std::lround(0.03 * 65535));
    p.light = uint16_t(std::lround(0.88 * 65535));
    ht::Scene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.blur_sigma = 0.8;
    scene.supersample = 3;
    const ht::Rendered r = ht::render(scene, {{&symbol, p}});
    ASSERT_EQ(hbxr_sim_set_scene_image(id, r.image.get()->data, kWidth, kHeight), 0);
}

app::TDecodeInfo code(int32_t family, int32_t subType, const char* message, app::IQuad quad = {})
{
    app::TDecodeInfo c;
    c.Family = family;
    c.SubType = subType;
    c.Message = message;
    c.Quads = {quad};
    return c;
}

// An axis-aligned outline w x h pixels with its centre at (cx, cy).
app::IQuad box(int cx, int cy, int w, int h)
{
    const int l = cx - w / 2, t = cy - h / 2;
    return {{{l, t}, {l + w, t}, {l + w, t + h}, {l, t + h}}};
}

hbxr_info reader(double pixelSize)
{
    hbxr_info r{};
    r.width = 1280;
    r.height = 960;
    r.pixel_size = pixelSize;
    return r;
}

// A calibration through the Calibrate command on a started station. Each time the dialog waits for
// the operator (prepared and scanning), `operate` is asked what to press; the run ends when the
// command returns.
struct CalibrationRun {
    ReaderStation s;
    int id = 0;
    FrmCalibrate* dialog = nullptr;
    int prepared = 0; // times the dialog has been ready for Start

    explicit CalibrationRun(uint32_t serial = 0xABCDE)
    {
        s.seedCalibration(serial, hbx::ui::test::daysAgo(1));
        FrmMain& w = s.start();
        // The sensor is set before the window selects the reader (on its thread, after this).
        id = hbxr_sim_attach(HBXR_SIM_FACTORY, serial);
        hbxr_sim_set_sensor(id, kWidth, kHeight);
        showCard(id, kWidth / 2, kHeight / 2);
        EXPECT_TRUE(waitFor([&] { return !w.CurrentReader.isEmpty(); }));
        EXPECT_TRUE(s.station.conf().OpenAuditLog(s.station.auditLog()));
        dialog = s.windows->calibrate.get();
        // Frames go out as fast as the host takes them: the exposure search needs many.
        hbxr_sim_virtual_clock(QDateTime::currentMSecsSinceEpoch());
    }

    // operate: true presses Start, false Cancel.
    // Back on the real clock once the windows and their engine are gone.
    ~CalibrationRun()
    {
        s.windows.reset();
        hbxr_sim_reset();
    }

    int run(const std::function<bool(int prepared)>& operate)
    {
        FrmMain& w = s.w();
        QTimer poll;
        QDeadlineTimer deadline(60000);
        bool waiting = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!dialog->isVisible())
                return;
            if (deadline.hasExpired()) {
                ADD_FAILURE() << "calibration still running: " << dialog->LblPrompt->text().toStdString();
                dialog->done(QDialog::Rejected);
                return;
            }
            const bool ready = dialog->BtnCalibStart->isEnabled() && w.LiveFrameShown;
            if (ready && !waiting) {
                waiting = true;
                ++prepared;
                (operate(prepared) ? dialog->BtnCalibStart : dialog->BtnCalibCancel)->click();
            } else if (!dialog->BtnCalibStart->isEnabled()) {
                waiting = false;
            }
        });
        poll.start(10);
        w.ActCalibrate->trigger();
        poll.stop();
        return prepared;
    }

    QStringList calibrationAudit() const { return s.station.auditMessages(app::asCalibration); }
};

} // namespace

TEST(FrmCalibrate, OnlyTheCardsOwnSymbolsAreCards)
{
    struct Case {
        int32_t family, subType;
        const char* message;
        bool card;
    } const cases[] = {
        {1, 1, "@@@@@@@@@@@@@@", true},
        {1, 1, "@@@@@@@@@@@@@A", false}, // one character differs
        {1, 1, "@@@@@@@@@@@@@", false},
        {1, 2, "@@@@@@@@@@@@@@", false}, // right message, other sub-symbology
        {1, 1, "#1, X=0.5mm, Grade 4, AI, Inc.", true},
        {1, 2, "\\101006141419999961750123110123ABC\\121MASTER50", true},
        {2, 4, "5012345678900", true},
        {2, 10, "0012345678905", true},
        {2, 17, "05012345678900", true},
        {2, 24, "05012345678900", true},
        {2, 20, "\\10105012345678900", true},
        {2, 20, "0105012345678900", false}, // without its FNC1
        {0, 1, "5012345678900", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hbx::ui::IsCalibrationCard(code(c.family, c.subType, c.message)), c.card) << c.message;
}

TEST(FrmCalibrate, TheClearlyLargerCandidateElseTheOneNearerTheCentre)
{
    const hbxr_info r = reader(15);
    // 1000 and 1300 square pixels (30 % apart): the larger, although farther from the centre.
    const auto small = code(1, 1, "@@@@@@@@@@@@@@", box(640, 480, 40, 25));
    const auto large = code(1, 1, "@@@@@@@@@@@@@@", box(900, 480, 52, 25));
    EXPECT_TRUE(hbx::ui::CalibCandidateFirst(large, small, r));
    EXPECT_FALSE(hbx::ui::CalibCandidateFirst(small, large, r));
    // 1000 and 1200 (20 % apart): the one nearer the centre, whichever is larger.
    const auto nearer = code(1, 1, "@@@@@@@@@@@@@@", box(660, 480, 40, 25));
    const auto farther = code(1, 1, "@@@@@@@@@@@@@@", box(900, 480, 48, 25));
    EXPECT_TRUE(hbx::ui::CalibCandidateFirst(nearer, farther, r));
    EXPECT_FALSE(hbx::ui::CalibCandidateFirst(farther, nearer, r));
}

TEST(FrmCalibrate, NearTheEdgeByTwoModulesAndNeverDividedByAZeroPixelSize)
{
    auto c = code(1, 1, "@@@@@@@@@@@@@@", box(640, 480, 100, 100));
    c.ModuleSize = 150; // 10 pixels of 15 um: two modules are 20 pixels
    EXPECT_EQ(hbx::ui::TwoModulesInPixels(c, reader(15)), 20.0);
    EXPECT_FALSE(hbx::ui::NearImageEdge(c, reader(15)));
    c.Quads = {box(69, 480, 100, 100)}; // left edge at x = 19
    EXPECT_TRUE(hbx::ui::NearImageEdge(c, reader(15)));
    c.Quads = {box(71, 480, 100, 100)}; // at x = 21
    EXPECT_FALSE(hbx::ui::NearImageEdge(c, reader(15)));
    c.Quads = {box(640, 910, 100, 100)}; // bottom at 960 - 0
    EXPECT_TRUE(hbx::ui::NearImageEdge(c, reader(15)));
    // A reader record without a pixel size measures nothing: no margin, every code near the edge.
    c.Quads = {box(640, 480, 100, 100)};
    EXPECT_EQ(hbx::ui::TwoModulesInPixels(c, reader(0)), std::nullopt);
    EXPECT_TRUE(hbx::ui::NearImageEdge(c, reader(0)));
    EXPECT_EQ(hbx::ui::TwoModulesInPixels(c, reader(std::nan(""))), std::nullopt);
}

TEST(FrmCalibrate, CalibratesOnTheCardInThreePhases)
{
    CalibrationRun run;
    FrmMain& w = run.s.w();
    const int64_t before = w.verifier().ReaderInfo().user_time;
    QStringList prompts;
    const auto phase = [&] {
        if (prompts.isEmpty() || prompts.last() != run.dialog->LblPrompt->text())
            prompts << run.dialog->LblPrompt->text();
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, phase);
    watch.start(1);
    EXPECT_EQ(run.run([](int) { return true; }), 1);
    watch.stop();

    EXPECT_TRUE(prompts.contains(QStringLiteral("Calibrating, please wait...")));
    const QStringList texts = run.s.messages();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), QStringLiteral("Calibration successful!"));
    EXPECT_EQ(run.calibrationAudit(), QStringList{QStringLiteral("Reader abcde calibrated (RMin: 3, RMax: 88)")});
    // The reader's new calibration, also in the reader-information window.
    const int64_t after = w.verifier().ReaderInfo().user_time;
    EXPECT_GT(after, 0);
    EXPECT_GE(after, before);
    const QString shown = app::HbxVerifier::UnixTimeToText(after, false);
    bool found = false;
    for (const QLabel* l : w.ReaderInfoWindow->findChildren<QLabel*>())
        found = found || l->text() == shown;
    EXPECT_TRUE(found) << shown.toStdString();
    EXPECT_FALSE(w.Calibrating);
    EXPECT_TRUE(w.ActStartScanning->isEnabled());
}

TEST(FrmCalibrate, ACardMovedDuringTheCalibrationStartsItAgain)
{
    CalibrationRun run;
    FrmCalibrate& d = *run.dialog;
    // The card moves by three modules while the reader's exposure is searched.
    const auto next = d.host.DecodeNextImage;
    bool moved = false;
    d.host.DecodeNextImage = [&] {
        if (!moved)
            showCard(run.id, kWidth / 2 + 3 * kPixelsPerModule, kHeight / 2);
        moved = true;
        next();
    };
    const QString ini = run.s.station.conf().Reader.FileName;
    const QByteArray iniBefore = hbx::ui::test::readFile(ini);
    // Start, then Cancel once the dialog is prepared again.
    EXPECT_EQ(run.run([](int prepared) { return prepared == 1; }), 2);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(run.s.messages().contains(QStringLiteral("The verifier was moved during calibration!")));
    EXPECT_FALSE(run.s.messages().contains(QStringLiteral("Calibration successful!")));
    EXPECT_TRUE(run.calibrationAudit().isEmpty());
    EXPECT_EQ(hbx::ui::test::readFile(ini), iniBefore);
    EXPECT_FALSE(run.s.w().Calibrating);
}

TEST(FrmCalibrate, ADriverFailureClosesTheDialogAndRollsBack)
{
    CalibrationRun run;
    FrmCalibrate& d = *run.dialog;
    const int64_t before = run.s.w().verifier().ReaderInfo().user_time;
    // Every request of the reader stalls from the moment the card has been verified in phase 1.
    const auto verify = d.host.VerifyCode;
    bool injected = false;
    d.host.VerifyCode = [&](int index) {
        verify(index);
        if (injected)
            return;
        injected = true;
        hbxr_sim_fault stall{HBXR_SIM_FAULT_STALL, -1, 0, 0, 0};
        ASSERT_EQ(hbxr_sim_inject(run.id, &stall), 0);
    };
    run.run([](int) { return true; });
    hbxr_sim_clear_faults(run.id);
    ASSERT_TRUE(injected);
    EXPECT_NE(d.CalibResult(), 0);
    const QStringList texts = run.s.messages();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("Calibration failed: "))) << texts.last().toStdString();
    EXPECT_GT(texts.last().size(), QStringLiteral("Calibration failed: ").size());
    EXPECT_TRUE(run.calibrationAudit().isEmpty());
    EXPECT_EQ(run.s.w().verifier().ReaderInfo().user_time, before);
}

TEST(FrmCalibrate, AnIdleTimeoutCancelsTheCalibrationBeforeLocking)
{
    CalibrationRun run;
    FrmMain& w = run.s.w();
    hbx::ui::FrmSessionLock& lock = *run.s.windows->sessionLock;
    lock.MinuteLength = std::chrono::milliseconds(300);
    run.s.windows->settings->CBRequireUserLogin->setChecked(true);
    run.s.windows->settings->EdtSessionLockMinutes->setText(QStringLiteral("1"));
    w.ApplySettings(*run.s.windows->settings, false);

    bool calibratingWhenLocked = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!lock.isVisible())
            return;
        calibratingWhenLocked = w.Calibrating || run.dialog->isVisible();
        lock.BtnQuit->click();
    });
    poll.start(10);
    // The operator never presses Start: the lock comes while the dialog waits, scanning.
    w.ActCalibrate->trigger();
    EXPECT_TRUE(waitFor([&] { return !w.isVisible(); }));
    poll.stop();
    EXPECT_FALSE(calibratingWhenLocked);
    EXPECT_FALSE(w.verifier().Scanning());
    EXPECT_FALSE(run.s.messages().contains(QStringLiteral("Calibration successful!")));
    EXPECT_TRUE(run.calibrationAudit().isEmpty());
}

// Verification and result display in the main window, on the real engine, decode manager and
// plug-ins with the simulated reader showing rendered symbols: the aperture and plug-in choices,
// the pass-grade modes, the grade panel, the outlines in status colours, the clicks that verify,
// zoom and clear, the code hint, and the failures of the engine.
#include "hbx/ui/frm_main.h"

#include "../src/frm_aperture.h"
#include "../src/frm_choose_plugin.h"
#include "harness/reader_station.h"
#include "harness/station.h"
#include "../src/plugin_frames.h"
#include "../src/result_frames.h"
#include "../src/settings_widgets.h"

#include "hbx/app/engine_errors.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/lookup_table.h"
#include "hbx/app/param_model.h"
#include "hbx/ui/camera_view.h"
#include "hbx/ui/frm_settings.h"

#include <hbx/reader_sim.h>
#include <hbx/symbol_render.h>
#include <zint.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using hbx::ui::FrmMain;
using hbx::ui::FrmSettings;
using hbx::ui::test::ReaderStation;
using hbx::ui::test::waitFor;
namespace ht = hbx::test;
namespace app = hbx::app;

namespace {

// One symbol of a scene: 16-bit reflectances, light 52000 everywhere.
struct SymbolAt {
    int barcode;
    const char* data;
    double cx, cy;
    double ppm;
    uint16_t dark;
};

constexpr uint16_t kLight = 52000;

ht::Rendered renderScene(const std::vector<SymbolAt>& marks)
{
    std::vector<ht::Symbol> symbols;
    symbols.reserve(marks.size());
    for (const SymbolAt& m : marks)
        symbols.push_back(ht::make_symbol(m.barcode, m.data));
    std::vector<std::pair<const ht::Symbol*, ht::Placement>> placed;
    for (size_t i = 0; i < marks.size(); ++i) {
        ht::Placement p;
        p.cx = marks[i].cx;
        p.cy = marks[i].cy;
        p.ppm = marks[i].ppm;
        p.dark = marks[i].dark;
        p.light = kLight;
        p.quiet_zone = marks[i].barcode == BARCODE_DATAMATRIX ? 3 : 10;
        placed.emplace_back(&symbols[i], p);
    }
    ht::Scene scene;
    scene.width = 1280;
    scene.height = 960;
    scene.supersample = 3;
    return ht::render(scene, placed);
}

// A program folder of its own: the build's common scripts and the test plug-ins (aperture-250,
// aperture-250-too and aperture-330 recommend those apertures; verdict passes, warns or fails a
// code by its message's first word).
class ProgramFolder {
public:
    ProgramFolder()
    {
        const QString common = dir_.filePath(QStringLiteral("scripts/common"));
        const QString plugins = dir_.filePath(QStringLiteral("scripts/plugins"));
        QDir().mkpath(common);
        QDir().mkpath(plugins);
        copyAll(QStringLiteral(HBX_STAGE_DIR "/scripts/common"), common);
        copyAll(QStringLiteral(HBX_APPUI_TEST_DATA "/plugins"), plugins);
    }
    QString path() const { return dir_.path(); }

private:
    static void copyAll(const QString& from, const QString& to)
    {
        for (const QString& f : QDir(from).entryList(QDir::Files))
            QFile::copy(from + u'/' + f, to + u'/' + f);
    }
    QTemporaryDir dir_;
};

app::TEnabledPlugin plugin(const char* name, bool askUser = false)
{
    app::TEnabledPlugin p;
    p.Name = QString::fromLatin1(name);
    p.Title = p.Name;
    p.AlwaysShow = !askUser;
    p.AskUser = askUser;
    return p;
}

// The station with reader 12345 selected and the program folder above.
class VerifyStation : public ReaderStation {
public:
    static constexpr uint32_t kSerial = 0x12345;
    // The pixel size (nanometres, big-endian) in the reader's factory record.
    static constexpr uint32_t kPixelSizeAddress = 0x4408;

    explicit VerifyStation(app::DecMgrApi api = {})
    {
        options.programFolder = program.path();
        options.decMgr = api;
    }
    // pixelNm: the reader's pixel size as its factory record holds it; below 0 the simulator's own.
    FrmMain& startShowing(const std::vector<SymbolAt>& marks, int pixelNm = -1)
    {
        return startShowingScene(renderScene(marks), pixelNm);
    }
    // The same with a scene of the test's own (1280 x 960).
    FrmMain& startShowingScene(const ht::Rendered& scene, int pixelNm = -1)
    {
        seedCalibration(kSerial, hbx::ui::test::daysAgo(1));
        start();
        id = hbxr_sim_attach(HBXR_SIM_FACTORY, kSerial);
        if (pixelNm >= 0) {
            // Before the window activates the reader and reads the record.
            const uint8_t be[4] = {uint8_t(pixelNm >> 24), uint8_t(pixelNm >> 16), uint8_t(pixelNm >> 8), uint8_t(pixelNm)};
            EXPECT_EQ(hbxr_sim_write_eeprom(id, kPixelSizeAddress, be, 4), 0);
        }
        EXPECT_TRUE(waitFor([&] { return w().CurrentReader == QStringLiteral("12345"); }));
        w().EnabledPlugins = &plugins;
        EXPECT_EQ(hbxr_sim_set_scene_image(id, scene.image.get()->data, 1280, 960), 0);
        return w();
    }
    // A scan and a decode of its final image.
    bool scanAndDecode()
    {
        if (!startScanning())
            return false;
        w().ActDecode->trigger();
        return decodeFinished();
    }
    // The code whose message is msg; -1 none.
    int code(const char* msg) const
    {
        const auto& codes = windows->mainWindow->verifier().Codes;
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i].Message == QByteArray(msg))
                return int(i);
        return -1;
    }
    FrmSettings& settings() { return *windows->settings; }

    ProgramFolder program;
    app::TEnabledPluginArray plugins;
    int id = -1;
};

} // namespace

namespace {

using hbx::ui::test::click;

const QColor kPurple(0x80, 0x00, 0x80);
const QColor kBlue(0x00, 0x00, 0xFF);
// The settings' default status colours.
const QColor kPass(23, 230, 23);
const QColor kWarn(230, 230, 23);
const QColor kFail(230, 23, 23);

// Three Data Matrix symbols side by side whose contrast falls from left to right: the clean one
// grades 4.0; with a pass grade of 3.0 the middle one warns and the right one fails.
std::vector<SymbolAt> threeGrades()
{
    return {{BARCODE_DATAMATRIX, "PASS 4000", 260, 480, 12, 4000},
            {BARCODE_DATAMATRIX, "WARN 14000", 640, 480, 12, 14000},
            {BARCODE_DATAMATRIX, "FAIL 30000", 1020, 480, 12, 30000}};
}

QPoint centreOf(const app::IQuad& q)
{
    return QPoint((q.p[0].x + q.p[2].x) / 2, (q.p[0].y + q.p[2].y) / 2);
}

// 0 never apply, 1 only without a recommendation, 2 over lower recommendations, 3 over all.
void setPassGrade(FrmSettings& settings, int mode, const char* grade)
{
    QRadioButton* const modes[] = {settings.RBNever, settings.RBNoPluginRecommend, settings.RBLowerPluginRecommend,
                                   settings.RBAllPluginRecommend};
    modes[mode]->setChecked(true);
    settings.CmbMinPassGrade->setCurrentText(QString::fromLatin1(grade));
}

// action: 0 warn, 1 silently, 2 prompt; kind: 0 ISO, 1 percentage, 2 fixed.
void setDefaultAperture(FrmSettings& settings, int action, int kind)
{
    settings.RGDefApertureAction->SetItemIndex(action);
    QRadioButton* const kinds[] = {settings.RBDefApertureISO, settings.RBDefAperturePercMod, settings.RBDefApertureFixed};
    kinds[kind]->setChecked(true);
}

// The panel's own colour; invalid while it shows its parent's.
QColor panelColour(const QLabel* panel)
{
    return panel->autoFillBackground() ? panel->palette().color(QPalette::Window) : QColor();
}

// The outline drawn for the code's first quad.
const hbx::ui::PersistQuad* outlineOf(FrmMain& w, int index)
{
    const app::IQuad& q = w.verifier().Codes[size_t(index)].Quads.front();
    for (const auto& p : w.PBImage->Quads())
        if (p.Points[0] == QPointF(q.p[0].x, q.p[0].y) && p.Points[2] == QPointF(q.p[2].x, q.p[2].y))
            return &p;
    return nullptr;
}

void expectOutline(FrmMain& w, int index, const QColor& colour, int32_t style)
{
    const hbx::ui::PersistQuad* q = outlineOf(w, index);
    ASSERT_NE(q, nullptr) << index;
    EXPECT_EQ(QColor(q->Outline), colour) << index;
    EXPECT_EQ(q->Style, style) << index;
}

// Runs fn while the modal dialog, once it is open, is handled by act; whether it opened.
bool withDialog(QDialog* dialog, const std::function<void()>& act, const std::function<void()>& fn)
{
    bool opened = false;
    QTimer::singleShot(0, dialog, [&] {
        if (dialog->isVisible()) {
            opened = true;
            act();
        }
    });
    fn();
    QCoreApplication::processEvents(); // the timer fires here when no dialog opened
    return opened;
}

void moveTo(FrmMain& w, QPoint imagePoint)
{
    const QPointF at = w.PBImage->ImageToView(imagePoint);
    QMouseEvent e(QEvent::MouseMove, at, w.PBImage->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.PBImage, &e);
}

} // namespace

// The grade panel, the validation panel and the outlines follow each verified code's status; a click
// on the shown code zooms, the next only unzooms, a click beside every code clears the results, and
// the hint names the code under the mouse.
TEST(FrmMainVerify, PanelsOutlinesAndClicksFollowTheCodes)
{
    VerifyStation s;
    FrmMain& w = s.startShowing(threeGrades());
    setPassGrade(s.settings(), 3, "3.0");
    setDefaultAperture(s.settings(), 1, 0);
    ASSERT_TRUE(s.scanAndDecode());
    ASSERT_EQ(w.verifier().Codes.size(), 3u);
    // Several codes wait for the operator's click.
    EXPECT_EQ(w.CurrentCode, -1);
    for (int i = 0; i < 3; ++i)
        expectOutline(w, i, kPurple, hbx::ui::PersistQuad::kDashed);

    struct Case {
        const char* msg;
        QColor colour;
        QColor text; // readable on the colour
    };
    const Case cases[] = {{"PASS 4000", kPass, Qt::black}, {"WARN 14000", kWarn, Qt::black}, {"FAIL 30000", kFail, Qt::white}};
    std::map<int, QColor> verified;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        const int i = s.code(c.msg);
        ASSERT_GE(i, 0);
        click(w.PBImage, centreOf(w.verifier().Codes[size_t(i)].Quads[0]), Qt::LeftButton);
        const app::TDecodeInfo& code = w.verifier().Codes[size_t(i)];
        ASSERT_TRUE(code.Verified && code.Graded);
        EXPECT_EQ(code.PassGrade, 3.0);
        EXPECT_EQ(w.CurrentCode, i);
        EXPECT_EQ(w.PnlISOGrade->text(), QStringLiteral("%1/%2/%3 (%4)")
                                             .arg(QString::number(code.Grade, 'f', 1), app::ApertureRefText(code.Aperture))
                                             .arg(code.Wavelength)
                                             .arg(app::GradeLetter(code.Grade)));
        EXPECT_EQ(panelColour(w.PnlISOGrade), c.colour);
        EXPECT_EQ(w.PnlISOGrade->palette().color(QPalette::WindowText), c.text);
        EXPECT_EQ(w.PnlAppRequirements->text(), QStringLiteral("Application Validation: N/A"));
        EXPECT_FALSE(panelColour(w.PnlAppRequirements).isValid());
        EXPECT_TRUE(w.PCRightBottom->isTabVisible(w.PCRightBottom->indexOf(w.TSISOParams)));
        EXPECT_GT(w.FrameISO->Tree().Model().rowCount(), 0);
        EXPECT_TRUE(w.MISaveReport->menuAction()->isEnabled());
        verified[i] = c.colour;
        for (int j = 0; j < 3; ++j) {
            if (j == i)
                expectOutline(w, j, c.colour, hbx::ui::PersistQuad::kSolid);
            else
                expectOutline(w, j, verified.count(j) ? verified[j] : kPurple, hbx::ui::PersistQuad::kDashed);
        }
    }
    // A clean symbol of high contrast grades A.
    const int pass = s.code("PASS 4000"), warn = s.code("WARN 14000"), fail = s.code("FAIL 30000");
    EXPECT_EQ(w.verifier().Codes[size_t(pass)].Grade, 4.0);

    // The shown code zooms; the next click, wherever it is, only unzooms.
    const QPoint passAt = centreOf(w.verifier().Codes[size_t(pass)].Quads[0]);
    const QPoint failAt = centreOf(w.verifier().Codes[size_t(fail)].Quads[0]);
    EXPECT_FALSE(w.GetZoomQuad().has_value());
    click(w.PBImage, failAt, Qt::LeftButton);
    EXPECT_TRUE(w.Zoomed);
    ASSERT_TRUE(w.GetZoomQuad().has_value());
    EXPECT_EQ(centreOf(*w.GetZoomQuad()), failAt);
    click(w.PBImage, passAt, Qt::LeftButton);
    EXPECT_FALSE(w.Zoomed);
    EXPECT_EQ(w.CurrentCode, fail);

    // A verified code is shown again without a question.
    const size_t asked = s.station.dialogs.asked.size();
    click(w.PBImage, passAt, Qt::LeftButton);
    EXPECT_EQ(w.CurrentCode, pass);
    EXPECT_EQ(panelColour(w.PnlISOGrade), kPass);
    EXPECT_EQ(s.station.dialogs.asked.size(), asked);

    // The hint names the code under the mouse (a matrix code's blanks named) and goes beside the codes.
    moveTo(w, centreOf(w.verifier().Codes[size_t(warn)].Quads[0]));
    EXPECT_TRUE(w.CodeHint->isVisible());
    EXPECT_EQ(w.CodeHint->text(), QStringLiteral("Data Matrix: WARN\u00ABSP\u00BB14000"));
    moveTo(w, QPoint(5, 5));
    EXPECT_FALSE(w.CodeHint->isVisible());

    // A click beside every code clears the results; the verified codes keep their colours.
    click(w.PBImage, QPoint(5, 5), Qt::LeftButton);
    EXPECT_EQ(w.CurrentCode, -1);
    EXPECT_TRUE(w.PnlISOGrade->text().isEmpty());
    EXPECT_FALSE(panelColour(w.PnlISOGrade).isValid());
    EXPECT_TRUE(w.PnlAppRequirements->text().isEmpty());
    EXPECT_FALSE(w.MISaveReport->menuAction()->isEnabled());
    EXPECT_EQ(w.FrameISO->Tree().Model().rowCount(), 0);
    expectOutline(w, pass, kPass, hbx::ui::PersistQuad::kDashed);
    expectOutline(w, fail, kFail, hbx::ui::PersistQuad::kDashed);
}

// The aperture a code is verified with: its own recommendation for Laetus codes and while
// calibrating, the plug-ins' recommendations (one alike: no question; several: the list), 80 % of the
// module size for direct part marks, and the settings' default when no plug-in recommends.
TEST(FrmMainVerify, ApertureChoice)
{
    VerifyStation s;
    FrmMain& w = s.startShowing(threeGrades());
    ASSERT_TRUE(s.scanAndDecode());
    const int index = s.code("PASS 4000");
    ASSERT_GE(index, 0);
    const app::TDecodeInfo original = w.verifier().Codes[size_t(index)];
    const int32_t own = original.RecommendedAperture;
    const double module = original.ModuleSize;
    ASSERT_GE(own, 1);
    ASSERT_GT(module, 0);
    const bool metric = s.settings().IsMetric();

    enum class Dialog { None, AcceptFirst, AcceptSecond, Reject };
    struct Case {
        const char* name;
        int family = -1;         // -1: the code's own (Data Matrix)
        int recommended = -1;    // -1: the code's own
        bool calibrating = false;
        bool dpm = false;
        std::vector<const char*> plugins;
        int action = 1; // 0 warn, 1 silently, 2 prompt
        int kind = 0;   // 0 ISO, 1 percentage, 2 fixed
        std::deque<QMessageBox::StandardButton> buttons;
        Dialog dialog = Dialog::None;
        int32_t expected = 0;
        QString asked; // the one message shown; empty: none
        int listLines = -1; // the aperture dialog's lines when it opens in list mode
    };
    const QString noRecommendation = QStringLiteral("No recommended aperture, use default of %1?");
    const QString warnFixed =
        QStringLiteral("Plugins may need to be reconfigured to ensure that a correct aperture is used for "
                       "verification.\n\nCurrent default - fixed value: %1\n\nUse default aperture?")
            .arg(app::ApertureText(300, metric));
    // The reader's optics blur by 80 µm: a grade is made with no less, and the question names that.
    const QString warnIsoBelowOptics =
        QStringLiteral("Plugins may need to be reconfigured to ensure that a correct aperture is used for "
                       "verification.\n\nCurrent default - ISO/IEC 15415: %1\n\nUse default aperture?")
            .arg(app::ApertureText(80, metric));
    const std::vector<Case> cases = {
        {"Laetus: its own, plug-ins ignored", 5, -1, false, false, {"aperture-250.lua", "aperture-330.lua"}, 1, 0, {},
         Dialog::None, own, {}},
        {"Laetus without its own: 200 asked", 5, 0, false, false, {}, 1, 0, {QMessageBox::Ok}, Dialog::None, 200,
         noRecommendation.arg(200)},
        {"calibrating a linear code without its own: 150 asked, cancelled", 2, 0, true, false, {"aperture-330.lua"}, 1,
         0, {QMessageBox::Cancel}, Dialog::None, -1, noRecommendation.arg(150)},
        {"calibrating: its own", -1, -1, true, false, {"aperture-330.lua"}, 1, 0, {}, Dialog::None, own, {}},
        {"two equal recommendations: no dialog", -1, -1, false, false, {"aperture-250.lua", "aperture-250-too.lua"}, 1,
         0, {}, Dialog::None, 250, {}},
        {"two different recommendations: the list", -1, -1, false, false, {"aperture-250.lua", "aperture-330.lua"}, 1,
         0, {}, Dialog::AcceptSecond, 330, {}, 2},
        {"the list cancelled", -1, -1, false, false, {"aperture-250.lua", "aperture-330.lua"}, 1, 0, {}, Dialog::Reject,
         -1, {}, 2},
        {"DPM: 80 % of the module size", -1, -1, false, true, {"aperture-330.lua"}, 1, 0, {}, Dialog::None,
         app::RoundHalfAwayInt(0.8 * module), {}},
        // Never below the reader's optics (80 µm), which the grade is made with.
        {"silently: ISO", -1, -1, false, false, {}, 1, 0, {}, Dialog::None, std::max(own, 80), {}},
        {"silently: ISO without a recommendation, nothing asked", -1, 0, false, false, {}, 1, 0, {}, Dialog::None,
         200, {}},
        {"warning: ISO below the optics, the graded aperture named", -1, 50, false, false, {}, 0, 0,
         {QMessageBox::Ok}, Dialog::None, 80, warnIsoBelowOptics},
        {"silently: percentage", -1, -1, false, false, {}, 1, 1, {}, Dialog::None,
         app::RoundHalfAwayInt(50 * module / 100), {}},
        {"warning: fixed value taken", -1, -1, false, false, {}, 0, 2, {QMessageBox::Ok}, Dialog::None, 300, warnFixed},
        {"warning: fixed value declined", -1, -1, false, false, {}, 0, 2, {QMessageBox::Cancel}, Dialog::None, -1,
         warnFixed},
        // The dialog's pick too: no aperture below the optics.
        {"prompt: the fallback's choice", -1, -1, false, false, {}, 2, 0, {}, Dialog::AcceptFirst, std::max(own, 80), {}},
        {"prompt cancelled", -1, -1, false, false, {}, 2, 0, {}, Dialog::Reject, -1, {}},
        {"a linear code without plug-ins: its own, nothing asked", 2, -1, false, false, {}, 0, 2, {}, Dialog::None, own,
         {}},
    };
    s.settings().EdtDefAperturePerc->setText(QStringLiteral("50"));
    s.settings().EdtDefApertureFixed->setText(QStringLiteral("300"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::TDecodeInfo& code = w.verifier().Codes[size_t(index)];
        code = original;
        if (c.family >= 0)
            code.Family = c.family;
        if (c.recommended >= 0)
            code.RecommendedAperture = c.recommended;
        w.Calibrating = c.calibrating;
        w.TBToggleDPM->setDefaultAction(c.dpm ? w.ActDisableDPM : w.ActEnableDPM); // DPM on: the action that turns it off
        ASSERT_EQ(w.DPMEnabled(), c.dpm);
        s.plugins.clear();
        for (const char* p : c.plugins)
            s.plugins.push_back(plugin(p));
        setDefaultAperture(s.settings(), c.action, c.kind);
        s.station.dialogs.asked.clear();
        s.station.dialogs.buttons = c.buttons;

        int lines = -1;
        int32_t aperture = 0;
        hbx::ui::FrmAperture& form = *w.ApertureWindow;
        const bool opened = withDialog(
            &form,
            [&] {
                lines = form.LBApertures->isVisible() ? form.LBApertures->count() : -1;
                if (c.dialog == Dialog::AcceptSecond)
                    form.LBApertures->setCurrentRow(1);
                if (c.dialog == Dialog::Reject)
                    form.reject();
                else
                    form.accept();
            },
            [&] { aperture = w.ChooseAperture(index); });
        EXPECT_EQ(aperture, c.expected);
        EXPECT_EQ(opened, c.dialog != Dialog::None);
        EXPECT_EQ(lines, c.listLines);
        const QStringList texts = s.station.dialogs.texts();
        EXPECT_EQ(texts, c.asked.isEmpty() ? QStringList() : QStringList{c.asked});
        if (c.asked == warnFixed) {
            ASSERT_EQ(s.station.dialogs.asked.size(), 1u);
            EXPECT_EQ(s.station.dialogs.asked[0].title, QStringLiteral("No recommendations from plugins"));
        }
    }
    w.Calibrating = false;

    // The aperture accepted is the one the grade is made and labelled with.
    w.verifier().Codes[size_t(index)] = original;
    w.verifier().Codes[size_t(index)].RecommendedAperture = 50;
    w.TBToggleDPM->setDefaultAction(w.ActEnableDPM);
    s.plugins.clear();
    setDefaultAperture(s.settings(), 0, 0);
    s.station.dialogs.buttons = {QMessageBox::Ok};
    w.VerifyCode(index);
    const app::TDecodeInfo& graded = w.verifier().Codes[size_t(index)];
    ASSERT_TRUE(graded.Graded);
    EXPECT_EQ(graded.Aperture, 80);
    EXPECT_EQ(app::ApertureRefText(graded.Aperture), QStringLiteral("03"));
}

// The aperture dialog's pick is the one the grade is made and labelled with: a fixed value below the
// reader's optics (80 µm) is taken as 80, and the window says so before the operator accepts.
TEST(FrmMainVerify, TheApertureDialogsPickIsTheGradedOne)
{
    VerifyStation s;
    FrmMain& w = s.startShowing(threeGrades());
    ASSERT_TRUE(s.scanAndDecode());
    const int index = s.code("PASS 4000");
    ASSERT_GE(index, 0);
    ASSERT_EQ(w.verifier().DecMgrReaderInfo().base_aperture, 80);
    s.plugins.clear();
    setDefaultAperture(s.settings(), 2, 2);
    hbx::ui::FrmAperture& form = *w.ApertureWindow;
    QString said;
    int32_t aperture = 0;
    ASSERT_TRUE(withDialog(
        &form,
        [&] {
            form.EdtCustom->setText(QStringLiteral("75"));
            const auto* note = form.findChild<QLabel*>(QStringLiteral("LLeastAperture"));
            said = note != nullptr && note->isVisible() ? note->text() : QString();
            form.accept();
        },
        [&] { aperture = w.ChooseAperture(index); }));
    EXPECT_EQ(aperture, 80);
    EXPECT_TRUE(said.contains(app::ApertureText(80, s.settings().IsMetric()))) << said.toStdString();

    // Verified through the dialog: graded and labelled as picked.
    ASSERT_TRUE(withDialog(
        &form,
        [&] {
            form.EdtCustom->setText(QStringLiteral("75"));
            form.accept();
        },
        [&] { w.VerifyCode(index); }));
    const app::TDecodeInfo& graded = w.verifier().Codes[size_t(index)];
    ASSERT_TRUE(graded.Graded);
    EXPECT_EQ(graded.Aperture, aperture);
}

// decode.ini's base_aperture takes the reader's place in the decode manager: every question and pick
// names that one, the first of a session too, and the grade is made and labelled with it.
TEST(FrmMainVerify, DecodeIniBaseApertureIsTheLeastAsked)
{
    VerifyStation s;
    s.station.seed(s.station.perUser() + QStringLiteral("decode.ini"), "[general]\nbase_aperture=120\n");
    FrmMain& w = s.startShowing(threeGrades());
    ASSERT_TRUE(s.scanAndDecode());
    const int first = s.code("PASS 4000"), second = s.code("WARN 14000");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    s.plugins.clear();
    s.settings().EdtDefApertureFixed->setText(QStringLiteral("100"));

    const bool metric = s.settings().IsMetric();
    setDefaultAperture(s.settings(), 0, 2);
    s.station.dialogs.asked.clear();
    s.station.dialogs.buttons = {QMessageBox::Ok};
    EXPECT_EQ(w.ChooseAperture(first), 120);
    EXPECT_EQ(s.station.dialogs.texts(),
              QStringList{QStringLiteral("Plugins may need to be reconfigured to ensure that a correct aperture is "
                                         "used for verification.\n\nCurrent default - fixed value: %1\n\nUse "
                                         "default aperture?")
                              .arg(app::ApertureText(120, metric))});
    setDefaultAperture(s.settings(), 2, 2);
    int32_t picked = 0;
    ASSERT_TRUE(withDialog(w.ApertureWindow, [&] { w.ApertureWindow->accept(); },
                           [&] { picked = w.ChooseAperture(first); }));
    EXPECT_EQ(picked, 120);

    setDefaultAperture(s.settings(), 1, 2);
    w.VerifyCode(first);
    ASSERT_TRUE(w.verifier().Codes[size_t(first)].Graded);
    EXPECT_EQ(w.verifier().Codes[size_t(first)].Aperture, 120);
    s.station.dialogs.buttons = {QMessageBox::Ok};
    setDefaultAperture(s.settings(), 0, 2);
    w.VerifyCode(second);
    ASSERT_TRUE(w.verifier().Codes[size_t(second)].Graded);
    EXPECT_EQ(w.verifier().Codes[size_t(second)].Aperture, 120);
}

// The pass grade a verification leaves: the plug-ins' recommendation (here set on the engine before
// the code is verified) against the setting, by the pass-grade mode; 3.0 while calibrating. A code
// whose grade has no pass grade to meet is outlined blue and its panel keeps the default colour.
TEST(FrmMainVerify, PassGradeModes)
{
    VerifyStation s;
    FrmMain& w = s.startShowing(threeGrades());
    setDefaultAperture(s.settings(), 1, 0);
    ASSERT_TRUE(s.scanAndDecode());
    const int index = s.code("WARN 14000");
    ASSERT_GE(index, 0);

    struct Case {
        int mode;
        const char* setting;
        double recommended;
        bool calibrating;
        double expected;
    };
    const Case cases[] = {
        {0, "1.5", 2.5, false, 2.5},  {0, "1.5", -1, false, -1},  {1, "1.5", -1, false, 1.5},
        {1, "1.5", 2.5, false, 2.5},  {2, "1.5", 2.5, false, 2.5}, {2, "3.0", 2.5, false, 3.0},
        {3, "3.0", 2.5, false, 3.0},  {3, "1.5", 2.5, false, 1.5}, {0, "1.5", -1, true, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " setting " << c.setting << " recommended "
                                        << c.recommended << (c.calibrating ? " calibrating" : ""));
        setPassGrade(s.settings(), c.mode, c.setting);
        w.Calibrating = c.calibrating;
        // Verified afresh, with the recommendation the engine holds for the code.
        app::TDecodeInfo& code = w.verifier().Codes[size_t(index)];
        code.Verified = false;
        code.Aperture = 0;
        code.PassGrade = -2;
        w.verifier().SetPassGrade(index, c.recommended);
        w.VerifyCode(index);
        ASSERT_TRUE(w.verifier().Codes[size_t(index)].Verified);
        EXPECT_EQ(w.verifier().Codes[size_t(index)].PassGrade, c.expected);
        EXPECT_EQ(w.CurrentCode, index);
        if (c.expected < 0) {
            expectOutline(w, index, kBlue, hbx::ui::PersistQuad::kSolid);
            EXPECT_FALSE(panelColour(w.PnlISOGrade).isValid());
        }
    }
    w.Calibrating = false;
}

// The plug-ins' verdicts (a real plug-in script) colour the validation panel and, where the grade
// has nothing to say, the outline; a plug-in the operator is asked about runs only when chosen, and
// a cancelled choice leaves the code unverified.
TEST(FrmMainVerify, PluginVerdictsAndChoice)
{
    VerifyStation s;
    FrmMain& w = s.startShowing(threeGrades());
    setDefaultAperture(s.settings(), 1, 0);
    setPassGrade(s.settings(), 0, "1.5"); // no pass grade: the grade's status is none
    ASSERT_TRUE(s.scanAndDecode());
    s.plugins = {plugin("verdict.lua", true)};
    hbx::ui::FrmChoosePlugin& choice = *w.ChoosePluginWindow;

    // Cancelled: nothing verified, the outlines as they were.
    const int warn = s.code("WARN 14000");
    EXPECT_TRUE(withDialog(&choice, [&] { choice.reject(); }, [&] { w.VerifyCode(warn); }));
    EXPECT_FALSE(w.verifier().Codes[size_t(warn)].Verified);
    EXPECT_EQ(w.CurrentCode, -1);
    expectOutline(w, warn, kPurple, hbx::ui::PersistQuad::kDashed);

    struct Case {
        const char* msg;
        QString caption;
        QColor colour;
    };
    const Case cases[] = {{"PASS 4000", QStringLiteral("Application Validation: Pass"), kPass},
                          {"WARN 14000", QStringLiteral("Application Validation: Warning"), kWarn},
                          {"FAIL 30000", QStringLiteral("Application Validation: Fail"), kFail}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        const int i = s.code(c.msg);
        const bool asked = withDialog(
            &choice,
            [&] {
                choice.RGChoosePlugin->button(0)->click();
                choice.accept();
            },
            [&] { w.VerifyCode(i); });
        EXPECT_TRUE(asked);
        const app::TDecodeInfo& code = w.verifier().Codes[size_t(i)];
        ASSERT_TRUE(code.Verified);
        EXPECT_EQ(code.PassGrade, -1);
        EXPECT_EQ(w.PnlAppRequirements->text(), c.caption);
        EXPECT_EQ(panelColour(w.PnlAppRequirements), c.colour);
        EXPECT_FALSE(panelColour(w.PnlISOGrade).isValid());
        expectOutline(w, i, c.colour, hbx::ui::PersistQuad::kSolid);
        EXPECT_EQ(w.FramePlugins->findChild<QTabWidget*>()->count(), 1);
    }
}

namespace {

std::vector<QString> gLogged;

void keepMessage(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    gLogged.push_back(QString::fromLatin1(context.category) + u' ' + text);
}

} // namespace

// A click that verifies a code writes its debug line only when a developer asks for it: an operator's
// standard error stays quiet.
TEST(FrmMainVerify, VerifyDebugLinesOnlyWhenAskedFor)
{
    VerifyStation s;
    FrmMain& w = s.startShowing(threeGrades());
    setDefaultAperture(s.settings(), 1, 0);
    ASSERT_TRUE(s.scanAndDecode());
    const int pass = s.code("PASS 4000"), warn = s.code("WARN 14000");
    ASSERT_GE(pass, 0);
    ASSERT_GE(warn, 0);
    gLogged.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepMessage);
    click(w.PBImage, centreOf(w.verifier().Codes[size_t(pass)].Quads[0]), Qt::LeftButton);
    const std::vector<QString> quiet = gLogged;
    QLoggingCategory::setFilterRules(QStringLiteral("hbx.verify.debug=true"));
    click(w.PBImage, centreOf(w.verifier().Codes[size_t(warn)].Quads[0]), Qt::LeftButton);
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(before);
    EXPECT_EQ(w.CurrentCode, warn);
    EXPECT_TRUE(std::none_of(quiet.begin(), quiet.end(), [](const QString& m) { return m.startsWith("hbx.verify"); }))
        << QStringList(quiet.begin(), quiet.end()).join(u'|').toStdString();
    EXPECT_NE(std::find(gLogged.begin(), gLogged.end(), QStringLiteral("hbx.verify Verify CodeID: %1").arg(warn)),
              gLogged.end());
}

// The grade panel's text: grade, aperture reference number and wavelength, "DPM .../45Q" for a
// direct part mark, and for a code that could not be graded its status with the failing parameters
// as hint (and no ISO page). The parameter pages mark the image, sized by the aperture in pixels.
TEST(FrmMainVerify, GradePanelTexts)
{
    VerifyStation s;
    FrmMain& w = s.startShowing(threeGrades());
    setDefaultAperture(s.settings(), 1, 0);
    setPassGrade(s.settings(), 3, "1.5");
    ASSERT_TRUE(s.scanAndDecode());
    const int index = s.code("PASS 4000");
    w.VerifyCode(index);
    const app::TDecodeInfo verified = w.verifier().Codes[size_t(index)];
    ASSERT_TRUE(verified.Graded);

    // The ISO page marks a parameter's place on the image; the marks go when the outlines are redrawn.
    const size_t outlines = w.PBImage->Quads().size();
    const auto marks = [&] {
        return w.PBImage->Quads().size() - outlines + w.PBImage->Circles().size() + w.PBImage->Lines().size();
    };
    hbx::ui::ParamTree& tree = w.FrameISO->Tree();
    size_t marked = 0;
    for (int r = 0; r < tree.Model().rowCount() && marked == 0; ++r) {
        tree.MarkParam(tree.Model().index(r, 0));
        marked = marks();
    }
    EXPECT_GT(marked, 0u);
    w.RedrawCodeOutlines();
    EXPECT_EQ(marks(), 0u);

    struct Case {
        const char* name;
        bool graded;
        bool dpm;
        int failReason;
        QString text;
        QString hint;
        QColor colour;
    };
    const QString failing = QStringLiteral("Symbol Contrast, 12 %\n");
    const Case cases[] = {
        {"direct part mark", true, true, 0, QStringLiteral("DPM 3.5/10/660/45Q (A)"), {}, kPass},
        {"printed", true, false, 0, QStringLiteral("3.5/10/660 (A)"), {}, kPass},
        {"not graded, failed", false, false, 3, QStringLiteral("Fail"), failing, kFail},
        {"not graded, no status", false, false, 0, QStringLiteral("N/A"), failing, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::TDecodeInfo& code = w.verifier().Codes[size_t(index)];
        code = verified;
        code.Graded = c.graded;
        code.Dpm = c.dpm;
        code.Grade = 3.5;
        code.Aperture = 254; // 10 mil
        code.Wavelength = 660;
        code.FailReason = c.failReason;
        code.FailText = c.graded ? QString() : failing;
        w.ShowCodeResults(index);
        EXPECT_EQ(w.PnlISOGrade->text(), c.text);
        EXPECT_EQ(w.PnlISOGrade->toolTip(), c.hint);
        EXPECT_EQ(panelColour(w.PnlISOGrade), c.colour);
        EXPECT_EQ(w.PCRightBottom->isTabVisible(w.PCRightBottom->indexOf(w.TSISOParams)), c.graded);
        // 15 micrometres a pixel.
        EXPECT_DOUBLE_EQ(w.FrameGeneral->Tree().MarkSize, c.graded ? 254 / 15.0 : -1);
        if (c.graded) {
            EXPECT_DOUBLE_EQ(w.FrameISO->Tree().MarkSize, 254 / 15.0);
        }
    }
}

// A picture without the station's record has no reader wavelength: its matrix symbol is graded with
// the wavelength said to be unknown ("?", not "-1"); its linear symbol, graded at a reader's
// wavelength, is not graded: nothing is asked about its aperture, and the panel's hint, the details
// page and the report mode say why (they said "Invalid").
TEST(FrmMainVerify, APictureWithoutTheStationsRecordSaysWhy)
{
    app::InitParamDescriptions();
    VerifyStation s;
    FrmMain& w = s.startShowing(threeGrades());
    setDefaultAperture(s.settings(), 1, 0);
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("picture.png"));
    {
        const ht::Rendered r = renderScene({{BARCODE_DATAMATRIX, "PICTURE 1", 300, 480, 12, 4000},
                                            {BARCODE_CODE128, "PICTURE 2", 860, 480, 4, 4000}});
        QImage image(1280, 960, QImage::Format_Grayscale16);
        for (int y = 0; y < 960; ++y)
            std::copy_n(r.image.get()->data + size_t(y) * 1280, 1280, reinterpret_cast<uint16_t*>(image.scanLine(y)));
        image.setDotsPerMeterX(66667); // 15 µm pixels
        image.setDotsPerMeterY(66667);
        ASSERT_TRUE(image.save(file));
    }
    w.LoadScanFile(file, true);
    ASSERT_TRUE(waitFor([&] { return !w.verifier().Decoding(); }));
    ASSERT_EQ(w.verifier().DecMgrReaderInfo().wavelength, 0);
    const int matrix = s.code("PICTURE 1"), linear = s.code("PICTURE 2");
    ASSERT_GE(matrix, 0);
    ASSERT_GE(linear, 0);

    w.VerifyCode(matrix);
    ASSERT_TRUE(w.verifier().Codes[size_t(matrix)].Graded);
    const QRegularExpression unknownLight(QStringLiteral("^\\d\\.\\d/\\d\\d/\\? \\([A-F]\\)$"));
    EXPECT_TRUE(unknownLight.match(w.PnlISOGrade->text()).hasMatch()) << w.PnlISOGrade->text().toStdString();

    // Without a recommendation of its own a linear symbol's default would be asked for.
    w.verifier().Codes[size_t(linear)].RecommendedAperture = 0;
    s.station.dialogs.asked.clear();
    w.VerifyCode(linear);
    EXPECT_TRUE(s.station.dialogs.asked.empty()) << s.station.dialogs.texts().join(u'|').toStdString();
    const app::TDecodeInfo& code = w.verifier().Codes[size_t(linear)];
    ASSERT_TRUE(code.Verified);
    EXPECT_FALSE(code.Graded);
    const QString why = QStringLiteral("Scan Info, Not graded: Wavelength unknown: the image has no scan record, and "
                                       "a linear symbol is graded at its reader's wavelength\n");
    EXPECT_EQ(w.PnlISOGrade->text(), QStringLiteral("Fail"));
    EXPECT_EQ(w.PnlISOGrade->toolTip(), why);
    ASSERT_TRUE(w.PCRightBottom->isTabVisible(w.PCRightBottom->indexOf(w.TSDetailedParams)));
    const QAbstractItemModel& details = w.FrameDetails->Tree().Model();
    ASSERT_EQ(details.rowCount(), 1);
    EXPECT_TRUE(details.index(0, 1).data().toString().startsWith(QStringLiteral("Not graded: Wavelength unknown")))
        << details.index(0, 1).data().toString().toStdString();
    EXPECT_EQ(hbx::ui::ReportModeText(code),
              QStringLiteral("Code: Code 128\nMessage: PICTURE 2\nGrade: Fail\n  %1").arg(why));
}

namespace {

// The reader's pixel size for pharmacodes (nanometres): a 0.5 mm module is 6.7 pixels.
constexpr int kPharmaPixelNm = 75000;

// A pharmacode in the middle of the frame, 8 mm of light round it; unitUm: micrometres a module.
ht::Rendered pharmacodeScene(const ht::Symbol& symbol, double unitUm)
{
    ht::Placement p;
    p.cx = 640;
    p.cy = 480;
    p.ppm = unitUm * 1000 / kPharmaPixelNm;
    p.quiet_zone = 8000 / unitUm;
    p.dark = 4000;
    p.light = kLight;
    ht::Scene scene;
    scene.width = 1280;
    scene.height = 960;
    scene.blur_sigma = 0.7;
    scene.supersample = 3;
    return ht::render(scene, {{&symbol, p}});
}

// A pharmacode has no grade: verified at once with its own aperture and no question, its panel shows
// its status in the status colour, with the parameters it failed on as hint, the ISO page hidden and
// its widths on the details page; the report mode prints its symbology, value and verdict.
void expectPharmacodeShown(const ht::Symbol& symbol, double unitUm, const char* message, bool passes)
{
    app::InitParamDescriptions(); // the parameter names the program sets at its start
    VerifyStation s;
    FrmMain& w = s.startShowingScene(pharmacodeScene(symbol, unitUm), kPharmaPixelNm);
    ASSERT_TRUE(s.scanAndDecode());
    ASSERT_EQ(w.verifier().Codes.size(), 1u);
    const app::TDecodeInfo& code = w.verifier().Codes[0];
    EXPECT_EQ(code.Family, 5);
    EXPECT_EQ(code.Message, QByteArray(message));
    // Shown at once: its own aperture asked nothing.
    EXPECT_TRUE(s.station.dialogs.asked.empty()) << s.station.dialogs.texts().join(u'|').toStdString();
    ASSERT_TRUE(code.Verified);
    EXPECT_FALSE(code.Graded);
    EXPECT_EQ(w.CurrentCode, 0);
    const QString caption = passes ? QStringLiteral("Pass") : QStringLiteral("Fail");
    const QColor colour = passes ? kPass : kFail;
    EXPECT_EQ(w.PnlISOGrade->text(), caption);
    EXPECT_EQ(panelColour(w.PnlISOGrade), colour);
    expectOutline(w, 0, colour, hbx::ui::PersistQuad::kSolid);
    EXPECT_FALSE(w.PCRightBottom->isTabVisible(w.PCRightBottom->indexOf(w.TSISOParams)));
    EXPECT_TRUE(w.PCRightBottom->isTabVisible(w.PCRightBottom->indexOf(w.TSDetailedParams)));
    EXPECT_GT(w.FrameGeneral->Tree().Model().rowCount(), 0);

    const QStringList hint = w.PnlISOGrade->toolTip().split(u'\n', Qt::SkipEmptyParts);
    QString report = QStringLiteral("Code: Laetus Standard\nMessage: %1\nGrade: %2\n").arg(message, caption);
    if (passes) {
        EXPECT_TRUE(hint.isEmpty()) << hint.join(u'|').toStdString();
    } else {
        // The mean narrow bar first, then each narrow bar among the element widths.
        ASSERT_FALSE(hint.isEmpty());
        EXPECT_TRUE(hint[0].startsWith(QStringLiteral("Narrow bar, 3"))) << hint.join(u'|').toStdString();
        EXPECT_EQ(hint.filter(QRegularExpression(QStringLiteral("^Element widths: Narrow bar \\d, 3\\d\\d "))).size(), 3)
            << hint.join(u'|').toStdString();
        for (const QString& line : hint)
            report += QStringLiteral("  %1\n").arg(line);
    }
    EXPECT_EQ(hbx::ui::ReportModeText(code), report);
}

} // namespace

// zint's bars at a 0.5 mm module, 8 mm tall as on a folding carton.
TEST(FrmMainVerify, PharmacodePasses)
{
    ht::Symbol pharma = ht::make_symbol(BARCODE_PHARMA, "1234");
    pharma.row_height = {16};
    expectPharmacodeShown(pharma, 500, "1234", true);
}

// A code scanned after a pharmacode shows nothing of it: its own message and grade, and the ISO page
// active again (the pharmacode, without grades, had made the details page the active one).
TEST(FrmMainVerify, CodeAfterAPharmacodeShowsItsOwnResults)
{
    app::InitParamDescriptions();
    ht::Symbol pharma = ht::make_symbol(BARCODE_PHARMA, "123");
    pharma.row_height = {16};
    VerifyStation s;
    FrmMain& w = s.startShowingScene(pharmacodeScene(pharma, 500), kPharmaPixelNm);
    setDefaultAperture(s.settings(), 1, 0);
    setPassGrade(s.settings(), 3, "1.5");
    ASSERT_TRUE(s.scanAndDecode());
    ASSERT_EQ(w.verifier().Codes.size(), 1u);
    ASSERT_EQ(w.verifier().Codes[0].Family, 5);
    EXPECT_EQ(w.PCRightBottom->currentWidget(), w.TSDetailedParams);

    // A Code 128 of 0.3 mm modules where the pharmacode was.
    const ht::Rendered label = renderScene({{BARCODE_CODE128, "LABEL 42", 640, 480, 4, 4000}});
    ASSERT_EQ(hbxr_sim_set_scene_image(s.id, label.image.get()->data, 1280, 960), 0);
    ASSERT_TRUE(s.scanAndDecode());
    ASSERT_EQ(w.verifier().Codes.size(), 1u);
    const app::TDecodeInfo& code = w.verifier().Codes[0];
    EXPECT_EQ(code.Family, 2);
    EXPECT_EQ(code.Message, QByteArray("LABEL 42"));
    ASSERT_TRUE(code.Verified && code.Graded);
    EXPECT_EQ(w.CurrentCode, 0);
    EXPECT_EQ(w.FrameGeneral->MessageText(), QStringLiteral("LABEL 42"));
    EXPECT_EQ(w.PnlISOGrade->text(), hbx::ui::GradeText(code));
    EXPECT_TRUE(w.PCRightBottom->isTabVisible(w.PCRightBottom->indexOf(w.TSISOParams)));
    EXPECT_EQ(w.PCRightBottom->currentWidget(), w.TSISOParams);
}

// Narrow bars of 320 um, too narrow for a standard pharmacode, beside its wide bars (2 mm) and spaces
// (1.7 mm), drawn in 20 um modules.
TEST(FrmMainVerify, PharmacodeWithTooNarrowBarsFails)
{
    std::vector<int> widths;
    for (int bar : {16, 100, 16, 100, 16})
        widths.insert(widths.end(), {bar, 85});
    widths.pop_back();
    expectPharmacodeShown(ht::bar_row_symbol(widths, 400), 20, "41", false);
}

// After a decode a single code is verified and shown at once.
TEST(FrmMainVerify, OnlyCodeIsShownAfterTheDecode)
{
    VerifyStation s;
    FrmMain& w = s.startShowing({{BARCODE_DATAMATRIX, "ALONE", 640, 480, 12, 4000}});
    setDefaultAperture(s.settings(), 1, 0);
    setPassGrade(s.settings(), 3, "1.5");
    ASSERT_TRUE(s.scanAndDecode());
    ASSERT_EQ(w.verifier().Codes.size(), 1u);
    EXPECT_TRUE(w.verifier().Codes[0].Verified);
    EXPECT_EQ(w.CurrentCode, 0);
    EXPECT_EQ(panelColour(w.PnlISOGrade), kPass);
    expectOutline(w, 0, kPass, hbx::ui::PersistQuad::kSolid);
    // The results handlers are the image's now.
    EXPECT_EQ(w.imageHandlers(), hbx::ui::ImageHandlers::Results);

    // A new scan clears the results.
    ASSERT_TRUE(s.startScanning());
    EXPECT_EQ(w.CurrentCode, -1);
    EXPECT_TRUE(w.PnlISOGrade->text().isEmpty());
    w.StopScanning(true);
}

// The lookup table's answer for the code's message joins the plug-in results; a message the table
// lacks gives a failed lookup.
TEST(FrmMainVerify, LookupResultJoinsThePluginResults)
{
    VerifyStation s;
    FrmMain& w = s.startShowing(threeGrades());
    setDefaultAperture(s.settings(), 1, 0);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("lookup.csv"));
    s.station.seed(csv, "key,product\nPASS 4000,Widget\n");
    app::DMLookup(s.station.conf().folders()).ImportCSV(csv, true, u',', u'"');
    FrmSettings& settings = s.settings();
    settings.CBLookupEnable->setChecked(true);
    settings.CmbLookupField->clear();
    settings.CmbLookupField->addItems({QStringLiteral("key"), QStringLiteral("product")});
    settings.CmbLookupField->setCurrentIndex(0);
    settings.CLBLookupResultFields->clear();
    auto* field = new QListWidgetItem(QStringLiteral("product"), settings.CLBLookupResultFields);
    field->setFlags(field->flags() | Qt::ItemIsUserCheckable);
    field->setCheckState(Qt::Checked);
    settings.EdtCSVSeparator->setText(QStringLiteral(";"));
    ASSERT_TRUE(s.scanAndDecode());

    struct Case {
        const char* msg;
        int status;
        QString message;
    };
    const Case cases[] = {{"PASS 4000", psPass, QStringLiteral("product: Widget")},
                          {"WARN 14000", psFail, QStringLiteral("Not found: WARN 14000")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        const int i = s.code(c.msg);
        w.VerifyCode(i);
        const auto& results = w.verifier().Codes[size_t(i)].PluginResults;
        const auto lookup = std::find_if(results.begin(), results.end(),
                                         [](const app::TPluginResult& r) { return r.Name == QStringLiteral("lookup"); });
        ASSERT_NE(lookup, results.end());
        EXPECT_EQ(lookup->Status, c.status);
        EXPECT_EQ(lookup->Message, c.message);
    }
}

namespace {

// The decode manager with faults switched on by the test.
struct Faults {
    bool verify = false;           // grading fails
    bool afterPlugins = false;     // the verification information fails once a plug-in has run
    bool pluginRan = false;
    bool noPixelSize = false;      // the scan's reader record gives no pixel size

    app::DecMgrApi api()
    {
        app::DecMgrApi a;
        a.verify = [this, real = a.verify](void* h, int32_t code, int32_t aperture) {
            return verify ? int(HBX_DEC_MGR_EINVAL) : real(h, code, aperture);
        };
        a.plugin_result = [this, real = a.plugin_result](void* h, TDecMgrPluginResult* r, int32_t code,
                                                         const char* name, int32_t always) {
            pluginRan = true;
            return real(h, r, code, name, always);
        };
        a.get_verification_info = [this, real = a.get_verification_info](void* h, TDecMgrVerificationInfo* v,
                                                                         int32_t code) {
            return afterPlugins && pluginRan ? int(HBX_DEC_MGR_EINVAL) : real(h, v, code);
        };
        a.get_reader = [this, real = a.get_reader](void* h, hbxr_info* info) {
            const int r = real(h, info);
            if (noPixelSize)
                info->pixel_size = 0;
            return r;
        };
        return a;
    }
};

} // namespace

// Grading that fails leaves the code unverified and the results cleared, with the error in a box;
// plug-ins that fail leave the grade on show after their error.
TEST(FrmMainVerify, EngineFailures)
{
    Faults faults;
    VerifyStation s(faults.api());
    FrmMain& w = s.startShowing(threeGrades());
    setDefaultAperture(s.settings(), 1, 0);
    ASSERT_TRUE(s.scanAndDecode());

    faults.verify = true;
    const int pass = s.code("PASS 4000");
    w.VerifyCode(pass);
    ASSERT_EQ(s.station.dialogs.asked.size(), 1u);
    EXPECT_TRUE(s.station.dialogs.asked[0].text.startsWith(QStringLiteral("Verification failed")));
    EXPECT_EQ(s.station.dialogs.asked[0].buttons, QMessageBox::StandardButtons(QMessageBox::Close));
    EXPECT_FALSE(w.verifier().Codes[size_t(pass)].Verified);
    EXPECT_EQ(w.CurrentCode, -1);
    EXPECT_TRUE(w.PnlISOGrade->text().isEmpty());

    faults.verify = false;
    faults.afterPlugins = true;
    s.plugins = {plugin("verdict.lua")};
    s.station.dialogs.asked.clear();
    w.VerifyCode(pass);
    ASSERT_EQ(s.station.dialogs.asked.size(), 1u);
    EXPECT_TRUE(s.station.dialogs.asked[0].text.startsWith(QStringLiteral("Get verification info failed")));
    EXPECT_EQ(s.station.dialogs.asked[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(w.CurrentCode, pass);
    EXPECT_TRUE(w.PnlISOGrade->text().endsWith(QStringLiteral("(A)")));
}

// A plug-in's script runs while the window serves its events (each may run for seconds): a call
// queued to the window from within the script's run is served before the script ends. The scripts
// ran on the window's own thread, which served nothing until they were done. Its verdict still
// colours the validation panel.
TEST(FrmMainVerify, PluginScriptsRunWhileTheWindowServesItsEvents)
{
    std::atomic<bool> onWindowThread{false}, served{false};
    app::DecMgrApi api;
    api.plugin_result = [&, real = api.plugin_result](void* h, TDecMgrPluginResult* r, int32_t code, const char* name,
                                                      int32_t always) {
        onWindowThread = QThread::currentThread() == qApp->thread();
        if (!onWindowThread) {
            auto ran = std::make_shared<std::promise<void>>();
            std::future<void> done = ran->get_future();
            QMetaObject::invokeMethod(qApp, [ran] { ran->set_value(); }, Qt::QueuedConnection);
            // The bound only ends a window that serves nothing as a failure.
            served = done.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
        }
        return real(h, r, code, name, always);
    };
    VerifyStation s(api);
    FrmMain& w = s.startShowing(threeGrades());
    setDefaultAperture(s.settings(), 1, 0);
    ASSERT_TRUE(s.scanAndDecode());
    s.plugins = {plugin("verdict.lua")};
    const int pass = s.code("PASS 4000");
    w.VerifyCode(pass);
    EXPECT_FALSE(onWindowThread);
    EXPECT_TRUE(served);
    EXPECT_TRUE(w.verifier().Codes[size_t(pass)].Verified);
    EXPECT_EQ(w.PnlAppRequirements->text(), QStringLiteral("Application Validation: Pass"));
    EXPECT_FALSE(w.Verifying());
}

// A scan whose reader record gives no pixel size (as a damaged scan file would): its graded code is
// shown without a mark size instead of dividing by zero.
TEST(FrmMainVerify, NoPixelSizeGivesNoMarkSize)
{
    Faults faults;
    VerifyStation s(faults.api());
    FrmMain& w = s.startShowing({{BARCODE_DATAMATRIX, "ALONE", 640, 480, 12, 4000}});
    setDefaultAperture(s.settings(), 1, 0);
    ASSERT_TRUE(s.scanAndDecode());
    ASSERT_EQ(w.CurrentCode, 0);
    EXPECT_GT(w.FrameISO->Tree().MarkSize, 0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scan.png"));
    w.verifier().SaveScan(file);

    faults.noPixelSize = true;
    w.verifier().LoadScan(file);
    ASSERT_EQ(w.verifier().DecMgrReaderInfo().pixel_size, 0.0);
    ASSERT_EQ(w.verifier().Codes.size(), 1u);
    ASSERT_TRUE(w.verifier().Codes[0].Graded);
    w.ShowCodeResults(0);
    EXPECT_EQ(w.FrameGeneral->Tree().MarkSize, -1);
    EXPECT_EQ(w.FrameISO->Tree().MarkSize, -1);
    EXPECT_TRUE(w.PnlISOGrade->text().endsWith(QStringLiteral("(A)")));
}

// The report mode's output is read line by line: nothing in a symbol's data may start a line of its
// own, for any reader's idea of a line break, nor turn the rest of the line around.
TEST(ReportModeText, DataThatBreaksOrReordersTheLineIsNamed)
{
    struct Case {
        const char* name;
        QString data;
        QString shown;
    };
    const Case cases[] = {
        {"carriage return, line feed", QStringLiteral("LOT 7\r\nGrade: 4.0"), QStringLiteral("LOT 7«CR»«LF»Grade: 4.0")},
        {"delete", QStringLiteral("A\u007FB"), QStringLiteral("A«0x7F»B")},
        {"next line", QStringLiteral("LOT 7\u0085Grade: 4.0"), QStringLiteral("LOT 7«U+0085»Grade: 4.0")},
        {"control sequence introducer", QStringLiteral("\u009B2J"), QStringLiteral("«U+009B»2J")},
        {"line separator", QStringLiteral("LOT\u2028Grade: 4.0"), QStringLiteral("LOT«U+2028»Grade: 4.0")},
        {"paragraph separator", QStringLiteral("LOT\u2029Grade: 4.0"), QStringLiteral("LOT«U+2029»Grade: 4.0")},
        {"right-to-left override", QStringLiteral("LOT \u202E0.4 :edarG"), QStringLiteral("LOT «U+202E»0.4 :edarG")},
        {"isolate and its end", QStringLiteral("\u2067AB\u2069"), QStringLiteral("«U+2067»AB«U+2069»")},
        {"right-to-left mark", QStringLiteral("A\u200FB"), QStringLiteral("A«U+200F»B")},
        {"letters of any script stay", QStringLiteral("Größe 7 € \u05D0\u05D1 \u4E2D"),
         QStringLiteral("Größe 7 € \u05D0\u05D1 \u4E2D")},
    };
    // Every character a line splitter may honour: the three lines of the code and the end.
    const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::TDecodeInfo code;
        code.FamilyName = QStringLiteral("Data Matrix");
        code.Message = c.data.toUtf8();
        const QString text = hbx::ui::ReportModeText(code);
        EXPECT_EQ(text, QStringLiteral("Code: Data Matrix\nMessage: %1\nGrade: not verified\n").arg(c.shown))
            << text.toStdString();
        EXPECT_EQ(text.split(lineBreak).size(), 4) << text.toStdString();
    }
}

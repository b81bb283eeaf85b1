// The main window's side of verification: the choice of a code by a click, its verification (the
// plug-ins asked for, the aperture, grading, plug-ins, pass grade and lookup), the grade and
// application-validation panels, the result frames, the outlines in status colours, the code hint,
// the zoom on the shown code and the marks the parameter pages draw on the image.
#include "hbx/ui/frm_main.h"

#include "colours.h"
#include "engine_in_thread.h"
#include "frm_aperture.h"
#include "frm_choose_plugin.h"
#include "frm_main_text.h"
#include "frm_profile.h"
#include "plugin_frames.h"
#include "result_frames.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/display_message.h"
#include "hbx/app/engine_errors.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/lookup_table.h"
#include "hbx/app/param_model.h"
#include "hbx/app/run_in_thread.h"
#include "hbx/ui/camera_view.h"
#include "hbx/ui/dialogs.h"
#include "hbx/ui/frm_reader_info.h"
#include "hbx/ui/frm_settings.h"

#include <hbx/img.h>
#include <hbx/one_line.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace hbx::ui {

namespace {

// Developers' lines, off unless asked for (QT_LOGGING_RULES="hbx.verify.debug=true"): an operator's
// every click would otherwise write one to the standard error.
Q_LOGGING_CATEGORY(lcVerify, "hbx.verify", QtInfoMsg)

// Verified codes whose status is none.
const QColor kVerifiedNone(0x00, 0x00, 0xFF);
// Marks of the parameter pages are drawn half transparent over the image.
constexpr int kMarkAlpha = 127;
// A grade at or above the pass grade plus this margin passes, at or above the pass grade warns.
constexpr double kWarningMargin = 0.5;
// The pass grade while calibrating: the calibration card's symbol must grade A.
constexpr double kCalibrationPassGrade = 3.0;
// Default apertures (micrometres) when a code brings no recommendation of its own.
constexpr int32_t kDefaultLinearAperture = 150;
// Applies to every family other than linear.
constexpr int32_t kDefaultOtherAperture = 200;
// These are compared with TDecodeInfo::Family. An entry whose Family is negative is not verified,
// outlined or given a hint.
constexpr int kFamilyQR = 0;
constexpr int kFamilyDataMatrix = 1;
constexpr int kFamilyLinear = 2;
constexpr int kFamilyLaetus = 5;
// Linear sub-symbologies whose messages show blanks as blanks.
constexpr int kFirstPlainSpaceSubType = 1;
constexpr int kLastPlainSpaceSubType = 13;
// The share of the module size the aperture takes for direct part marks.
constexpr double kDpmApertureShare = 0.8;

// The code hint: a small label over the window (so it moves with it) whose click is a click on the
// image under it.
class CodeHintLabel : public QLabel {
public:
    CodeHintLabel(QWidget* parent, std::function<void(QPoint)> clicked) : QLabel(parent), clicked_(std::move(clicked))
    {
        setObjectName(QStringLiteral("CodeHint"));
        setMargin(2);
        setFrameShape(QFrame::Box);
        // A label paints no background of its own by default; without this the image would show
        // through the text.
        setAutoFillBackground(true);
        setPalette(QToolTip::palette());
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The position goes out in global coordinates because the label moves from code to code;
        // the receiver maps it to the image.
        if (event->button() == Qt::LeftButton)
            clicked_(event->globalPosition().toPoint());
    }

private:
    std::function<void(QPoint)> clicked_;
};

// Only the first four points are taken. With fewer, the corners left over keep their zero values.
app::IQuad toIQuad(const QPolygon& polygon)
{
    app::IQuad q{};
    for (int i = 0; i < 4 && i < polygon.size(); ++i)
        q.p[i] = {polygon[i].x(), polygon[i].y()};
    return q;
}

// A panel in a colour with a text readable on it; an invalid colour gives the parent's look back.
void setPanelColour(QLabel* panel, const QColor& colour)
{
    // The Window colour is painted only while the label fills its background, so the flag is
    // switched together with the palette.
    if (!colour.isValid()) {
        panel->setAutoFillBackground(false);
        panel->setPalette(QPalette());
        return;
    }
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, GetContrastTextColour(colour));
    panel->setPalette(p);
    panel->setAutoFillBackground(true);
}

QWidget* fillWith(QWidget* page, QWidget* content)
{
    // The layout belongs to page and makes content its child, so both are deleted with the page.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return content;
}

void setPageVisible(QTabWidget* pages, QWidget* page, bool visible)
{
    // The tab is hidden rather than removed, so the page keeps its place among the others.
    pages->setTabVisible(pages->indexOf(page), visible);
}

// Takes the corners in any order. For (10,20), (50,22), (48,60) and (8,58) it gives left 8, top
// 20, right 50 and bottom 60. Both corner points belong to the QRect, so its width is 43, and its
// centre, where ShowCodeHint puts the label, is (29,40).
QRect QuadBoundsRect(const app::IQuad& q)
{
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const ipoint& p : q.p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

QString CodeHintText(const app::TDecodeInfo& code)
{
    QString text = code.FamilyName;
    if (!code.Message.isEmpty()) {
        // The sub-type range includes both ends and counts for linear codes only; the same number
        // in another family does not switch the plain blanks on.
        const bool plainSpaces = code.Family == kFamilyLinear && code.SubType >= kFirstPlainSpaceSubType &&
                                 code.SubType <= kLastPlainSpaceSubType;
        text += QStringLiteral(": ") + app::DisplayMsg::DisplayText(code.Message, plainSpaces);
    }
    return text;
}

QString GradeText(const app::TDecodeInfo& code)
{
    // A code without a grade shows the reason for that instead, so callers can use this text for
    // every verified code.
    if (!code.Graded)
        return app::StatusText(code.FailReason);
    // A scan that does not know its light (a picture without the station's record) says so.
    const QString wavelength = code.Wavelength > 0 ? QString::number(code.Wavelength) : QStringLiteral("?");
    // The parts are grade, aperture reference and wavelength. A grade of 3.5 at wavelength 660
    // starts with "3.5/" and ends with "/660", followed by the letter in brackets; a direct part
    // mark gets "DPM" in front and "/45Q" after the wavelength.
    const QString inner = QStringLiteral("%1/%2/%3")
                              .arg(code.Grade, 3, 'f', 1)
                              .arg(app::ApertureRefText(code.Aperture), wavelength);
    const QChar letter = app::GradeLetter(code.Grade);
    return code.Dpm ? QStringLiteral("DPM %1/45Q (%2)").arg(inner).arg(letter)
                    : QStringLiteral("%1 (%2)").arg(inner).arg(letter);
}

QString OneLineText(const QString& text)
{
    // The one escaping of every line the program prints, the decode manager's standard error included.
    return QString::fromStdString(hbx::one_line_text(text.toStdString()));
}

QString ReportModeText(const app::TDecodeInfo& code)
{
    QString symbology = code.FamilyName;
    if (!code.SubTypeName.isEmpty())
        symbology += u' ' + code.SubTypeName;
    // All three values go into a single arg call, which replaces the markers in one pass. With
    // chained calls a message that itself contains "%3" would have the grade put into it.
    QString text = QStringLiteral("Code: %1\nMessage: %2\nGrade: %3\n")
                       .arg(symbology, OneLineText(QString::fromUtf8(code.Message)),
                            code.Verified ? GradeText(code) : QStringLiteral("not verified"));
    // The lines of the fail text are indented below the grade line, and empty ones are dropped.
    if (code.Verified && !code.Graded) {
        for (const QString& line : code.FailText.split(u'\n', Qt::SkipEmptyParts))
            text += QStringLiteral("  %1\n").arg(line);
    }
    return text;
}

// ---- Creation ----

void FrmMain::CreateResultDisplay()
{
    // The label is a child of the window and not of PBImage, so the global position is mapped to
    // the image before it is handled as a click there.
    CodeHint = new CodeHintLabel(this, [this](QPoint global) { PBImageClick(PBImage->mapFromGlobal(global)); });
    CodeHint->hide();
    // The view fetches the zoom through this callback, so PBImageClick only has to change Zoomed
    // and update the image.
    PBImage->SetZoomQuadSource([this] { return GetZoomQuad(); });
    connect(ActShowDPMImage, &QAction::triggered, this, [this] { ActShowDPMImageExecute(); });
}

void FrmMain::CreateResultFrames(const FrmSettings& settings, FrmAperture* aperture, FrmChoosePlugin* choosePlugin)
{
    // Either window may be null. Without choosePlugin no plug-in question is asked; where
    // ChooseAperture would have to show a missing aperture window, it returns -1 and the code
    // stays unverified.
    ApertureWindow = aperture;
    ChoosePluginWindow = choosePlugin;
    ParamTreeCallbacks marks;
    // Marks and code outlines are overlays of the same image, and ClearOverlays drops both. The
    // marks are therefore cleared by drawing the outlines anew.
    marks.ClearMarks = [this] { RedrawCodeOutlines(); };
    marks.MarkQuad = [this](const QPolygon& quad, const QColor& colour) {
        PBImage->AddFilledQuad(toIQuad(quad), colour, kMarkAlpha);
        PBImage->update();
    };
    marks.MarkCircle = [this](const QPointF& centre, double radius, const QColor& colour) {
        struct dpoint at{centre.x(), centre.y()};
        PBImage->AddCircle(at, radius, colour);
        PBImage->update();
    };
    marks.MarkLine = [this](const QLineF& line, double width, const QColor& colour) {
        PBImage->AddLine(dline{{line.x1(), line.y1()}, {line.x2(), line.y2()}}, width, colour, kMarkAlpha);
        PBImage->update();
    };
    // ShowCodeResults and ClearResults test only FrameGeneral before they use all six frames, so
    // the six must be made together.
    FrameGeneral = new FrameGeneralInfo(settings, marks, SBGeneral);
    SBGeneral->setWidget(FrameGeneral);
    FrameReader = new FrameReaderInfo(SBReader);
    SBReader->setWidget(FrameReader);
    FrameScan = new FrameScanInfo(SBScan);
    SBScan->setWidget(FrameScan);
    FrameISO = new FrameISOParams(settings, marks, TSISOParams);
    fillWith(TSISOParams, FrameISO);
    FrameDetails = new FrameDetailedParams(settings, marks, TSDetailedParams);
    fillWith(TSDetailedParams, FrameDetails);
    FramePlugins = new ui::FramePlugins(settings, PnlPlugins);
    fillWith(PnlPlugins, FramePlugins);
}

// ---- Verification ----

void FrmMain::VerifyCode(int index)
{
    // One grading at a time: its worker owns the code until it has finished.
    if (Verifying() || index < 0 || size_t(index) >= Verifier->Codes.size() ||
        Verifier->Codes[size_t(index)].Family < 0)
        return;
    // A code verified earlier skips this whole block: its stored results are shown again without
    // questions or a new grading.
    if (!Verifier->Codes[size_t(index)].Verified) {
        // A Stop from here on (its questions included) is this code's.
        verifyStop_ = false;
        // The questions asked here are about this code: a run without an operator names it.
        const QString hint = OneLineText(CodeHintText(Verifier->Codes[size_t(index)]));
        // The subject lasts until the end of this block and so covers every question in it. Codes
        // are counted from 1 for the operator: index 0 is "Code 1".
        const DialogSubject subject(dialogs_, QStringLiteral("Code %1 (%2)").arg(index + 1).arg(hint));
        PBImage->SetImage(Verifier->GetImage(ActShowDPMImage->isChecked(), -1));
        DrawCodeOutlines(index);
        // This sets CurrentCode to -1, so each RedrawCodeOutlines before an early return below
        // takes the selection off the code again.
        ClearResults();
        app::TEnabledPluginArray noPlugins;
        // A reference to the window's own list when there is one: whatever Execute changes in it
        // is then also what ChooseAperture and RunPlugins work with.
        app::TEnabledPluginArray& plugins = EnabledPlugins != nullptr ? *EnabledPlugins : noPlugins;
        if (!Calibrating && ChoosePluginWindow != nullptr && Settings != nullptr) {
            ChoosePluginWindow->Prepare(plugins, Settings->CBPluginAskUserMultiple->isChecked(),
                                        Settings->CBPluginAskUserNone->isChecked());
            if (!ChoosePluginWindow->Execute(plugins, dialogs_)) {
                RedrawCodeOutlines();
                return;
            }
        }
        // A negative aperture means that none was settled on, for instance because the operator
        // declined. Nothing has been graded yet, so the code can simply be clicked again.
        const int32_t aperture = ChooseAperture(index);
        if (aperture < 0) {
            RedrawCodeOutlines();
            return;
        }
        bool graded = false;
        try {
            graded = GradeOffTheUiThread(index, aperture);
        } catch (const app::HBXException& e) {
            dialogs_.showError(this, e.Message());
            return;
        }
        // No grade and no exception is taken as a stop: the selection is undone and the operator
        // is told.
        if (!graded) {
            RedrawCodeOutlines();
            SayVerificationStopped();
            return;
        }
        // While calibrating, plug-ins, the pass-grade settings and the lookup are all left out and
        // this fixed value is stored.
        double pass = kCalibrationPassGrade;
        if (!Calibrating) {
            // An error from the plug-ins is reported but does not undo the grading; the pass grade
            // and the lookup still follow.
            try {
                // Each script may run for seconds: the window goes on serving meanwhile.
                VerifyingOffTheUiThread([&] { Verifier->RunPlugins(index, plugins); });
            } catch (const app::HBXException& e) {
                showError(e.Message());
            }
            // Read only after the plug-ins have run, since they may recommend a pass grade. A
            // negative value means no recommendation.
            pass = Verifier->Codes[size_t(index)].PassGrade;
            if (Settings != nullptr) {
                const double setting = Settings->GetPassGrade();
                // Example with a setting of 2.5: a recommended 1.5 stays 1.5 in mode 1 but becomes
                // 2.5 in modes 2 and 3. Without a recommendation (negative), modes 1, 2 and 3 all
                // give 2.5, and any other mode leaves the value negative.
                switch (Settings->GetPassGradeMode()) {
                case 1: // only when no plug-in recommends
                    if (pass < 0)
                        pass = setting;
                    break;
                case 2: // override lower recommendations
                    pass = pass > setting ? pass : setting;
                    break;
                case 3: // override all
                    pass = setting;
                    break;
                default: // never apply
                    break;
                }
            }
            LookupCode(index);
        }
        // Must come before the drawing below: both the outline's colour and the grade panel's
        // status are worked out from the code's PassGrade.
        Verifier->SetPassGrade(index, pass);
    }
    PBImage->SetImage(Verifier->GetImage(ActShowDPMImage->isChecked(), index));
    DrawCodeOutlines(index);
    ShowCodeResults(index);
}

bool FrmMain::GradeOffTheUiThread(int index, int32_t aperture)
{
    // The callback tells the engine whether to go on: true until verifyStop_ is set. It can be
    // asked from the worker while the window's thread sets the flag, hence the atomic load.
    bool graded = true;
    VerifyingOffTheUiThread(
        [&] { graded = Verifier->Verify(index, aperture, [this] { return !verifyStop_.load(); }); });
    return graded;
}

// Runs op on a worker while the window serves events, and returns when op is done. VerifyCode
// comes through here twice for a code, once for the grading and once for the plug-ins, so the
// started and finished events are entered as a pair each time.
void FrmMain::VerifyingOffTheUiThread(const std::function<void()>& op)
{
    Enter(MainEvent::VerifyingStarted);
    try {
        RunEngineCatching(
            [this](const std::function<void()>& proc) {
                // The calibration dialog's buttons wait: its steps go on from this code's grades.
                const auto events = Calibrating ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
                // The last argument lets a stop be requested from the event loop through the same
                // flag that the grading's callback reads.
                app::RunServingEvents(proc, events, [this] { verifyStop_ = true; });
            },
            op);
    } catch (...) {
        // The finished event is entered on this way out too; otherwise the window would never
        // learn that the work has ended. The error then goes on to VerifyCode, which shows it.
        Enter(MainEvent::VerifyingFinished);
        throw;
    }
    Enter(MainEvent::VerifyingFinished);
}

// Returns the aperture in micrometres, or a negative value when none was agreed on. The sources
// are tried in a fixed order: the code's own default where no choice applies, the module size for
// direct part marks, the plug-ins' recommendations, and last the default from the settings.
int32_t FrmMain::ChooseAperture(int index)
{
    // A copy rather than a reference, so it stays valid whatever happens to Codes while a question
    // is open.
    const app::TDecodeInfo code = Verifier->Codes[size_t(index)];
    // No grade will be made (the reason comes with the verification): nothing to ask about.
    if (!Verifier->Gradable(code))
        return DefaultApertureForCode(code, false);
    // Neither plug-ins nor settings are consulted in these cases.
    if (Calibrating || code.Family == kFamilyLaetus)
        return DefaultApertureForCode(code);
    // A module size of 400 gives 0.8 * 400 = 320, which GradedAperture then turns into the
    // aperture the grade is made with. The plug-ins are not asked.
    if (DPMEnabled())
        return Verifier->GradedAperture(app::RoundHalfAwayInt(kDpmApertureShare * code.ModuleSize));

    const app::TEnabledPluginArray noPlugins;
    const app::TApertureRecArray recs =
        Verifier->RecommendApertures(index, EnabledPlugins != nullptr ? *EnabledPlugins : noPlugins);
    for (const app::TApertureRec& r : recs)
        qCDebug(lcVerify).noquote() << QStringLiteral("Got recommended aperture: %1").arg(r.Aperture);
    if (!recs.empty()) {
        // Recommendations that agree need no question: 200 and 200 give 200 at once, while 200 and
        // 250 bring up the aperture window.
        const bool allSame = std::all_of(recs.begin(), recs.end(), [&](const app::TApertureRec& r) {
            return r.Aperture == recs.front().Aperture;
        });
        if (allSame)
            return recs.front().Aperture;
        if (ApertureWindow == nullptr)
            return -1;
        ApertureWindow->SetLeastAperture(Verifier->LeastGradedAperture());
        ApertureWindow->SetRecommendations(recs);
        return dialogs_.form(*ApertureWindow) == QDialog::Accepted ? ApertureWindow->GetAperture() : -1;
    }
    // The settings' default aperture concerns QR and Data Matrix only; other families take the
    // code's recommendation or the built-in value.
    if (code.Family != kFamilyQR && code.Family != kFamilyDataMatrix)
        return DefaultApertureForCode(code);
    if (Settings == nullptr)
        return DefaultApertureForCode(code);

    // Action 1 takes the default without asking and 2 lets the operator pick an aperture; any
    // other value works out the default and asks for confirmation at the end.
    const int action = Settings->GetDefApertureAction();
    const bool silently = action == 1;
    if (action == 2) { // show prompt
        if (ApertureWindow == nullptr)
            return -1;
        // What the operator picks is what the grade is made and labelled with.
        ApertureWindow->SetLeastAperture(Verifier->LeastGradedAperture());
        ApertureWindow->SetFallback(DefaultApertureForCode(code), code.ModuleSize);
        return dialogs_.form(*ApertureWindow) == QDialog::Accepted ? ApertureWindow->GetAperture() : -1;
    }
    int32_t aperture = -1;
    QString text;
    switch (Settings->GetDefApertureKind()) {
    case 1: {
        int perc = 0;
        Settings->GetDefAperturePerc(perc); // 80 when invalid
        // Dividing by 100.0 keeps the fraction for the rounding: 75 percent of 333 is 249.75 and
        // becomes 250, where an integer division would give 249.
        aperture = app::RoundHalfAwayInt(perc * code.ModuleSize / 100.0);
        text = trMain("%1% of module size").arg(perc);
        break;
    }
    case 2: {
        int fixed = 0;
        Settings->GetDefApertureFixed(fixed); // 200 when invalid
        aperture = fixed;
        text = trMain("fixed value");
        break;
    }
    default:
        // In silent mode DefaultApertureForCode must not ask either. Otherwise the operator may
        // get two questions, one about the missing recommendation and then the confirmation below.
        aperture = DefaultApertureForCode(code, !silently);
        text = QStringLiteral("ISO/IEC 15415");
        break;
    }
    // A default the operator has just declined is not offered again.
    if (aperture < 0)
        return aperture;
    // The question names the aperture the grade will be made and labelled with.
    aperture = Verifier->GradedAperture(aperture);
    // Placed after GradedAperture, so the silent default is adjusted just like a confirmed one.
    if (silently)
        return aperture;
    const QString question =
        trMain("Plugins may need to be reconfigured to ensure that a correct aperture is used for verification.\n\n"
               "Current default - %1: %2\n\nUse default aperture?")
            .arg(text, app::ApertureText(aperture, Settings->IsMetric()));
    const auto answer = dialogs_.message(this, QMessageBox::Question, trMain("No recommendations from plugins"),
                                         question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return answer == QMessageBox::Ok ? aperture : -1;
}

// A recommendation below 1 counts as none. The fallback is then 150 for linear codes and 200 for
// the rest, taken at once when ask is false; otherwise the operator may cancel it, which gives -1.
int32_t FrmMain::DefaultApertureForCode(const app::TDecodeInfo& code, bool ask)
{
    if (code.RecommendedAperture >= 1)
        return code.RecommendedAperture;
    const int32_t fallback = code.Family == kFamilyLinear ? kDefaultLinearAperture : kDefaultOtherAperture;
    if (!ask)
        return fallback;
    const auto answer = dialogs_.message(this, QMessageBox::Warning, QApplication::applicationDisplayName(),
                                         trMain("No recommended aperture, use default of %1?").arg(fallback),
                                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return answer == QMessageBox::Cancel ? -1 : fallback;
}

void FrmMain::LookupCode(int index)
{
    // An index of -1 means that no lookup field is chosen, so there is no column to search in.
    if (Settings == nullptr || !Settings->CBLookupEnable->isChecked() || Settings->CmbLookupField->currentIndex() < 0)
        return;
    QStringList columns;
    // Only ticked columns are requested, in the order of the settings' list; the same list is
    // stored with the values as their headings.
    for (int i = 0; i < Settings->CLBLookupResultFields->count(); ++i) {
        const QListWidgetItem* item = Settings->CLBLookupResultFields->item(i);
        if (item->checkState() == Qt::Checked)
            columns << item->text();
    }
    // Latin-1 turns each message byte into exactly one character, so the toLatin1 below gets the
    // same bytes back.
    QString key = Settings->CBExtractGTIN14->isChecked() ? Verifier->LookupKey(index)
                                                         : QString::fromLatin1(Verifier->Codes[size_t(index)].Message);
    // "0004012" becomes "4012". The shortened key is used for the search and is also the one
    // stored with the result.
    if (Settings->CBTrimLeadingZeros->isChecked()) {
        qsizetype zeros = 0;
        while (zeros < key.size() && key[zeros] == QLatin1Char('0'))
            ++zeros;
        key.remove(0, zeros);
    }
    const QStringList values =
        app::DMLookup(conf_.folders()).Lookup(Settings->CmbLookupField->currentText(), key, columns);
    Verifier->AddLookupResult(index, app::DisplayMsg::DisplayText(key.toLatin1(), true), columns, values,
                              Settings->EdtCSVSeparator->text());
}

// ---- Results ----

void FrmMain::ShowCodeResults(int index)
{
    if (index < 0 || size_t(index) >= Verifier->Codes.size())
        return;
    const app::TDecodeInfo& code = Verifier->Codes[size_t(index)];
    const double pixelSize = Verifier->DecMgrReaderInfo().pixel_size;
    // The aperture in image pixels; none without a usable pixel size.
    double markSize = -1;
    int status = 0;
    if (code.Graded) {
        // An aperture of 200 at a pixel size of 20 covers 200 / 20 = 10 image pixels. The test
        // also keeps a pixel size of zero out of the division.
        if (pixelSize > 0)
            markSize = code.Aperture / pixelSize;
        // With a pass grade of 1.5 and the margin of 0.5, a grade of 2.0 passes, 1.7 warns and 1.4
        // fails.
        status = app::GradeToStatus(code.Grade, code.PassGrade, kWarningMargin);
        PnlISOGrade->setToolTip(QString());
    } else {
        // FailReason is used as a status number alongside those of GradeToStatus, so one colour
        // lookup serves both cases.
        status = code.FailReason;
        PnlISOGrade->setToolTip(code.FailText);
    }
    PnlISOGrade->setText(GradeText(code));
    // The invalid fallback colour gives the panel its parent's look back when the status has no
    // colour of its own.
    if (Settings != nullptr)
        setPanelColour(PnlISOGrade, GetStatusColour(*Settings, status, QColor()));

    if (FrameGeneral != nullptr) {
        FrameGeneral->ShowCode(code, markSize);
        FrameReader->ShowInfo(Verifier->DecMgrReaderInfo(), false);
        FrameScan->ShowInfo(code);
        // Hiding the current tab makes QTabWidget pick another by itself, so the visibility is
        // settled before the page is chosen.
        setPageVisible(PCRightBottom, TSISOParams, code.Graded);
        // A graded code opens on its grades, also after a code without any left the details active.
        PCRightBottom->setCurrentWidget(code.Graded ? TSISOParams : TSDetailedParams);
        if (code.Graded)
            FrameISO->ShowParams(code.Params, code.PassGrade, markSize);
        if (FrameDetails->ShowParams(code.Params, code.PassGrade, markSize)) {
            setPageVisible(PCRightBottom, TSDetailedParams, true);
        } else {
            setPageVisible(PCRightBottom, TSDetailedParams, false);
            PCRightBottom->setCurrentWidget(TSISOParams);
        }
        FramePlugins->ShowResults(code.PluginResults);
    }
    if (ProfileWindow != nullptr)
        ProfileWindow->SetParams(code.Params, code.PassGrade, pixelSize);
    CurrentCode = index;
    // CurrentCode is set before the event, so anything Enter does with it meets the code now on
    // show.
    Enter(MainEvent::CodeResultsShown);
    ShowApplicationValidation(code.PluginSummary);
}

void FrmMain::ShowApplicationValidation(int32_t status)
{
    if (Settings != nullptr)
        setPanelColour(PnlAppRequirements, PluginStatusColour(*Settings, status, QColor()));
    PnlAppRequirements->setText(trMain("Application Validation: %1").arg(PluginStatusText(status)));
}

// The worse of grade and plug-in result wins: 3 is fail, 2 warning, 1 pass. A passing grade with a
// plug-in warning gives 2. When neither side has one of these results the status is 0.
int FrmMain::GetCodeStatus(const app::TDecodeInfo& code) const
{
    const int grade = code.Graded ? int(app::GradeToStatus(code.Grade, code.PassGrade, kWarningMargin)) : code.FailReason;
    const int plugins = code.PluginSummary;
    if (grade == 3 || plugins == psFail)
        return 3;
    if (grade == 2 || plugins == psWarn)
        return 2;
    if (grade == 1 || plugins == psPass)
        return 1;
    return 0;
}

void FrmMain::ClearResults()
{
    PnlISOGrade->setText(QString());
    PnlISOGrade->setToolTip(QString());
    setPanelColour(PnlISOGrade, QColor());
    // The frames are missing until CreateResultFrames has run.
    if (FrameGeneral != nullptr) {
        FrameGeneral->Clear();
        FrameReader->Clear();
        FrameScan->Clear();
        FrameISO->Clear();
        FrameDetails->Clear();
        FramePlugins->Clear();
    }
    if (ProfileWindow != nullptr)
        ProfileWindow->ClearProfile();
    CurrentCode = -1;
    if (CodeHint != nullptr)
        CodeHint->hide();
    Enter(MainEvent::ResultsCleared);
    // Emptied after Enter, so that nothing the event may have written to this panel remains.
    PnlAppRequirements->setText(QString());
    setPanelColour(PnlAppRequirements, QColor());
}

// ---- Outlines ----

void FrmMain::DrawCodeOutlines(int selected)
{
    // Outlines are added to the image's overlays, so the old set has to go first or they would
    // pile up. This also removes marks drawn by the parameter pages.
    PBImage->ClearOverlays();
    for (size_t i = 0; i < Verifier->Codes.size(); ++i) {
        const app::TDecodeInfo& code = Verifier->Codes[i];
        if (code.Family < 0)
            continue;
        QColor colour = kUnverifiedColour;
        if (code.Verified)
            colour = Settings != nullptr ? GetStatusColour(*Settings, GetCodeStatus(code), kVerifiedNone) : kVerifiedNone;
        // A selected value of -1 matches no index, and every code then gets the unselected style.
        const int style = int(i) == selected ? 2 : 1;
        for (const app::IQuad& quad : code.Quads)
            AddCodeOutline(quad, colour, style, 0);
    }
    PBImage->update();
}

void FrmMain::RedrawCodeOutlines()
{
    DrawCodeOutlines(CurrentCode);
}

void FrmMain::AddCodeOutline(const app::IQuad& quad, const QColor& colour, int style, int alpha)
{
    switch (style) {
    case 1:
        PBImage->AddQuad(quad, colour, true, alpha);
        break;
    case 2:
        PBImage->AddQuad(quad, colour, false, alpha);
        break;
    // Any other style means a filled quad, left out at alpha 0, where the fill would be fully
    // transparent.
    default:
        if (alpha > 0)
            PBImage->AddFilledQuad(quad, colour, alpha);
        break;
    }
}

// ---- The image after a decode ----

void FrmMain::PBImageResultsEvent(QEvent* event)
{
    // The hint was placed for the old size of the view. It is hidden whichever handlers are
    // active, and the next mouse move over a code places it afresh.
    if (event->type() == QEvent::Resize && CodeHint != nullptr)
        CodeHint->hide();
    if (imageHandlers_ != ImageHandlers::Results)
        return;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            PBImageClick(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseMove:
        PBImageMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        PBImageMouseLeave();
        break;
    default:
        break;
    }
}

// The first click on a code verifies and shows it, a second one on the same code zooms in, and the
// next click anywhere zooms out. A click beside all codes drops the results on show.
void FrmMain::PBImageClick(QPoint viewPoint)
{
    try {
        // An error at the end of the decoding is reported, but the codes that were found can still
        // be clicked.
        Verifier->EndDecode();
    } catch (const app::HBXException& e) {
        showError(e.Message());
    }
    if (Verifier->Codes.empty())
        return;
    // Waiting events are handled first, so Zoomed and CurrentCode are read below in their latest
    // state.
    QCoreApplication::processEvents();
    if (Zoomed) {
        Zoomed = false; // the click only unzooms
    } else {
        const QPoint p = PBImage->ViewToImage(viewPoint);
        const int index = Verifier->CodeAtPoint(ipoint{p.x(), p.y()}).Code;
        // The test for index >= 0 is essential: beside the codes, with no results on show, index
        // and CurrentCode are both -1 and would otherwise count as a click on the shown code.
        if (index >= 0 && index == CurrentCode) {
            Zoomed = true;
            CodeHint->hide();
            qCDebug(lcVerify).noquote() << QStringLiteral("Zoom CodeID: %1").arg(index);
        } else if (index >= 0) {
            qCDebug(lcVerify).noquote() << QStringLiteral("Verify CodeID: %1").arg(index);
            VerifyCode(index);
        } else if (CurrentCode >= 0) {
            PBImage->SetImage(Verifier->GetImage(ActShowDPMImage->isChecked(), -1));
            DrawCodeOutlines(-1);
            ClearResults();
        }
    }
    PBImage->update();
}

void FrmMain::PBImageMouseMove(QPoint viewPoint)
{
    if (Zoomed)
        return;
    const QPoint p = PBImage->ViewToImage(viewPoint);
    ShowCodeHint(Verifier->CodeAtPoint(ipoint{p.x(), p.y()}).Code);
}

void FrmMain::PBImageMouseLeave()
{
    // When the pointer moves onto the hint, the image gets a Leave event although the pointer is
    // still over the code. Hiding the label then would uncover the image, whose next move event
    // would show it again, and it would flicker.
    if (CodeHint != nullptr && !CodeHint->geometry().contains(mapFromGlobal(QCursor::pos())))
        CodeHint->hide();
}

void FrmMain::ShowCodeHint(int index)
{
    if (index < 0 || size_t(index) >= Verifier->Codes.size() || Verifier->Codes[size_t(index)].Family < 0 ||
        Verifier->Codes[size_t(index)].Quads.empty()) {
        CodeHint->hide();
        return;
    }
    const app::TDecodeInfo& code = Verifier->Codes[size_t(index)];
    CodeHint->setText(CodeHintText(code));
    // The label must have its final size before it is centred below.
    CodeHint->adjustSize();
    // Three coordinate systems are crossed: image pixels to the view, then the view to the window,
    // in which the label is placed.
    const QPoint centre =
        PBImage->mapTo(this, PBImage->ImageToView(QuadBoundsRect(code.Quads.front()).center()));
    QRect at(QPoint(), CodeHint->size());
    at.moveCenter(centre);
    // Kept inside the window whole when the code lies near its edge.
    at.moveLeft(std::clamp(at.left(), 0, std::max(0, width() - at.width())));
    // In a window 600 high, a hint 20 high with its top at 590 moves up to 580. The inner max
    // keeps the upper limit from going below 0, which std::clamp does not allow; a hint larger
    // than the window starts at 0.
    at.moveTop(std::clamp(at.top(), 0, std::max(0, height() - at.height())));
    CodeHint->move(at.topLeft());
    CodeHint->raise();
    CodeHint->show();
}

std::optional<app::IQuad> FrmMain::GetZoomQuad() const
{
    // No value means no zoom. The index is checked again because the view may ask at any time,
    // also after Codes has changed.
    if (!Zoomed || CurrentCode < 0 || size_t(CurrentCode) >= Verifier->Codes.size() ||
        Verifier->Codes[size_t(CurrentCode)].Quads.empty())
        return std::nullopt;
    return Verifier->Codes[size_t(CurrentCode)].Quads.front();
}

void FrmMain::ActShowDPMImageExecute()
{
    PBImage->SetImage(Verifier->GetImage(ActShowDPMImage->isChecked(), CurrentCode));
    PBImage->update();
}

void FrmMain::VerifyClickedOrOnlyCode()
{
    // A ClickPoint of (-1,-1) stands for no click. A click that hit no code falls through to the
    // search for a single code.
    if (ClickPoint.x != -1 || ClickPoint.y != -1) {
        const int clicked = Verifier->CodeAtPoint(ClickPoint).Code;
        if (clicked >= 0) {
            VerifyCode(clicked);
            return;
        }
    }
    // A single valid code is shown at once; several wait for the operator, and codes verified by
    // the automatic actions are on show already.
    int taken = -1;
    for (size_t i = 0; i < Verifier->Codes.size(); ++i) {
        const app::TDecodeInfo& code = Verifier->Codes[i];
        if (code.Verified)
            break;
        if (code.Family < 0)
            continue;
        // A second unverified candidate makes the choice ambiguous, so none is taken. Entries with
        // a negative Family do not count: one valid code between two of them is still shown at
        // once.
        if (taken >= 0) {
            taken = -1;
            break;
        }
        taken = int(i);
    }
    if (taken >= 0)
        VerifyCode(taken);
}

} // namespace hbx::ui

/*
 * Drives the calibration as a sequence of steps, each begun by a finished decode. Prepare clears
 * the phase flags and starts scanning, Start asks the host for a decode, and DecodeFinished picks
 * Phase1, Phase2 or Phase3 from CalibStarted and CalibEnded. Phase1 starts the calibration on the
 * chosen symbol, Phase2 ends it with the measured reflectances, and Phase3 decodes the symbol once
 * more before the audit entry. A symbol that is not found or has moved leads back to Prepare
 * through Restart, while a nonzero driver result closes the dialog with kAbort. The buttons'
 * enabled states are part of the logic: DecodeFinished, reject and closeEvent read them.
 */
#include "frm_calibrate.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/param_model.h"
#include "hbx/ui/dialogs.h"
#include "hbx/ui/frm_reader_info.h"
#include "hbx/ui/frm_settings.h"

#include <hbx/img.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace hbx::ui {

namespace {

// FrmCalibrate has no Q_OBJECT, so its inherited tr() would look the texts up under QDialog; the
// context is named here instead.
QString trCalib(const char* s)
{
    return QCoreApplication::translate("FrmCalibrate", s);
}

constexpr int32_t kLinear = 2, kDataMatrix = 1;

// The symbols printed on the calibration cards the station knows: family, sub-symbology, message
// (escapes of function characters as the engine keeps them).
struct CardSymbol {
    int32_t family;
    int32_t subType;
    const char* message;
};
// IsCalibrationCard compares messages exactly. The doubled backslash is C++ spelling for one: the
// GS1-128 entry is a backslash followed by 17 digits.
constexpr CardSymbol kCardSymbols[] = {
    {kLinear, 4, "5012345678900"},       // EAN-13
    {kLinear, 10, "0012345678905"},      // UPC-A
    {kLinear, 17, "05012345678900"},     // ITF-14
    {kLinear, 24, "05012345678900"},     // GS1 DataBar
    {kLinear, 20, "\\10105012345678900"}, // GS1-128
    {kDataMatrix, 1, "@@@@@@@@@@@@@@"},
    {kDataMatrix, 1, "#1, X=0.5mm, Grade 4, AI, Inc."},
    {kDataMatrix, 2, "\\1010123456789012810GRADE-4-A-AI-INC"},
    {kDataMatrix, 2, "\\101006141419999961750123110123ABC\\121MASTER50"},
};

// Outline and module size are left out on purpose: a symbol that has moved still matches, and
// Phase2 can then report the movement.
bool SameSymbol(const app::TDecodeInfo& a, const app::TDecodeInfo& b)
{
    return a.Family == b.Family && a.SubType == b.SubType && a.Message == b.Message;
}

// The centre is where the diagonals p[0]-p[2] and p[1]-p[3] cross, so the corners must run around
// the outline in order. Corners (0,0), (10,0), (10,10), (0,10) give (5,5).
struct dpoint QuadCentre(const app::IQuad& q)
{
    dline d1{{double(q.p[0].x), double(q.p[0].y)}, {double(q.p[2].x), double(q.p[2].y)}};
    dline d2{{double(q.p[1].x), double(q.p[1].y)}, {double(q.p[3].x), double(q.p[3].y)}};
    struct dpoint c{};
    line_isect(&c, &d1, &d2);
    return c;
}

} // namespace

bool IsCalibrationCard(const app::TDecodeInfo& code)
{
    return std::any_of(std::begin(kCardSymbols), std::end(kCardSymbols), [&](const CardSymbol& s) {
        return code.Family == s.family && code.SubType == s.subType && code.Message == QByteArray(s.message);
    });
}

// Testing !(pixel_size > 0) instead of pixel_size <= 0 also turns away NaN, and it keeps the
// division below from dividing by zero.
std::optional<double> TwoModulesInPixels(const app::TDecodeInfo& code, const hbxr_info& reader)
{
    // A reader record without a pixel size gives no measure on the image at all.
    if (!(reader.pixel_size > 0) || !std::isfinite(reader.pixel_size) || !std::isfinite(code.ModuleSize))
        return std::nullopt;
    // Both sizes must be in the same unit, which cancels out: a module of 10 with a pixel size of
    // 2 gives 2 * 10 / 2 = 10 pixels.
    return 2 * code.ModuleSize / reader.pixel_size;
}

bool NearImageEdge(const app::TDecodeInfo& code, const hbxr_info& reader)
{
    const std::optional<double> margin = TwoModulesInPixels(code, reader);
    if (!margin || code.Quads.empty())
        return true;
    const app::IQuad& q = code.Quads.front();
    // Each corner is measured to the nearer of the two opposite edges. With a width of 1280 and a
    // margin of 10, x = 1272 leaves min(1272, 8) = 8 and counts as near.
    return std::any_of(std::begin(q.p), std::end(q.p), [&](const ipoint& p) {
        return std::min<double>(p.x, reader.width - p.x) < *margin || std::min<double>(p.y, reader.height - p.y) < *margin;
    });
}

// Both codes need an outline, since front() is read unchecked; FindCalibCode skips codes without
// one. The order is not transitive (areas 1000, 1200 and 1400 are alike in neighbouring pairs, but
// not first to last), so it suits a running best and not std::sort.
bool CalibCandidateFirst(const app::TDecodeInfo& a, const app::TDecodeInfo& b, const hbxr_info& reader)
{
    // Areas of 1000 and 1200 differ by 200, under the limit of 250, so the distance to the centre
    // decides; 1000 and 1300 differ by 300, so the larger wins.
    const double areaA = iquad_area(&a.Quads.front());
    const double areaB = iquad_area(&b.Quads.front());
    // Apart by more than a quarter of the smaller one: the larger is the card held under the reader.
    if (std::abs(areaA - areaB) > 0.25 * std::min(areaA, areaB))
        return areaA > areaB;
    const double cx = reader.width * 0.5, cy = reader.height * 0.5;
    const struct dpoint ca = QuadCentre(a.Quads.front()), cb = QuadCentre(b.Quads.front());
    return std::hypot(ca.x - cx, ca.y - cy) < std::hypot(cb.x - cx, cb.y - cy);
}

std::optional<std::pair<double, double>> GetCalibReflectance(const app::THBXParamArray& params)
{
    // -1 stands for "not found", so a measured 0 still counts as present. If an id occurs twice,
    // the last readable value wins; a throw leaves the earlier one in place.
    double rmin = -1, rmax = -1;
    for (const THBXTopLevelParam& entry : params) {
        const hbx_param& p = entry.param;
        if ((p.id != hbx_param_rmin && p.id != hbx_param_rmax) || p.valid == 0)
            continue;
        try {
            (p.id == hbx_param_rmin ? rmin : rmax) = app::HBXParamGetVal(p);
        } catch (const app::ParamError&) {
            // Not a number: counts as absent.
        }
    }
    if (rmin < 0 || rmax < 0)
        return std::nullopt;
    return std::make_pair(rmin, rmax);
}

// Settings, dialogs and configuration are kept by reference and must outlive the dialog. Verifier
// stays null here, so DecodeFinished does nothing until Prepare has run.
FrmCalibrate::FrmCalibrate(const FrmSettings& settings, Dialogs& dialogs, app::ConfFiles& conf, QWidget* parent)
    : QDialog(parent), settings_(settings), dialogs_(dialogs), conf_(conf)
{
    setObjectName(QStringLiteral("FrmCalib"));
    setWindowTitle(trCalib("Calibrate"));
    resize(252, 205);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PnlCalibControls = new QWidget(this);
    PnlCalibControls->setObjectName(QStringLiteral("PnlCalibControls"));
    outer->addWidget(PnlCalibControls);
    auto* column = new QVBoxLayout(PnlCalibControls);
    column->setContentsMargins(10, 10, 10, 10);

    GBCalibCard = new QGroupBox(trCalib("Calibration card reflectance"), PnlCalibControls);
    GBCalibCard->setObjectName(QStringLiteral("GBCalibCard"));
    auto* card = new QGridLayout(GBCalibCard);
    // These fields only display the values; the calibration takes its numbers from the settings
    // when Start is clicked.
    const auto readOnlyEdit = [this](const char* name) {
        auto* e = new QLineEdit(GBCalibCard);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    LblRMin = new QLabel(trCalib("RMin:"), GBCalibCard);
    EdtRMin = readOnlyEdit("EdtRMin");
    LblRMax = new QLabel(trCalib("RMax:"), GBCalibCard);
    EdtRMax = readOnlyEdit("EdtRMax");
    card->addWidget(LblRMin, 0, 0);
    card->addWidget(EdtRMin, 0, 1);
    card->addWidget(LblRMax, 0, 2);
    card->addWidget(EdtRMax, 0, 3);
    column->addWidget(GBCalibCard);

    GBReaderInfo = new QGroupBox(trCalib("Reader Info"), PnlCalibControls);
    GBReaderInfo->setObjectName(QStringLiteral("GBReaderInfo"));
    auto* readerBox = new QVBoxLayout(GBReaderInfo);
    readerBox->setContentsMargins(0, 0, 0, 0);
    FrameReader = new FrameReaderInfo(GBReaderInfo);
    readerBox->addWidget(FrameReader);
    column->addWidget(GBReaderInfo);

    LblPrompt = new QLabel(PnlCalibControls);
    LblPrompt->setObjectName(QStringLiteral("LblPrompt"));
    LblPrompt->setWordWrap(true);
    QFont bold = LblPrompt->font();
    bold.setBold(true);
    LblPrompt->setFont(bold);
    column->addWidget(LblPrompt);

    auto* buttons = new QDialogButtonBox(PnlCalibControls);
    // ActionRole keeps the button box from accepting or rejecting on Start, so the dialog stays
    // open for the phases.
    BtnCalibStart = buttons->addButton(trCalib("Start"), QDialogButtonBox::ActionRole);
    BtnCalibStart->setObjectName(QStringLiteral("BtnCalibStart"));
    BtnCalibStart->setDefault(true);
    // The platform's own translated caption.
    BtnCalibCancel = buttons->addButton(QDialogButtonBox::Cancel);
    BtnCalibCancel->setObjectName(QStringLiteral("BtnCalibCancel"));
    // Return stays with Start even when Cancel has the focus; Escape cancels.
    BtnCalibCancel->setAutoDefault(false);
    column->addWidget(buttons);
    connect(BtnCalibStart, &QPushButton::clicked, this, [this] { BtnCalibStartClick(); });
    connect(BtnCalibCancel, &QPushButton::clicked, this, [this] { BtnCalibCancelClick(); });
}

FrmCalibrate::~FrmCalibrate() = default;

void FrmCalibrate::Prepare(app::HbxVerifier& verifier)
{
    EdtRMin->setText(settings_.EdtCalibRMin->text());
    EdtRMax->setText(settings_.EdtCalibRMax->text());
    // Not owned: the verifier must stay alive as long as decodes can reach this dialog, since the
    // phases and Restart use this pointer.
    Verifier = &verifier;
    FrameReader->ShowInfo(verifier.ReaderInfo(), true);
    LblPrompt->setText(trCalib("Position the verifier over the calibration code and click “Start”"));
    PnlCalibControls->setEnabled(true);
    // An enabled Start also tells DecodeFinished that no calibration is running, so decodes that
    // end now are ignored.
    BtnCalibStart->setEnabled(true);
    BtnCalibCancel->setEnabled(true);
    CalibStarted = false;
    CalibEnded = false;
    // Comes after the reset, so that whatever scanning triggers meets a dialog back at its first
    // step.
    if (host.StartScanning)
        host.StartScanning();
}

void FrmCalibrate::BtnCalibStartClick()
{
    // Read afresh at each Start, in percent. On failure nothing has changed yet, so Start can
    // simply be pressed again.
    if (!settings_.GetCalibReflectance(RMin, RMax)) {
        dialogs_.showError(this, trCalib("Invalid RMin/RMax"));
        return;
    }
    // Start before the first live frame has come finds nothing to decode: it stays to be pressed.
    if (!host.Decode || !host.Decode())
        return;
    LblPrompt->setText(trCalib("Verifying calibration code, please don’t move the verifier!"));
    // Opens the gate in DecodeFinished, so it waits until the host has accepted the decode;
    // otherwise a refused Start would leave the button dead.
    BtnCalibStart->setEnabled(false);
    BtnCalibCancel->setEnabled(true);
}

void FrmCalibrate::BtnCalibCancelClick()
{
    done(Rejected);
}

void FrmCalibrate::ScanFailed()
{
    // done() rather than reject(), which would be ignored while Cancel is disabled: a driver error
    // must close the dialog even then.
    done(Rejected);
}

void FrmCalibrate::reject()
{
    // Escape, like the close box, only while Cancel could be pressed.
    if (BtnCalibCancel->isEnabled())
        QDialog::reject();
}

// Cancel is disabled from Phase1 until CalibrationDoneAsync. Keeping the dialog open for that time
// means the engine's callback, which is bound to this object, still finds it waiting.
void FrmCalibrate::closeEvent(QCloseEvent* event)
{
    if (!BtnCalibCancel->isEnabled())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void FrmCalibrate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs once control is back in the event loop, after the show has been handled; with this as
    // context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { FitToContents(); });
}

void FrmCalibrate::FitToContents()
{
    // The reader frame's rows and the prompt decide the size, with the layout's 10-pixel margins.
    LblPrompt->setMinimumWidth(FrameReader->sizeHint().width());
    // The prompt wraps, so its height depends on its width: the minimum width is set first, then
    // the layout recalculates, and only then is the dialog resized.
    layout()->activate();
    adjustSize();
}

// Prepare clears both phase flags, so a failure in Phase2 or Phase3 also means a whole new run
// from Start. Verifier is set here because DecodeFinished checks it before any phase.
void FrmCalibrate::Restart(const QString& message)
{
    dialogs_.showError(this, message);
    Prepare(*Verifier);
}

void FrmCalibrate::DecodeFinished()
{
    // Not shown (a decode ending after Cancel), or Start not pressed yet: nothing to look for.
    if (Verifier == nullptr || !isVisible() || BtnCalibStart->isEnabled())
        return;
    // Flags false/false lead to Phase1, true/false to Phase2 and true/true to Phase3. Each flag is
    // set only after its driver step has succeeded.
    if (!CalibStarted)
        Phase1();
    else if (!CalibEnded)
        Phase2();
    else
        Phase3();
}

void FrmCalibrate::Phase1()
{
    if (!FindCalibCode(CalibCode)) {
        Restart(trCalib("A suitable calibration code could not be verified!"));
        return;
    }
    // From here the engine is calibrating: with Cancel off, Escape and the close box are refused
    // too, until CalibrationDoneAsync turns it on again.
    BtnCalibCancel->setEnabled(false);
    LblPrompt->setText(trCalib("Calibrating, please wait..."));
    // Registered before the start, because the result arrives on another thread and may come at
    // once.
    Verifier->SetOnCalibrationDone(app::CalibrationDoneEvent::bind<&FrmCalibrate::CalibrationDone>(this));
    // The driver call takes fractions, so 5 % becomes 0.05. RMin and RMax are ints: dividing by
    // 100 instead of 100.0 would give 0.
    Verifier->StartUserCalibration(RMin / 100.0, RMax / 100.0, CalibCode.Quads.front());
}

void FrmCalibrate::CalibrationDone(int32_t result)
{
    CalibResult_ = result;
    // Widgets may only be touched on the GUI thread, so the rest is queued to the dialog's own
    // thread. The result is stored first, in an atomic, for the queued call to read.
    QMetaObject::invokeMethod(this, [this] { CalibrationDoneAsync(); }, Qt::QueuedConnection);
}

void FrmCalibrate::CalibrationDoneAsync()
{
    BtnCalibCancel->setEnabled(true);
    if (CalibResult_ != 0) {
        done(kAbort);
        return;
    }
    // Set before the next image is requested, so that the end of its decode goes to Phase2 and not
    // to Phase1 again.
    CalibStarted = true;
    LblPrompt->setText(trCalib("Verifying calibration code, please don’t move the verifier!"));
    if (host.DecodeNextImage)
        host.DecodeNextImage();
}

void FrmCalibrate::Phase2()
{
    const QString notFound = trCalib("A suitable calibration code could not be verified!");
    if (!FindSameCode(EndCode, CalibCode)) {
        Restart(notFound);
        return;
    }
    // EndCode was verified after the exposure search, so these are the card's reflectances as seen
    // with the new exposure.
    const auto measured = GetCalibReflectance(EndCode.Params);
    // Without a pixel size the card's movement cannot be measured, so nothing can be trusted.
    const std::optional<double> allowed = TwoModulesInPixels(CalibCode, Verifier->ReaderInfo());
    if (!measured || !allowed) {
        Restart(notFound);
        return;
    }
    // Corners are compared by index, so both outlines must list them in the same order. With 10
    // pixels allowed, a shift of (6, 8) is exactly 10 and passes, while (8, 8) is about 11.3 and
    // restarts.
    for (int i = 0; i < 4; ++i) {
        const ipoint a = CalibCode.Quads.front().p[i], b = EndCode.Quads.front().p[i];
        if (std::hypot(double(a.x - b.x), double(a.y - b.y)) > *allowed) {
            Restart(trCalib("The verifier was moved during calibration!"));
            return;
        }
    }
    // The card's nominal values go first and the measured ones second, all as fractions. The
    // measured ones are doubles, so a plain 100 loses nothing.
    CalibResult_ = Verifier->EndUserCalibration(RMin / 100.0, RMax / 100.0, measured->first / 100, measured->second / 100);
    if (CalibResult_ != 0) {
        done(kAbort);
        return;
    }
    // Must precede the request as well, or the last decode would run Phase2 and end the
    // calibration twice.
    CalibEnded = true;
    if (host.DecodeNextImage)
        host.DecodeNextImage();
}

void FrmCalibrate::Phase3()
{
    // The reflectances only have to be present here; their values are not compared with the
    // card's.
    if (!FindSameCode(FinalCode, EndCode) || !GetCalibReflectance(FinalCode.Params)) {
        Restart(trCalib("A suitable calibration code could not be verified!"));
        return;
    }
    // The serial is written in hexadecimal, padded with zeros to at least five digits: 418 becomes
    // 001a2.
    conf_.Audit(app::asCalibration, QStringLiteral("Reader %1 calibrated (RMin: %2, RMax: %3)")
                                        .arg(Verifier->ReaderInfo().serial, 5, 16, QLatin1Char('0'))
                                        .arg(RMin)
                                        .arg(RMax));
    if (host.RunAutoActions)
        host.RunAutoActions();
    done(Accepted);
}

// VerifyCode returns nothing, so its results are read back from the entry afterwards. Returning a
// copy keeps CalibCode and EndCode intact when later decodes refill Codes. The index must be
// valid.
app::TDecodeInfo FrmCalibrate::VerifiedCopy(int index)
{
    if (host.VerifyCode)
        host.VerifyCode(index);
    return Verifier->Codes[size_t(index)];
}

bool FrmCalibrate::FindCalibCode(app::TDecodeInfo& into)
{
    const hbxr_info& reader = Verifier->ReaderInfo();
    int best = -1;
    for (size_t i = 0; i < Verifier->Codes.size(); ++i) {
        const app::TDecodeInfo& code = Verifier->Codes[i];
        if (!IsCalibrationCard(code) || code.Quads.empty())
            continue;
        // A symbol covering the image centre is accepted even if its corners come near an edge;
        // the edge test only drops symbols lying off centre.
        const bool atCentre = xy_in_iquad(reader.width * 0.5, reader.height * 0.5, &code.Quads.front()) != 0;
        if (!atCentre && NearImageEdge(code, reader))
            continue;
        // The first candidate is taken as it is, and a later one replaces it only by winning the
        // comparison, so a full tie keeps the earlier one.
        if (best < 0 || CalibCandidateFirst(code, Verifier->Codes[size_t(best)], reader))
            best = int(i);
    }
    if (best < 0)
        return false;
    // Only the winner is verified, not every candidate. When there is none, the caller's variable
    // is left unchanged.
    into = VerifiedCopy(best);
    return true;
}

// Takes the first match in list order and requires an outline, because Phase2 reads the corners of
// the result.
bool FrmCalibrate::FindSameCode(app::TDecodeInfo& into, const app::TDecodeInfo& like)
{
    for (size_t i = 0; i < Verifier->Codes.size(); ++i)
        if (SameSymbol(Verifier->Codes[i], like) && !Verifier->Codes[i].Quads.empty()) {
            into = VerifiedCopy(int(i));
            return true;
        }
    return false;
}

} // namespace hbx::ui

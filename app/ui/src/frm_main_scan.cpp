// The main window's side of a scan and of a decode: the live frames one at a time, the final image
// taken inside the crop rectangle, the outlines drawn as the decode thread locates them, and the
// operator's pick of a code by a click during the decode.
#include "hbx/ui/frm_main.h"

#include "frm_calibrate.h"
#include "colours.h"
#include "frm_main_text.h"
#include "hbx/app/engine_errors.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/ui/camera_view.h"
#include "hbx/ui/frm_settings.h"

#include <hbx/decmgr.h>
#include <hbx/img.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

namespace hbx::ui {

namespace {

constexpr int kLocatedFillAlpha = 127;

} // namespace

void FrmMain::connectReadersAndScanning()
{
    connect(ActStartScanning, &QAction::triggered, this, [this] { ActStartScanningExecute(); });
    connect(ActStopScanning, &QAction::triggered, this, [this] { StopScanning(false); });
    connect(ActDecode, &QAction::triggered, this, [this] { ActDecodeExecute(); });
    connect(ActCancelDecode, &QAction::triggered, this, [this] { ActCancelDecodeExecute(); });
    connect(ActTriggerPress, &QAction::triggered, this, [this] { ActTriggerPressExecute(); });
    Verifier->SetOnScanDone(app::NotifyEvent::bind<&FrmMain::ScanStopped>(this));
    Verifier->SetOnImage(app::ImageEvent::bind<&FrmMain::ScanImageReady>(this));
    Verifier->SetOnLocate(app::LocateEvent::bind<&FrmMain::CodeLocated>(this));
    PBImage->installEventFilter(this);
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != PBImage)
        return QMainWindow::eventFilter(watched, event);
    PBImageResultsEvent(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        PBImageMouseDown(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonRelease:
        if (imageHandlers_ == ImageHandlers::Decoding && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            PBImageClickDecoding(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseMove:
        if (imageHandlers_ == ImageHandlers::Decoding)
            PBImageMouseMoveDecoding(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Scanning ----

void FrmMain::ActStartScanningExecute()
{
    if (!Calibrating && !CheckCalibration() &&
        !(Settings != nullptr && Settings->CBCalibAllowWhenExpired->isChecked()))
        return; // CheckCalibration has said why
    Zoomed = false;
    DecodeAfterStop = false;
    LiveFrameShown = false;
    Enter(MainEvent::ScanningStarted);
    PBImage->SetSize(Verifier->ReaderInfo().width, Verifier->ReaderInfo().height);
    // Only the crop rectangle's mouse-down stays on the image.
    imageHandlers_ = ImageHandlers::None;
    ClearResults();
    UserDataAsked = false;
    // A calibration keeps the card under the reader; otherwise a simulated reader moves on to its
    // next scene, as an operator would put the next item there.
    if (!Calibrating)
        Verifier->NextSimulatedScene();
    Verifier->StartScanning();
    ResetUserDataForNewScan(); // after the engine has dropped the last scan's user data
    if (Calibrating)
        SetStatusText(trMain("Scanning..."));
    else if (CropRect.Empty())
        SetStatusText(trMain("Scanning (click on the image to crop)..."));
    else
        SetStatusText(trMain("Scanning (left click to adjust cropping, right click to reset)..."));
}

void FrmMain::ScanImageReady(const app::ScanBuffer& frame, bool)
{
    // A busy main thread slows the scan down instead of collecting frames.
    if (closing_ || !FrameShown.Take())
        return;
    queue([this, frame] { ShowScanImage(frame); });
}

void FrmMain::ShowScanImage(app::ScanBuffer frame)
{
    const bool scanning = ActStopScanning->isEnabled();
    const app::ScanBuffer* shown = &frame;
    if (DPMEnabled() && scanning) {
        const irect roi = app::RectToIRect(CropRect);
        const img src = app::ScanBufferToImage(frame);
        img dst{};
        if (hbx_dec_mgr_dpm_image_adjust(&dst, &src, CropRect.Empty() ? nullptr : &roi) == 0 &&
            app::ImageToScanBuffer(dpmFrame_, dst))
            shown = &dpmFrame_;
        img_free(&dst);
    }
    PBImage->SetImage(*shown);
    PBImage->ClearOverlays();
    FrameShown.Set();
    if (scanning && !CropRect.Empty())
        PBImage->AddQuad(app::RectToIQuad(CropRect), kUnverifiedColour, false, 0);
    PBImage->update();
    if (scanning) {
        LiveFrameShown = true;
        Enter(MainEvent::FrameShownWhileScanning);
    }
    if (DecodeOnNextImage) {
        DecodeOnNextImage = false;
        ActDecodeExecute();
    }
}

void FrmMain::ScanStopped(void*)
{
    // After the engine's end handler has finished.
    queue([this] { ScanStoppedAsync(); });
}

void FrmMain::ScanStoppedAsync()
{
    DecodeOnNextImage = false;
    if (Verifier->ScanFailed()) {
        showError(trMain("USB error"));
        if (Calibrating && CalibrationDialog != nullptr)
            CalibrationDialog->ScanFailed();
    }
    EnablingFacts facts;
    facts.readerActive = !CurrentReader.isEmpty();
    facts.haveFullFrame = Verifier->HaveScan();
    Enter(MainEvent::ScanningEnded, facts);
    SetStatusText(trMain("Stopped scanning"));
    if (ActDecode->isEnabled() && DecodeAfterStop)
        ActDecodeExecute();
}

void FrmMain::DecodeNextImage()
{
    DecodeOnNextImage = true;
    ActStartScanning->trigger();
}

// ---- Decoding ----

void FrmMain::ActDecodeExecute()
{
    ActDecode->setEnabled(false);
    if (ActStopScanning->isEnabled()) {
        // The final image comes with the end of the scan; the decode starts from there.
        DecodeAfterStop = true;
        StopScanning(false);
        return;
    }
    Enter(MainEvent::DecodingStarted);
    ClearResults();
    UserDataAsked = false;
    Zoomed = false;
    PBImage->SetImage(Verifier->GetImage(false, -1));
    PBImage->ClearOverlays();
    PBImage->update();
    ClearLocatedQuads();
    ClickPoint = {-1, -1};
    Verifier->Decode(0, DPMEnabled() && !Calibrating);
    SetStatusText(trMain("Decoding..."));
}

void FrmMain::CodeLocated(int32_t, const app::IQuad* quad)
{
    if (quad == nullptr) {
        queue([this] { CodeLocatedAsync(std::nullopt); }); // the decode has ended
        return;
    }
    const app::IQuad copy = *quad;
    {
        std::lock_guard lock(locatedLock_);
        LocatedQuads.push_back(copy);
    }
    queue([this, copy] { CodeLocatedAsync(copy); });
}

void FrmMain::CodeLocatedAsync(std::optional<app::IQuad> quad)
{
    if (!quad) {
        DecodeFinished();
        return;
    }
    PBImage->AddQuad(*quad, kUnverifiedColour, true, kLocatedFillAlpha);
    PBImage->update();
}

std::vector<app::IQuad> FrmMain::LocatedQuadsSnapshot()
{
    std::lock_guard lock(locatedLock_);
    return LocatedQuads;
}

void FrmMain::ClearLocatedQuads()
{
    std::lock_guard lock(locatedLock_);
    LocatedQuads.clear();
}

bool FrmMain::InLocatedQuad(QPoint imagePoint)
{
    std::lock_guard lock(locatedLock_);
    return std::any_of(LocatedQuads.begin(), LocatedQuads.end(), [&](const app::IQuad& q) {
        return xy_in_iquad(imagePoint.x(), imagePoint.y(), &q) != 0;
    });
}

void FrmMain::PBImageMouseMoveDecoding(QPoint viewPoint)
{
    if (InLocatedQuad(PBImage->ViewToImage(viewPoint))) {
        if (!handCursor_) {
            QApplication::setOverrideCursor(Qt::PointingHandCursor);
            handCursor_ = true;
        }
    } else {
        EndHandCursor();
    }
}

void FrmMain::EndHandCursor()
{
    if (!handCursor_)
        return;
    handCursor_ = false;
    QApplication::restoreOverrideCursor();
}

void FrmMain::PBImageClickDecoding(QPoint viewPoint)
{
    if (ClickPoint.x != -1 || ClickPoint.y != -1)
        return; // only the first click counts
    const QPoint p = PBImage->ViewToImage(viewPoint);
    if (!InLocatedQuad(p))
        return;
    ClickPoint = {p.x(), p.y()};
    ActCancelDecodeExecute();
}

void FrmMain::ActCancelDecodeExecute()
{
    StopVerifying = true;
    verifyStop_ = true;
    try {
        Verifier->EndDecode();
    } catch (const app::HBXException& e) {
        showError(e.Message());
    }
    // The end-of-decode call is queued already: it reaches DecodeFinished now.
    QCoreApplication::processEvents();
}

void FrmMain::SayVerificationStopped()
{
    const auto valid = [](const app::TDecodeInfo& c) { return c.Family >= 0; };
    const auto found = std::count_if(Verifier->Codes.begin(), Verifier->Codes.end(), valid);
    const auto unverified = std::count_if(Verifier->Codes.begin(), Verifier->Codes.end(),
                                          [&](const app::TDecodeInfo& c) { return valid(c) && !c.Verified; });
    if (unverified > 0)
        SetStatusText(trMain("Verification stopped: %1 of %2 codes not verified").arg(unverified).arg(found));
}

void FrmMain::DecodeFinished()
{
    try {
        Verifier->EndDecode();
    } catch (const app::HBXException& e) {
        showError(e.Message());
    }
    PBImage->SetImage(Verifier->GetImage(ActShowDPMImage->isChecked(), -1));
    DrawCodeOutlines(-1);
    const auto found = std::count_if(Verifier->Codes.begin(), Verifier->Codes.end(),
                                     [](const app::TDecodeInfo& c) { return c.Family >= 0; });
    SetStatusText(QStringLiteral("%1: %2").arg(trMain("Found codes")).arg(found));
    EndHandCursor();
    if (!Calibrating) {
        // The automatic actions run here (frm_main_reports.cpp); a Stop that ended the decode
        // (queued before this) does not stop them, a Stop pressed while they verify does.
        StopVerifying = false;
        RunAutoActions(true);
        ClearLocatedQuads();
        if (!StopVerifying)
            VerifyClickedOrOnlyCode();
        if (StopVerifying)
            SayVerificationStopped();
    }
    EnablingFacts facts;
    facts.readerActive = !CurrentReader.isEmpty();
    Enter(MainEvent::DecodingFinished, facts);
    // A calibration's decode step, with the actions restored for its next scan.
    if (Calibrating && CalibrationDialog != nullptr)
        CalibrationDialog->DecodeFinished();
}

} // namespace hbx::ui

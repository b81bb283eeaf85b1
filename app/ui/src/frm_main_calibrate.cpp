// The main window's calibration command and its side of the calibration dialog, and the idle
// session lock's lock operation.
#include "hbx/ui/frm_main.h"

#include "frm_calibrate.h"
#include "frm_main_text.h"
#include "session_lock.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/engine_errors.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/ui/dialogs.h"
#include "hbx/ui/frm_reader_info.h"
#include "hbx/ui/frm_settings.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

namespace hbx::ui {

namespace {

// How soon a lock that waits for the calibration dialog to close tries again.
constexpr int kLockRetryMs = 100;

} // namespace

void FrmMain::SetCalibrationDialog(FrmCalibrate* dialog)
{
    CalibrationDialog = dialog;
    dialog->host.StartScanning = [this] { ActStartScanningExecute(); };
    dialog->host.Decode = [this] {
        if (!ActDecode->isEnabled())
            return false;
        ActDecodeExecute();
        return true;
    };
    dialog->host.DecodeNextImage = [this] { DecodeNextImage(); };
    dialog->host.VerifyCode = [this](int index) { VerifyCode(index); };
    dialog->host.RunAutoActions = [this] { RunAutoActions(false); };
    connect(ActCalibrate, &QAction::triggered, this, [this] { ActCalibrateExecute(); });
}

void FrmMain::ActCalibrateExecute()
{
    if (CalibrationDialog == nullptr || Settings == nullptr)
        return;
    if (!conf_.Reader.Writable) {
        dialogs_.message(this, QMessageBox::Information, windowTitle(),
                         trMain("Cannot write to calibration file: “%1”, calibration disabled.  Do you have write permission?")
                             .arg(conf_.Reader.FileName),
                         QMessageBox::Ok);
        return;
    }
    int rmin = 0, rmax = 0;
    if (!Settings->GetCalibReflectance(rmin, rmax)) {
        dialogs_.showError(this, trMain("Invalid RMin/RMax"));
        return;
    }
    const app::Rect saved = CropRect;
    CropRect = {};
    Calibrating = true;
    CalibrationDialog->Prepare(*Verifier);
    const int result = CalibrationDialog->exec();
    if (result != QDialog::Accepted) {
        // No decode of the calibration may follow the scan's end; still calibrating, so that the
        // stop neither stores nor draws the emptied crop rectangle.
        DecodeAfterStop = false;
        DecodeOnNextImage = false;
        StopScanning(true);
        ActCancelDecodeExecute();
        Verifier->RollbackUserCalibration();
    }
    Calibrating = false;
    CropRect = saved;
    SaveCropRect();
    if (result == FrmCalibrate::kAbort) {
        dialogs_.showError(this, QStringLiteral("%1: %2").arg(trMain("Calibration failed"),
                                                              app::ReaderErrorText(CalibrationDialog->CalibResult())));
    } else if (result == QDialog::Accepted) {
        dialogs_.message(this, QMessageBox::Information, windowTitle(), trMain("Calibration successful!"),
                         QMessageBox::Close);
        if (ReaderInfoWindow != nullptr)
            ReaderInfoWindow->ShowReaderInfo(Verifier->ReaderInfo());
    }
}

void FrmMain::PressCalibrationStart()
{
    if (CalibrationDialog != nullptr && CalibrationDialog->isVisible() && CalibrationDialog->BtnCalibStart->isEnabled())
        CalibrationDialog->BtnCalibStart->click();
}

void FrmMain::LockSession()
{
    if (Calibrating) {
        if (CalibrationDialog != nullptr && CalibrationDialog->isVisible() && CalibrationDialog->BtnCalibCancel->isEnabled())
            CalibrationDialog->BtnCalibCancel->click();
        // While the calibration thread runs Cancel cannot be pressed; the dialog closes by itself
        // soon after, and the lock waits for that.
        if (lockRetry_ == nullptr) {
            lockRetry_ = new QTimer(this);
            lockRetry_->setSingleShot(true);
            lockRetry_->setInterval(kLockRetryMs);
            connect(lockRetry_, &QTimer::timeout, this, [this] { LockSession(); });
        }
        lockRetry_->start();
        return;
    }
    if (ActStopScanning->isEnabled())
        StopScanning(true);
    if (ActCancelDecode->isEnabled())
        ActCancelDecodeExecute();
    if (SessionLock != nullptr)
        SessionLock->Execute();
}

} // namespace hbx::ui

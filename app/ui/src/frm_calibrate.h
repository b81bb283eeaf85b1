// The calibration dialog: the operator holds the reader over the calibration card, the dialog finds
// the card's symbol in a decode, starts the driver's user calibration on it (exposure search), measures
// the symbol's reflectance with the new exposure, ends the calibration with the measured values,
// verifies once more, audits and closes. The main window opens it modally, hands it the end of every
// decode and of a failed scan, and rolls the calibration back unless it closes with OK.
// Main thread only, except CalibrationDone (the engine's calibration thread).
#pragma once

#include "hbx/app/decode_info.h"

#include <hbx/reader.h>

#include <QDialog>

#include <atomic>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace hbx::app {
class ConfFiles;
class HbxVerifier;
} // namespace hbx::app

namespace hbx::ui {

class Dialogs;
class FrameReaderInfo;
class FrmSettings;

// ---- The card and the image, as the dialog judges them ----
// The code is one of the calibration cards' symbols (family, sub-symbology and exact message).
bool IsCalibrationCard(const app::TDecodeInfo& code);
// Two modules of the code in image pixels; nothing without a usable pixel size or module size.
std::optional<double> TwoModulesInPixels(const app::TDecodeInfo& code, const hbxr_info& reader);
// A corner of the first outline lies within two modules of an image edge; with no pixel size to
// measure by, every code counts as near the edge.
bool NearImageEdge(const app::TDecodeInfo& code, const hbxr_info& reader);
// a comes before b: the clearly larger outline (areas more than 25 % apart), else the one whose
// centre lies nearer the image centre (at equal distance b).
bool CalibCandidateFirst(const app::TDecodeInfo& a, const app::TDecodeInfo& b, const hbxr_info& reader);
// Minimum and maximum reflectance (%) of a verified code's parameters; nothing unless both are there.
std::optional<std::pair<double, double>> GetCalibReflectance(const app::THBXParamArray& params);

class FrmCalibrate : public QDialog {
public:
    // The dialog's result after a failure of the driver's calibration (besides Accepted and Rejected).
    static constexpr int kAbort = 3;

    // The main window's services the dialog uses.
    struct Host {
        std::function<void()> StartScanning;
        // False when there is no frame to decode yet.
        std::function<bool()> Decode;
        std::function<void()> DecodeNextImage; // scan one frame, then decode it
        std::function<void(int)> VerifyCode;
        std::function<void()> RunAutoActions; // after a successful calibration; may be unset
    };

    FrmCalibrate(const FrmSettings& settings, Dialogs& dialogs, app::ConfFiles& conf, QWidget* parent);
    ~FrmCalibrate() override;

    // Before each showing: the card's reflectances, the reader, the first prompt; starts scanning.
    void Prepare(app::HbxVerifier& verifier);
    // The main window's decode has ended (main thread).
    void DecodeFinished();
    // The scan ended on a driver error: the dialog closes with Rejected.
    void ScanFailed();
    // The driver's code of the calibration's start or end (0 success).
    int32_t CalibResult() const { return CalibResult_; }

    Host host;

    QWidget* PnlCalibControls = nullptr;
    QGroupBox* GBCalibCard = nullptr;
    QLabel* LblRMin = nullptr;
    QLineEdit* EdtRMin = nullptr;
    QLabel* LblRMax = nullptr;
    QLineEdit* EdtRMax = nullptr;
    QGroupBox* GBReaderInfo = nullptr;
    FrameReaderInfo* FrameReader = nullptr;
    QLabel* LblPrompt = nullptr;
    QPushButton* BtnCalibStart = nullptr;
    QPushButton* BtnCalibCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BtnCalibStartClick();
    void BtnCalibCancelClick();
    // The calibration thread's end: only stores the result and queues CalibrationDoneAsync.
    void CalibrationDone(int32_t result);
    void CalibrationDoneAsync();
    void FitToContents();
    // The error box, then prepared again on the same engine.
    void Restart(const QString& message);
    void Phase1();
    void Phase2();
    void Phase3();
    bool FindCalibCode(app::TDecodeInfo& into);
    bool FindSameCode(app::TDecodeInfo& into, const app::TDecodeInfo& like);
    // The code verified and copied out.
    app::TDecodeInfo VerifiedCopy(int index);

    const FrmSettings& settings_;
    Dialogs& dialogs_;
    app::ConfFiles& conf_;
    app::HbxVerifier* Verifier = nullptr;
    int RMin = 0;
    int RMax = 0;
    std::atomic<int32_t> CalibResult_{0};
    bool CalibStarted = false;
    bool CalibEnded = false;
    app::TDecodeInfo CalibCode;
    app::TDecodeInfo EndCode;
    app::TDecodeInfo FinalCode;
};

} // namespace hbx::ui

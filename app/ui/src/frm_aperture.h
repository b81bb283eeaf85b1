// The aperture choice before a code is verified: either the plug-ins' recommendations in a list, or,
// when none recommends, the ISO/IEC 15415 aperture, a percentage of the module size or a fixed value.
// The two numbers are digit-only edits checked against the settings' bounds, so a value out of range
// disables OK instead of being pulled to the nearest bound. One instance is made with the other
// windows and set up again before each use; apertures are in micrometres.
#pragma once

#include "hbx/app/decode_info.h"

#include <QDialog>

#include <vector>

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace hbx::ui {

class FrmSettings;
class UpDown;

class FrmAperture : public QDialog {
    Q_OBJECT
public:
    // The settings give the measurement system, the default choice and the bounds of the two values.
    explicit FrmAperture(const FrmSettings& settings, QWidget* parent = nullptr);

    // List mode: one line per recommendation, "<plug-in title>: <aperture text>", the first selected.
    void SetRecommendations(const app::TApertureRecArray& recs);
    // Fallback mode: backendAperture is the decode manager's recommendation for the code, moduleSize
    // the code's module size (micrometres); the defaults come from the settings.
    void SetFallback(int32_t backendAperture, double moduleSize);
    // The least aperture a grade is made with (the optics' own blur): a smaller choice is shown and
    // given as this one, and the window says so. Set before SetRecommendations or SetFallback.
    void SetLeastAperture(int32_t um);
    // The chosen aperture, -1 when none (no line selected, or the chosen value is invalid).
    int32_t GetAperture() const;

    QDialogButtonBox* ButtonPanel1;
    QLabel* LPrompt;
    QListWidget* LBApertures;
    QGroupBox* GBFallback;
    QRadioButton* RBUseBackend;
    QRadioButton* RBUsePercMod;
    QRadioButton* RBUseCustom;
    QLineEdit* EdtPercMod;
    QLineEdit* EdtCustom;
    UpDown* UDPercMod;
    UpDown* UDCustom;
    QLabel* LPercModUnits;
    QLabel* LCustomUnits;
    QLabel* LLeastAperture;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOkEnabled(bool enabled);
    void RBUseBackendChange();
    void RBUsePercModChange();
    void RBUseCustomChange();
    void EdtPercModChange();
    void EdtCustomChange();
    void UpdatePercModUnits();
    void UpdateCustomUnits();
    QString apertureText(int32_t um) const;
    int32_t graded(int32_t um) const;

    const FrmSettings& settings_;
    int32_t LeastAperture = 0;
    int32_t BackendAperture = 0;
    double ModuleSize = 0;
    int32_t PercModAperture = -1;
    int32_t CustomAperture = -1;
    std::vector<int32_t> Apertures;
};

} // namespace hbx::ui

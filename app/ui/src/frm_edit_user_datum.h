// The dialog in which the settings create or edit one user-datum definition: title, default and
// pass values, preset values and the four rules. The identifier is made from the title.
#pragma once

#include "hbx/app/user_datum.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace hbx::ui {

class FrmEditUserDatum : public QDialog {
    Q_OBJECT
public:
    explicit FrmEditUserDatum(QWidget* parent = nullptr);

    QLabel* LTitle;
    QLineEdit* ETitle;
    QCheckBox* CBAllowBlank;
    QCheckBox* CBAllowEdit;
    QLabel* LDefault;
    QComboBox* CBDefault;
    QCheckBox* CBDefaultOnNew;
    QLabel* LPassValue;
    QComboBox* CBPassValue;
    QCheckBox* CBCheckValue;
    QLabel* LPresetValues;
    QPlainTextEdit* MPresetValues;
    QDialogButtonBox* ButtonPanel1;

    // Create mode: everything empty, blank content and free editing allowed.
    void ClearDatum();
    // Edit mode: the controls take the definition's values.
    void SetDatum(const app::UserDatumTemplate& t);
    // The definition the controls describe, its identifier made from the title.
    app::UserDatumTemplate GetDatum() const;
    QString GetDatumTitle() const;

    // The default and pass-value lists offer the memo's values.
    void MPresetValuesEditingDone();
    // The pass value only matters when it is checked; a definition that leaves the operator no way
    // to give a value (no blank, no typing, no default, no preset) cannot be confirmed.
    void UserDataChange();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The memo's non-empty lines; a blank line offers nothing to choose.
    QStringList presetLines() const;
};

} // namespace hbx::ui

// The window in which the operator enters the user data of the current scan: one row per user datum,
// each with its title and an edit box or a drop-down list. Rows come from the settings' definitions
// and from the user data stored in a loaded scan; a datum defined by both is one row.
#pragma once

#include "hbx/app/user_datum.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace hbx::ui {

class FrmUserData;

// One row: the datum's title and exactly one value control, a combo box when the datum has preset
// values, else an edit box.
class UserDatumEntry : public QWidget {
    Q_OBJECT
public:
    UserDatumEntry(FrmUserData& form, const app::UserDatumTemplate& t, QWidget* parent);

    QLabel* LTitle;
    QComboBox* CBValue = nullptr;
    QLineEdit* EBValue = nullptr;
    app::UserDatumTemplate Template; // the row's own copy of the definition, with the value entered

    QString GetValue() const;
    void SetValue(const QString& text);
    // Makes the controls match the template: the kind of value control, its list and the value shown.
    void UpdateControls();

private:
    void ValueChanged();

    FrmUserData& form_;
};

class FrmUserData : public QDialog {
    Q_OBJECT
public:
    explicit FrmUserData(QWidget* parent = nullptr);

    QScrollArea* SBUserData;
    QDialogButtonBox* ButtonPanel1;

    int Count() const;
    // The row's template; none outside 0..Count()-1.
    const app::UserDatumTemplate* GetDatum(int index) const;
    // The row whose template's Id equals id exactly, or none.
    UserDatumEntry* FindEntry(const QString& id) const;

    // False when a row that does not allow blank content has an empty value.
    bool AllRequiredFilled() const;
    void UpdateOKButton();

    // Adds a row for t, or merges t into the row of the same Id (the preset values become the union).
    // A definition from the settings shows its default. True when a new row was made.
    bool UpdateDatum(const app::UserDatumTemplate& t, bool fromSettings);
    // Removes the row of that Id; a row that came from a scan stays unless force. True when removed.
    bool RemoveDatum(const QString& id, bool force);
    // Drops the settings' rows; a row also from the loaded scan stays, as a scan row only.
    void RemoveSettingsEntries();
    // Drops the loaded scan's rows; a row also defined in the settings stays, as a settings row only.
    void RemoveScanEntries();
    // Every row that resets for each scan shows its default again.
    void ApplyDefaultsOnNew();

    // Closing other than with OK puts back the values shown when the window opened: what the operator
    // cancelled is not the scan's user data.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void freeRow(int index);
    // Drops the rows of one source; a row the other source also holds stays, without the mark.
    void dropSource(bool app::UserDatumTemplate::*source, bool app::UserDatumTemplate::*other);

    QWidget* rowsParent_;
    QVBoxLayout* rowsLayout_;
    std::vector<UserDatumEntry*> rows_; // in creation order; the widgets own them
    QStringList shownValues_;           // the rows' values when the window was shown
};

} // namespace hbx::ui

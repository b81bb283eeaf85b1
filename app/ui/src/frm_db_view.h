// The lookup table viewer: a read-only grid of the first rows of the lookup table, so that the
// operator can see what an import produced. Escape closes it.
#pragma once

#include "hbx/app/lookup_table.h"

#include <QAbstractTableModel>
#include <QDialog>

class QTableView;

namespace hbx::ui {

class Dialogs;

// The rows the lookup module hands out for viewing, as a model no view can edit.
class LookupViewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setView(app::DMLookup::View view);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    app::DMLookup::View view_;
};

class FrmDBView : public QDialog {
    Q_OBJECT
public:
    explicit FrmDBView(QWidget* parent = nullptr);

    QTableView* DBGridDBView;
    LookupViewModel* SQLQryDBView;

    // Reads the table's first rows into the grid. Throws app::LookupError (no table yet, no
    // database), leaving the grid as it was.
    void Open(const app::DMLookup& db);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// The settings' view button: opens the viewer modally over the table, or shows the database's error
// text and leaves the viewer closed. True when the viewer was opened.
bool OpenLookupView(FrmDBView& form, const app::DMLookup& db, Dialogs& dialogs);

} // namespace hbx::ui

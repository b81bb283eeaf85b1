#include "frm_db_view.h"

#include "hbx/ui/dialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace hbx::ui {

namespace {

// The widest a column is made to fit its texts, however narrow the window.
constexpr int kMinMaxColumnWidth = 200;

} // namespace

void LookupViewModel::setView(app::DMLookup::View view)
{
    beginResetModel();
    view_ = std::move(view);
    endResetModel();
}

int LookupViewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(view_.rows.size());
}

int LookupViewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(view_.columns.size());
}

QVariant LookupViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const QStringList& row = view_.rows[static_cast<size_t>(index.row())];
    // A row shorter than the header reads as empty cells.
    return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant LookupViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < view_.columns.size() ? view_.columns[section] : QVariant();
}

Qt::ItemFlags LookupViewModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

FrmDBView::FrmDBView(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDBView"));
    setWindowTitle(tr("Database view"));
    resize(640, 480);

    SQLQryDBView = new LookupViewModel(this);
    SQLQryDBView->setObjectName(QStringLiteral("SQLQryDBView"));
    DBGridDBView = new QTableView(this);
    DBGridDBView->setObjectName(QStringLiteral("DBGridDBView"));
    DBGridDBView->setModel(SQLQryDBView);
    DBGridDBView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridDBView->setShowGrid(true);
    DBGridDBView->horizontalHeader()->setSectionsMovable(true);
    DBGridDBView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The selection stays visible when the grid loses the focus.
    QPalette p = DBGridDBView->palette();
    p.setBrush(QPalette::Inactive, QPalette::Highlight, p.brush(QPalette::Active, QPalette::Highlight));
    p.setBrush(QPalette::Inactive, QPalette::HighlightedText, p.brush(QPalette::Active, QPalette::HighlightedText));
    DBGridDBView->setPalette(p);
    // The form sees the keys before the grid does.
    DBGridDBView->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGridDBView);
}

void FrmDBView::Open(const app::DMLookup& db)
{
    SQLQryDBView->setView(db.ViewData());
    // Each column as wide as its widest text (a GTIN's 14 digits were cut at the default width), at
    // most half the window, so that one long text leaves the others in view.
    DBGridDBView->horizontalHeader()->setMaximumSectionSize(std::max(kMinMaxColumnWidth, width() / 2));
    DBGridDBView->resizeColumnsToContents();
}

bool FrmDBView::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == DBGridDBView && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool OpenLookupView(FrmDBView& form, const app::DMLookup& db, Dialogs& dialogs)
{
    try {
        form.Open(db);
    } catch (const app::LookupError& e) {
        dialogs.message(form.parentWidget(), QMessageBox::Critical, QApplication::applicationDisplayName(),
                        QString::fromUtf8(e.what()), QMessageBox::Ok);
        return false;
    }
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    return true;
}

} // namespace hbx::ui

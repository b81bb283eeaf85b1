/*
 * Shows plug-in results as tabs, each with either an error text or a page of message, detail grid
 * and extra panel. ShowResults clears the old tabs, builds one per applicable result and reselects
 * the caption remembered from the last tab change, then listens for changes again. Inside a page
 * the current grid row drives the panel below: a change of cell refills the errors, warnings and
 * notes. Column widths and panel columns are laid out by hand from resize events caught in
 * eventFilter. Colours are looked up in the shared settings, which must outlive the widgets.
 */
#include "plugin_frames.h"

#include "colours.h"

#include "hbx/ui/frm_settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace hbx::ui {

namespace {

// Gives free functions such as PluginStatusText a translation context, since they have no class
// whose tr they could use.
QString tr(const char* s)
{
    return QCoreApplication::translate("PluginFrames", s);
}

// Returns the widget or action with its own type, so that creating, naming and storing it fit in
// one expression.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A label over a list or memo: one of the three columns of the extra panel.
QWidget* labelled(QWidget* parent, QLabel* label, QWidget* content)
{
    // The layout makes the column the parent of label and content. PnlExtraResize relies on this:
    // it finds each column again through parentWidget() of the list or memo, so callers may ignore
    // the returned pointer.
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(label);
    layout->addWidget(content, 1);
    return column;
}

// The Status cells filled with their status's colour and written 2 pixels in, in the readable text
// colour; the other cells as usual.
class StatusCellDelegate : public QStyledItemDelegate {
public:
    explicit StatusCellDelegate(FramePluginPage& page)
        : QStyledItemDelegate(&page), page_(page)
    {
    }

    // Draws the status cell without the base class, so a selected row's highlight does not cover
    // the status colour. The colour is asked for at each paint, and save and restore keep the pen
    // and font from leaking into the next cells.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != FramePluginPage::ColStatus) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QColor fill = page_.StatusCellColour(index.row());
        painter->save();
        painter->fillRect(option.rect, fill);
        painter->setPen(GetContrastTextColour(fill));
        painter->setFont(option.font);
        const QRect text = option.rect.adjusted(2, 2, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data().toString());
        painter->restore();
    }

private:
    FramePluginPage& page_;
};

// Draws the icon for one position in ILPluginReturnStatus on a transparent 16 by 16 pixmap. The
// case numbers must agree with what StatusImageIndex returns; anything outside 0 to 3 gets the
// question mark.
QIcon statusIcon(int index)
{
    const int size = 16;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1.5, 1.5, size - 3, size - 3);
    switch (index) {
    case 0: // pass: a tick on green
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 160, 0));
        p.drawEllipse(box);
        p.setPen(QPen(Qt::white, 2));
        p.drawPolyline(QPolygonF({{4.5, 8.5}, {7, 11}, {11.5, 5}}));
        break;
    case 1: // fail: a cross on red
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 0, 0));
        p.drawEllipse(box);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    case 2: { // warning: an exclamation mark on an amber triangle
        QPainterPath triangle;
        triangle.moveTo(8, 1);
        triangle.lineTo(15, 14.5);
        triangle.lineTo(1, 14.5);
        triangle.closeSubpath();
        p.fillPath(triangle, QColor(240, 170, 0));
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(8, 5), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12.5));
        break;
    }
    case 3: // not applicable: a dash on grey
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 150, 150));
        p.drawEllipse(box);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
        break;
    default: // a status the program does not know: a question mark on magenta
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 0, 255));
        p.drawEllipse(box);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    // Painting has to end before the pixmap is copied into the icon, as the painter is still
    // active on it until then.
    p.end();
    return QIcon(pixmap);
}

// The plug-in's name without folder and extension (script names may carry either separator).
QString bareName(const QString& name)
{
    // The later of the two separators counts. With neither, both searches give -1 and mid(0) keeps
    // the whole name.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString base = name.mid(slash + 1);
    // Only the last dot is cut: "scripts\check.v2.lua" gives "check.v2". A name without a dot
    // stays whole.
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot >= 0)
        base.truncate(dot);
    return base;
}

// Builds an object name from a fixed prefix and the ASCII letters, digits and underscores of the
// plug-in's name; "size-check.lua" becomes "PluginTabSheetsizechecklua". Different names can end
// up equal, "a-b" and "ab" for instance, which is why ShowResults looks for an existing holder
// first.
QString tabObjectName(const QString& pluginName)
{
    QString out = QStringLiteral("PluginTabSheet");
    for (const QChar c : pluginName)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_')
            out += c;
    return out;
}

// The panel that stands for a page when the plug-in could not run: its error, 10 pixels in.
QWidget* errorPanel(const QString& text)
{
    // Made without a parent; the tab widget takes it over when ShowResults adds it as a page.
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 10, 0, 0);
    auto* label = named(new QLabel(text, panel), "LError");
    label->setWordWrap(true);
    // Error texts may contain angle brackets; as plain text they appear literally and are not read
    // as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label, 1);
    return panel;
}

} // namespace

QString PluginStatusText(int status)
{
    switch (status) {
    case psPass: return tr("Pass");
    case psFail: return tr("Fail");
    case psWarn: return tr("Warning");
    case psNA: return tr("N/A");
    default: return QStringLiteral("Unknown (%1)").arg(status);
    }
}

QColor PluginStatusColour(const FrmSettings& settings, int status, const QColor& def)
{
    // The settings' colours are indexed by the grade scale: 1 pass, 2 warning, 3 fail.
    switch (status) {
    case psPass: return GetStatusColour(settings, 1, def);
    case psFail: return GetStatusColour(settings, 3, def);
    case psWarn: return GetStatusColour(settings, 2, def);
    // A status that does not apply has no colour of its own, so the caller's background shows
    // through.
    case psNA: return def;
    default: return QColor(255, 0, 255);
    }
}

QString EscapeMnemonics(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

// Result is copied into the page, because the row handlers and the delegate read it long after the
// caller's array may be gone. The widgets are built first; without detail rows the splitter is
// hidden and the constructor stops there, leaving StretchColumn at -1 and no selection handler
// connected.
FramePluginPage::FramePluginPage(const FrmSettings& settings, const QString& outputText,
                                 const app::TPluginResult& result, QWidget* parent)
    : QWidget(parent), Settings(settings), Result(result)
{
    setObjectName(QStringLiteral("FramePluginPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // A QLabel shows "&" as it is (it has no buddy), so the text goes in unchanged.
    LPluginOutput = named(new QLabel(outputText, this), "LPluginOutput");
    LPluginOutput->setWordWrap(true);
    LPluginOutput->setTextFormat(Qt::PlainText);
    LPluginOutput->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An empty message gets no context menu, as there would be nothing to copy.
    if (!outputText.isEmpty()) {
        auto* copy = named(new QAction(tr("Copy to clipboard"), LPluginOutput), "MICopyToClipboard");
        connect(copy, &QAction::triggered, this, &FramePluginPage::MICopyToClipboardClick);
        LPluginOutput->addAction(copy);
        LPluginOutput->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    layout->addWidget(LPluginOutput);

    Splitter1 = named(new QSplitter(Qt::Vertical, this), "Splitter1");
    Splitter1->setChildrenCollapsible(false);
    SGDetails = named(new QTableWidget(Splitter1), "SGDetails");
    PnlExtra = named(new QWidget(Splitter1), "PnlExtra");
    PnlExtra->setMinimumHeight(32);
    LErrors = named(new QLabel(tr("Errors:"), PnlExtra), "LErrors");
    LBErrors = named(new QListWidget(PnlExtra), "LBErrors");
    LWarnings = named(new QLabel(tr("Warnings:"), PnlExtra), "LWarnings");
    LBWarnings = named(new QListWidget(PnlExtra), "LBWarnings");
    LNotes = named(new QLabel(tr("Notes:"), PnlExtra), "LNotes");
    MNotes = named(new QPlainTextEdit(PnlExtra), "MNotes");
    MNotes->setReadOnly(true);
    labelled(PnlExtra, LErrors, LBErrors);
    labelled(PnlExtra, LWarnings, LBWarnings);
    labelled(PnlExtra, LNotes, MNotes);
    // Installed after the three columns exist, because the handler reaches them through the
    // parents of the lists and the memo.
    PnlExtra->installEventFilter(this);
    Splitter1->setStretchFactor(0, 1);
    // Two thirds for the grid, a third for the row's errors, warnings and notes.
    Splitter1->setSizes({200, 100});
    layout->addWidget(Splitter1, 1);

    const auto& details = Result.Details;
    if (details.empty()) {
        Splitter1->hide();
        // With the grid hidden, the stretch takes the spare height and keeps the message at the
        // top.
        layout->addStretch(1);
        return;
    }

    SGDetails->verticalHeader()->hide();
    SGDetails->setSelectionBehavior(QAbstractItemView::SelectRows);
    SGDetails->setSelectionMode(QAbstractItemView::SingleSelection);
    SGDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGDetails->setItemDelegateForColumn(ColStatus, new StatusCellDelegate(*this));
    SGDetails->setColumnCount(ColumnCount);
    SGDetails->setHorizontalHeaderLabels({tr("Status"), tr("Element"), tr("Value"), tr("Description"), tr("Notes"),
                                          tr("Errors"), tr("Warnings")});
    SGDetails->setRowCount(int(details.size()));
    // An empty list gives a blank cell, not "0", so that rows with errors or warnings stand out.
    const auto count = [](const QStringList& lines) {
        return lines.isEmpty() ? QString() : QString::number(lines.size());
    };
    // These three decide which columns are worth showing. They gather over the whole result, so a
    // single row that needs a column keeps it visible for the others too.
    bool anyStatus = false, anyDescription = false, anyExtra = false;
    for (int row = 0; row < int(details.size()); ++row) {
        const app::TPluginResultDetailsField& d = details[row];
        const QString cells[ColumnCount] = {PluginStatusText(d.Status), d.Element, d.Value, d.Description,
                                            d.Notes.isEmpty() ? QString() : QStringLiteral("*"), count(d.Errors),
                                            count(d.Warnings)};
        for (int col = 0; col < ColumnCount; ++col)
            SGDetails->setItem(row, col, new QTableWidgetItem(cells[col]));
        anyStatus |= d.Status != psNA;
        anyDescription |= !d.Description.isEmpty();
        // A failed or warned row counts even without notes, so its error and warning counts have a
        // column to appear in.
        anyExtra |= !d.Notes.isEmpty() || d.Status == psFail || d.Status == psWarn;
    }
    SGDetails->setColumnHidden(ColStatus, !anyStatus);
    SGDetails->setColumnHidden(ColDescription, !anyDescription);
    for (const int col : {ColNotes, ColErrors, ColWarnings})
        SGDetails->setColumnHidden(col, !anyExtra);
    // The spare width goes to the description, or to the value when the description column is
    // hidden; a hidden column would swallow it unseen.
    StretchColumn = anyDescription ? ColDescription : ColValue;
    // The viewport's own resize: the grid's comes before its viewport has the new width.
    SGDetails->viewport()->installEventFilter(this);
    SGDetailsResize();

    connect(SGDetails, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { SGDetailsSelectCell(row); });
    const auto first = [&](int status) {
        const auto it = std::find_if(details.begin(), details.end(),
                                     [status](const app::TPluginResultDetailsField& d) { return d.Status == status; });
        return it == details.end() ? -1 : int(it - details.begin());
    };
    // The row that most needs attention is selected: the first failure, else the first warning,
    // else the first row. With statuses pass, warning, fail this gives row 2.
    int selected = first(psFail);
    if (selected < 0)
        selected = first(psWarn);
    if (selected < 0)
        selected = 0;
    // The row is made current in its first shown column: a current cell in a description wider than
    // the grid scrolled the grid to it, past the Status and Element columns.
    int leftmost = 0;
    // Stops at the last column at the latest. When every status is N/A the Status column is
    // hidden, and the search ends at Element.
    while (leftmost < ColumnCount - 1 && SGDetails->isColumnHidden(leftmost))
        ++leftmost;
    SGDetails->setCurrentCell(selected, leftmost);
    // Called directly as well, so that the panel is filled even if the cell was already current
    // and no signal came.
    SGDetailsSelectCell(selected);
}

QColor FramePluginPage::StatusCellColour(int row) const
{
    const QColor grid = SGDetails->palette().color(QPalette::Base);
    // A row outside the results gets the plain grid colour, since the index is not checked again
    // below.
    if (row < 0 || row >= int(Result.Details.size()))
        return grid;
    return PluginStatusColour(Settings, Result.Details[row].Status, grid);
}

void FramePluginPage::MICopyToClipboardClick()
{
    QApplication::clipboard()->setText(LPluginOutput->text());
}

// Watches the grid's viewport and the extra panel for resizes and passes the event on in each
// case, so both widgets still handle it themselves.
bool FramePluginPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == SGDetails->viewport())
            SGDetailsResize();
        else if (watched == PnlExtra)
            PnlExtraResize();
    }
    return QWidget::eventFilter(watched, event);
}

// Shows the errors, warnings and notes of one row. A row out of range, such as -1 when no cell is
// current, is treated as an empty record: the lists are emptied and the panel is hidden.
void FramePluginPage::SGDetailsSelectCell(int row)
{
    const bool detail = row >= 0 && row < int(Result.Details.size());
    const auto fill = [](QListWidget* box, const QStringList& lines, const QColor& colour) {
        box->clear();
        box->addItems(lines);
        QPalette palette = box->palette();
        // An empty list goes back to the application's base colour. The box's own palette would
        // not do, as it may still hold the colour of the row shown before. The text colour follows
        // the chosen base.
        const QColor base = lines.isEmpty() ? QApplication::palette(box).color(QPalette::Base) : colour;
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::Text, GetContrastTextColour(base));
        box->setPalette(palette);
    };
    const app::TPluginResultDetailsField empty;
    const app::TPluginResultDetailsField& d = detail ? Result.Details[row] : empty;
    const QColor def = QApplication::palette(LBErrors).color(QPalette::Base);
    fill(LBErrors, d.Errors, PluginStatusColour(Settings, psFail, def));
    fill(LBWarnings, d.Warnings, PluginStatusColour(Settings, psWarn, def));
    MNotes->setPlainText(d.Notes);
    // Hiding the panel hides the splitter's handle too, and the grid then reaches the bottom.
    PnlExtra->setVisible(detail && (!d.Errors.isEmpty() || !d.Warnings.isEmpty() || !d.Notes.isEmpty()));
}

// Fits the shown columns to their contents and gives the rest of the viewport to StretchColumn.
// With 600 pixels of viewport and 450 used, that column grows by 150. If the contents are wider
// than the viewport nothing is added and the grid scrolls sideways.
void FramePluginPage::SGDetailsResize()
{
    // A resize has nothing to lay out until the columns exist and a stretch column is chosen.
    if (SGDetails->columnCount() != ColumnCount || StretchColumn < 0)
        return;
    // Starts again from the content widths each time; otherwise the width added by an earlier call
    // would remain when the grid gets narrower.
    SGDetails->resizeColumnsToContents();
    int used = 0;
    for (int col = 0; col < ColumnCount; ++col)
        if (!SGDetails->isColumnHidden(col))
            used += SGDetails->columnWidth(col);
    const int free = SGDetails->viewport()->width() - used;
    if (free > 0)
        SGDetails->setColumnWidth(StretchColumn, SGDetails->columnWidth(StretchColumn) + free);
}

// Places the columns at three, three and four tenths of the width. The notes take what is left, so
// rounding leaves no gap: at 305 pixels the parts are 91, 91 and 123. The panel has no layout of
// its own, so this must run on every resize.
void FramePluginPage::PnlExtraResize()
{
    const int w = PnlExtra->width();
    const int h = PnlExtra->height();
    const int part = w * 3 / 10;
    LBErrors->parentWidget()->setGeometry(0, 0, part, h);
    LBWarnings->parentWidget()->setGeometry(part, 0, part, h);
    MNotes->parentWidget()->setGeometry(2 * part, 0, w - 2 * part, h);
}

FramePlugins::FramePlugins(const FrmSettings& settings, QWidget* parent)
    : QWidget(parent), Settings(settings)
{
    setObjectName(QStringLiteral("FramePlugins"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PCPlugins = named(new QTabWidget(this), "PCPlugins");
    layout->addWidget(PCPlugins);
    // Positions 0 to 4 match StatusImageIndex, with the icon for unknown values last.
    for (int i = 0; i < 5; ++i)
        ILPluginReturnStatus.push_back(statusIcon(i));
    attachChange();
}

int FramePlugins::StatusImageIndex(int status)
{
    // Works because the known statuses are consecutive and equal to their icon positions; any
    // value outside the range goes to position 4.
    return status >= psPass && status <= psNA ? status : 4;
}

void FramePlugins::Clear()
{
    // Removing tabs changes the current one; that is no choice of the operator's.
    disconnect(ChangeConnection);
    // Removing a tab does not delete its page, so each one is deleted here. That also frees its
    // object name, which ShowResults searches for among the children. The handler stays
    // disconnected until attachChange runs.
    while (PCPlugins->count() > 0) {
        QWidget* page = PCPlugins->widget(0);
        PCPlugins->removeTab(0);
        delete page;
    }
}

// Rebuilds the tabs with the change handler detached from Clear until the end. Adding the first
// tab and setting the current one would otherwise overwrite LastCaption with a choice the program
// made.
void FramePlugins::ShowResults(const app::TPluginResultArray& results)
{
    Clear();
    int chosen = -1;
    for (const app::TPluginResult& r : results) {
        if (r.Status == psNA)
            continue;
        QWidget* page = nullptr;
        // A script error comes before the plug-in's own error text, and either of them replaces
        // the normal page.
        if (!r.LuaError.isEmpty())
            page = errorPanel(r.LuaError);
        else if (!r.ErrorText.isEmpty())
            page = errorPanel(r.ErrorText);
        else
            page = new FramePluginPage(Settings, r.Message, r);
        const QString name = tabObjectName(r.Name);
        // A second tab of the same name keeps no name, as two controls cannot share one.
        if (PCPlugins->findChild<QWidget*>(name) == nullptr)
            page->setObjectName(name);
        // The caption is compared in its escaped form, which is also how tabText gives it back in
        // PCPluginsChange. If several tabs share the remembered caption, the last of them is
        // chosen.
        const QString caption = EscapeMnemonics(r.Title.isEmpty() ? bareName(r.Name) : r.Title);
        const int index = PCPlugins->addTab(page, ILPluginReturnStatus[StatusImageIndex(r.Status)], caption);
        if (caption == LastCaption)
            chosen = index;
    }
    // Falling back to the first tab leaves LastCaption alone. If the operator chose "Size" and the
    // next code has no such tab, the code after it can still return to "Size".
    if (PCPlugins->count() > 0)
        PCPlugins->setCurrentIndex(chosen < 0 ? 0 : chosen);
    attachChange();
}

// Keeps the connection's handle so that Clear can cut exactly this one.
void FramePlugins::attachChange()
{
    ChangeConnection = connect(PCPlugins, &QTabWidget::currentChanged, this, &FramePlugins::PCPluginsChange);
}

void FramePlugins::PCPluginsChange(int index)
{
    // The index is -1 when no tab is left, and then the last choice is kept.
    if (index >= 0)
        LastCaption = PCPlugins->tabText(index);
}

} // namespace hbx::ui

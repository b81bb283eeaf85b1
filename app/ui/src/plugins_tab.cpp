/*
 * Lets the user decide, plug-in by plug-in, when results are shown, and turns those choices into
 * the EnabledPlugins list. load finds the scripts, asks the info source about each, applies the
 * stored states and fills the grid. The rows in rows_ are the master copy: the grid's texts are
 * made from them, and a pick comes back through the delegate into SetRowState. A single pick
 * changes just its row; EnabledPlugins follows when save runs, while the two buttons rebuild it at
 * once.
 */
#include "plugins_tab.h"

#include "frm_settings_text.h"
#include "settings_audit.h"

#include "hbx/app/ini_prop_storage.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

namespace hbx::ui {

namespace {

// The section holds one number per script, under the script's file name.
const QString kSection = QStringLiteral("plugins");

QString stateHint()
{
    return QStringList{
        trSettings("Choose when you wish results from this plugin to be displayed:"),
        trSettings("• Off: Never show results from this plugin."),
        trSettings("• Default: Use the plugin’s own choice of whether to display results."),
        trSettings("    “(Off)” means this plugin has requested to be disabled unless explicitly set to “On”."),
        trSettings("    “(On)” means this plugin has requested to show results for all applicable codes."),
        trSettings("• On: Show results from this plugin for all applicable codes."),
        trSettings("• Always Show: If this plugin can display results, show them for all codes, whether "
                   "applicable to the plugin or not."),
        trSettings("• Ask User: Display this plugin in a list from which the user can choose, whenever a code is "
                   "scanned."),
    }
        .join(QLatin1Char('\n'));
}

// The state cell's editor: a pick list whose item index is the row's state.
class StateDelegate : public QStyledItemDelegate {
public:
    StateDelegate(PluginsTab& tab, QObject* parent) : QStyledItemDelegate(parent), tab_(tab) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // A row of -1 turns into a huge unsigned number, so the one comparison below rejects it
        // along with rows past the end.
        const auto row = std::size_t(index.row());
        if (row >= tab_.Rows().size())
            return nullptr;
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("StateEditor"));
        // Items are added in state order from Off upwards, so the combo's index can be used as the
        // state without a table. The row's DefaultOn decides whether the default item reads "(On)"
        // or "(Off)".
        for (int state = PluginsTab::Off; state <= PluginsTab::AskUser; ++state)
            combo->addItem(PluginsTab::StateText(state, tab_.Rows()[row].DefaultOn));
        combo->setToolTip(stateHint());
        // A pick takes effect at once, without leaving the cell.
        connect(combo, &QComboBox::activated, combo, [this, combo] {
            // The cast is needed because commitData is a non-const signal and createEditor is
            // const. The view answers it by calling setModelData. The activated signal comes from
            // user picks alone, so filling the editor in setEditorData does not commit anything.
            const_cast<StateDelegate*>(this)->commitData(combo);
        });
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const auto row = std::size_t(index.row());
        if (row < tab_.Rows().size())
            static_cast<QComboBox*>(editor)->setCurrentIndex(tab_.Rows()[row].State);
    }
    // Leaves the model argument unused and goes through the tab, so that the row's state and the
    // cell's text change together.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        tab_.SetRowState(index.row(), static_cast<QComboBox*>(editor)->currentIndex());
    }

private:
    PluginsTab& tab_;
};

// Escape on the grid is swallowed: it would close the whole dialog.
class PluginGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            // An accepted key event is not passed on to the parent widgets, so the dialog does not
            // see it.
            event->accept();
            return;
        }
        QTableWidget::keyPressEvent(event);
    }
};

} // namespace

// Builds the controls inside the settings dialog's plug-ins page, which must already have a box
// layout: the cast further down is not checked. The settings and dialogs are kept by reference and
// must outlive this object. No scripts are read here; that waits for load.
PluginsTab::PluginsTab(FrmSettings& settings, Dialogs& dialogs, QString scriptFolder, InfoSource info)
    : settings_(settings), dialogs_(dialogs), scriptFolder_(std::move(scriptFolder)), info_(std::move(info))
{
    QWidget* tab = settings_.TSPlugins;
    auto* box = new QWidget(tab);
    box->setObjectName(QStringLiteral("PPlugins"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    LAvailablePlugins = new QLabel(trSettings("Available Plugins:"), box);
    SGPlugins = new PluginGrid(0, 2, box);
    SGPlugins->setObjectName(QStringLiteral("SGPlugins"));
    SGPlugins->setToolTip(trSettings("A list of the available plugins.") + QLatin1Char('\n') +
                          trSettings("Click in the right-hand column to enable & disable them."));
    SGPlugins->setSelectionBehavior(QAbstractItemView::SelectRows);
    SGPlugins->setSelectionMode(QAbstractItemView::SingleSelection);
    SGPlugins->horizontalHeader()->hide();
    SGPlugins->verticalHeader()->hide();
    // Merely moving to a state cell or clicking it opens the pick list. The title cells stay
    // closed because FillPluginGrid removes their editable flag.
    SGPlugins->setEditTriggers(QAbstractItemView::AllEditTriggers);
    SGPlugins->setItemDelegateForColumn(1, new StateDelegate(*this, SGPlugins));
    BtnDisableAll = new QPushButton(trSettings("Disable all"), box);
    BtnDisableAll->setObjectName(QStringLiteral("BtnDisableAll"));
    BtnDefaultAll = new QPushButton(trSettings("Default all"), box);
    BtnDefaultAll->setObjectName(QStringLiteral("BtnDefaultAll"));
    MemoPluginDesc = new QPlainTextEdit(box);
    MemoPluginDesc->setObjectName(QStringLiteral("MemoPluginDesc"));
    MemoPluginDesc->setReadOnly(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnDisableAll);
    buttons->addWidget(BtnDefaultAll);
    buttons->addStretch();
    layout->addWidget(LAvailablePlugins);
    layout->addWidget(SGPlugins);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(trSettings("Plugin Description:"), box));
    layout->addWidget(MemoPluginDesc);
    static_cast<QBoxLayout*>(tab->layout())->insertWidget(0, box, 1);

    // The box is the context of these connections, so they end with it. The lambdas use this
    // object, which must therefore live as long as the controls can send signals.
    QObject::connect(BtnDisableAll, &QPushButton::clicked, box, [this] { BtnDisableAllClick(); });
    QObject::connect(BtnDefaultAll, &QPushButton::clicked, box, [this] { BtnDefaultAllClick(); });
    QObject::connect(SGPlugins, &QTableWidget::currentCellChanged, box,
                     [this](int row, int, int, int) { SGPluginsSelectCell(row); });
}

// Only a defaultOn of exactly 1 reads as on: StateText(Default, 0) gives "Default (Off)". A state
// outside the list gives an empty text.
QString PluginsTab::StateText(int state, int32_t defaultOn)
{
    switch (state) {
    case Off: return trSettings("Off");
    case Default: return trSettings("Default (%1)").arg(defaultOn == 1 ? trSettings("On") : trSettings("Off"));
    case On: return trSettings("On");
    case AlwaysShow: return trSettings("Always Show");
    case AskUser: return trSettings("Ask User");
    default: return QString();
    }
}

// Starts from nothing, so it can be called again to pick up changes in the folder. The order
// matters: rows first, then their stored states, then the grid and the enabled list, which are
// both made from the rows.
void PluginsTab::load()
{
    rows_.clear();
    SGPlugins->setRowCount(0);
    MemoPluginDesc->clear();
    // Sorted by name: directory order differs between file systems.
    const QFileInfoList scripts =
        QDir(scriptFolder_).entryInfoList({QStringLiteral("*.lua")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& script : scripts) {
        const QString path = script.absoluteFilePath();
        const app::TPluginInfo info = info_(path);
        TPluginData row;
        row.FileName = path;
        // A script that reports an error is announced in a message but keeps its row, titled with
        // its file name without the last extension, so its stored state is still read and saved.
        if (!info.ErrorText.isEmpty() || !info.LuaError.isEmpty()) {
            dialogs_.message(&settings_, QMessageBox::Warning, QCoreApplication::applicationName(),
                             trSettings("Plugin %1 reports errors:").arg(path) + QLatin1Char('\n') + info.ErrorText +
                                 QLatin1Char('\n') + info.LuaError,
                             QMessageBox::Ok);
            row.Title = script.completeBaseName();
        } else {
            row.Title = info.Title;
            row.Description = info.Description;
            row.DefaultOn = info.DefaultOn;
        }
        rows_.push_back(row);
    }
    // Without a settings file every plug-in keeps its own choice, as for a missing key. A value the
    // pick list does not have reads the same way.
    if (app::JEXIniPropStorage* storage = settings_.propStorage()) {
        for (TPluginData& row : rows_) {
            // Stored numbers are one less than the state, so a missing key reads 0 and becomes
            // state 1, Default, while -1 becomes Off. A stored -5 gives -4 and falls back to
            // Default. The key has no folder, so choices survive moving the scripts.
            const int state = storage->DoReadInteger(kSection, QFileInfo(row.FileName).fileName(), 0) + 1;
            row.State = state >= Off && state <= AskUser ? state : Default;
        }
    }
    FillPluginGrid();
    BuildEnabledPlugins();
}

// The enabled list is rebuilt first and even without a settings file, because single picks in the
// grid have so far changed just the rows.
void PluginsTab::save()
{
    BuildEnabledPlugins();
    if (app::JEXIniPropStorage* storage = settings_.propStorage())
        for (const TPluginData& row : rows_)
            storage->DoWriteInteger(kSection, QFileInfo(row.FileName).fileName(), row.State - 1);
}

// Records the same number that save writes, one less than the state, under the tab's current
// caption.
void PluginsTab::addToSnapshot(QHash<QString, QString>& snapshot) const
{
    const QString tab = settings_.PCSettings->tabText(settings_.PCSettings->indexOf(settings_.TSPlugins));
    for (const TPluginData& row : rows_)
        AddPluginSetting(snapshot, tab, row.Title, row.State - 1, row.DefaultOn == 1);
}

// Leaves out rows that are off, and those left at their default when the plug-in did not ask to be
// shown. A row set to On is added with both flags false; Always Show and Ask User each set their
// own flag.
void PluginsTab::BuildEnabledPlugins()
{
    EnabledPlugins.clear();
    for (const TPluginData& row : rows_) {
        if (row.State == Off || (row.State == Default && row.DefaultOn != 1))
            continue;
        EnabledPlugins.push_back({row.FileName, row.Title, row.State == AlwaysShow, row.State == AskUser});
    }
}

void PluginsTab::FillPluginGrid()
{
    SGPlugins->closePersistentEditor(SGPlugins->currentItem());
    SGPlugins->setRowCount(int(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        auto* title = new QTableWidgetItem(rows_[i].Title);
        // Without this the grid's edit triggers would open a text editor on the title too.
        title->setFlags(title->flags() & ~Qt::ItemIsEditable);
        SGPlugins->setItem(int(i), 0, title);
        SGPlugins->setItem(int(i), 1, new QTableWidgetItem(StateText(rows_[i].State, rows_[i].DefaultOn)));
    }
    // With no titles to measure, the heading label sets the width.
    if (rows_.empty()) {
        SGPlugins->setFixedWidth(LAvailablePlugins->sizeHint().width() + 10);
        return;
    }
    // The state column fits the widest text its pick list can show.
    const QFontMetrics fm(SGPlugins->font());
    // Measures every possible text, including both forms of the default, so a later pick cannot
    // outgrow the column and the grid need not be resized.
    int stateWidth = 0;
    for (const QString& text : {StateText(Off, 0), StateText(Default, 1), StateText(Default, 0), StateText(On, 0),
                                StateText(AlwaysShow, 0), StateText(AskUser, 0)})
        stateWidth = std::max(stateWidth, fm.horizontalAdvance(text));
    SGPlugins->resizeColumnToContents(0);
    SGPlugins->setColumnWidth(0, SGPlugins->columnWidth(0) + 30);
    SGPlugins->setColumnWidth(1, stateWidth + 30);
    // The fixed width is exactly both columns plus the frame on either side: 150 and 130 with a
    // frame of 1 give 282.
    SGPlugins->setFixedWidth(SGPlugins->columnWidth(0) + SGPlugins->columnWidth(1) + 2 * SGPlugins->frameWidth());
}

// Takes a pick from the state cell's editor. A row or state out of range, such as the -1 of a
// combo without a selection, changes nothing. EnabledPlugins is left as it was until the next save
// or button click.
void PluginsTab::SetRowState(int row, int state)
{
    if (row < 0 || std::size_t(row) >= rows_.size() || state < Off || state > AskUser)
        return;
    rows_[std::size_t(row)].State = state;
    if (QTableWidgetItem* item = SGPlugins->item(row, 1))
        item->setText(StateText(state, rows_[std::size_t(row)].DefaultOn));
}

// Changes the rows, then rebuilds the enabled list and the grid from them. The settings file is
// not touched until save.
void PluginsTab::BtnDisableAllClick()
{
    for (TPluginData& row : rows_)
        row.State = Off;
    BuildEnabledPlugins();
    FillPluginGrid();
}

void PluginsTab::BtnDefaultAllClick()
{
    for (TPluginData& row : rows_)
        row.State = Default;
    BuildEnabledPlugins();
    FillPluginGrid();
}

void PluginsTab::SGPluginsSelectCell(int row)
{
    // With no current row the last description stays; load clears the memo itself.
    if (row >= 0 && std::size_t(row) < rows_.size())
        MemoPluginDesc->setPlainText(rows_[std::size_t(row)].Description);
}

} // namespace hbx::ui

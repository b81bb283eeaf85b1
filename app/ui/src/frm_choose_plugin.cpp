/*
 * Offers the plug-ins in one dialog that holds both a radio group and a check list and shows the
 * one the mode calls for. Prepare must run before Execute: it fills the widget, notes in Indexes
 * which plug-in each row stands for, and sets Asking if there is anything to choose. Execute maps
 * the rows back through Indexes, so both calls need the same array in the same order. In between,
 * the two change handlers keep OK enabled only while the choice is allowed.
 */
#include "frm_choose_plugin.h"

#include "settings_widgets.h"

#include "hbx/ui/dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace hbx::ui {

FrmChoosePlugin::FrmChoosePlugin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmChoosePlugin"));
    setWindowTitle(tr("Choose Plugin"));

    BPPluginChoice = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BPPluginChoice->setObjectName(QStringLiteral("BPPluginChoice"));
    connect(BPPluginChoice, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(BPPluginChoice, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Needs BPPluginChoice to exist already. OK stays off until Prepare knows what may be chosen.
    setOkEnabled(false);

    CLBChoosePlugins = new QListWidget(this);
    CLBChoosePlugins->setObjectName(QStringLiteral("CLBChoosePlugins"));
    CLBChoosePlugins->hide();
    connect(CLBChoosePlugins, &QListWidget::itemChanged, this, &FrmChoosePlugin::CLBChoosePluginsClickCheck);

    LChoosePlugin = new QLabel(this);
    LChoosePlugin->setObjectName(QStringLiteral("LChoosePlugin"));
    LChoosePlugin->setWordWrap(true);

    RGChoosePlugin = new RadioGroup(tr("Choose Plugin"), this);
    RGChoosePlugin->setObjectName(QStringLiteral("RGChoosePlugin"));
    RGChoosePlugin->setToolTip(tr("Choose a plugin to apply to this code"));
    connect(RGChoosePlugin, &RadioGroup::itemIndexChanged, this, &FrmChoosePlugin::RGChoosePluginSelectionChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LChoosePlugin);
    layout->addWidget(RGChoosePlugin, 1);
    layout->addWidget(CLBChoosePlugins, 1);
    layout->addWidget(BPPluginChoice);
    // The dialog follows its layout's size hint, so it adapts when Prepare swaps the widgets, and
    // the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void FrmChoosePlugin::Prepare(app::TEnabledPluginArray& plugins, bool multiple, bool allowNone)
{
    Multiple = multiple;
    AllowNone = allowNone;
    Indexes.clear();
    LChoosePlugin->clear();
    if (Multiple) {
        // Clearing and filling would emit itemChanged for each item and run the check handler on a
        // half-built list; OK is set by hand below instead.
        const QSignalBlocker quiet(CLBChoosePlugins);
        CLBChoosePlugins->clear();
        setOkEnabled(AllowNone);
        for (size_t i = 0; i < plugins.size(); ++i) {
            app::TEnabledPlugin& plugin = plugins[i];
            if (!plugin.AskUser)
                continue;
            auto* item = new QListWidgetItem(plugin.Title, CLBChoosePlugins);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(plugin.AlwaysShow ? Qt::Checked : Qt::Unchecked);
            if (plugin.AlwaysShow)
                setOkEnabled(true);
            plugin.AlwaysShow = false;
            // Stores the position in the whole array, not among the listed ones: with plug-ins 0
            // and 2 set to ask, Indexes is {0, 2} and row 1 means plug-in 2.
            Indexes.push_back(int(i));
        }
        Asking = CLBChoosePlugins->count() > 0;
        if (Asking)
            LChoosePlugin->setText(tr("Choose application specification plugins to apply to this code."));
    } else {
        QStringList items;
        int selected = -1;
        for (size_t i = 0; i < plugins.size(); ++i) {
            app::TEnabledPlugin& plugin = plugins[i];
            if (!plugin.AskUser)
                continue;
            // Indexes has not grown yet, so its size is the row this plug-in is about to get.
            if (plugin.AlwaysShow)
                selected = int(Indexes.size());
            plugin.AlwaysShow = false;
            items << plugin.Title;
            Indexes.push_back(int(i));
        }
        Asking = !items.isEmpty();
        if (Asking) {
            LChoosePlugin->setText(tr("Choose an application specification plugin to apply to this code."));
            if (AllowNone) {
                items << tr("None");
                // Keeps Indexes as long as the item list; Execute's range check turns -1 into no
                // plug-in, so "None" sets no flag.
                Indexes.push_back(-1);
            }
        }
        // Drops the previous choice first, so that its index does not carry over to the new items.
        RGChoosePlugin->SetItemIndex(-1);
        RGChoosePlugin->setItems(items);
        // Of several plug-ins marked before, the last one is the choice: the group holds one.
        RGChoosePlugin->SetItemIndex(selected);
        // Set directly, without relying on the index change being signalled. Even with "None" on
        // offer, the operator has to pick it before OK is enabled.
        setOkEnabled(selected >= 0);
    }
    RGChoosePlugin->setVisible(!Multiple);
    CLBChoosePlugins->setVisible(Multiple);
}

bool FrmChoosePlugin::Execute(app::TEnabledPluginArray& plugins, Dialogs& dialogs)
{
    if (!Asking)
        return true;
    adjustSize();
    if (dialogs.form(*this) != QDialog::Accepted)
        return false;
    // The indexes come from Prepare's list; one that this list does not hold is passed over.
    const auto pluginAt = [&](int index) -> app::TEnabledPlugin* {
        return index >= 0 && size_t(index) < plugins.size() ? &plugins[size_t(index)] : nullptr;
    };
    if (Multiple) {
        // Unchecked rows are written as well, so each listed plug-in ends up exactly as shown.
        for (int row = 0; row < CLBChoosePlugins->count() && size_t(row) < Indexes.size(); ++row)
            if (app::TEnabledPlugin* plugin = pluginAt(Indexes[size_t(row)]))
                plugin->AlwaysShow = CLBChoosePlugins->item(row)->checkState() == Qt::Checked;
    } else {
        // Only the chosen flag needs setting, since Prepare has cleared those of all listed
        // plug-ins.
        const int selected = RGChoosePlugin->ItemIndex();
        if (selected >= 0 && size_t(selected) < Indexes.size())
            if (app::TEnabledPlugin* plugin = pluginAt(Indexes[size_t(selected)]))
                plugin->AlwaysShow = true;
    }
    return true;
}

// "None" is an ordinary item with an index of its own, so selecting it enables OK too.
void FrmChoosePlugin::RGChoosePluginSelectionChanged()
{
    setOkEnabled(RGChoosePlugin->ItemIndex() >= 0);
}

void FrmChoosePlugin::CLBChoosePluginsClickCheck()
{
    if (AllowNone) {
        setOkEnabled(true);
        return;
    }
    // All rows are looked at again, because unchecking one may leave others checked.
    bool anyChecked = false;
    for (int row = 0; row < CLBChoosePlugins->count(); ++row)
        anyChecked = anyChecked || CLBChoosePlugins->item(row)->checkState() == Qt::Checked;
    setOkEnabled(anyChecked);
}

void FrmChoosePlugin::setOkEnabled(bool enabled)
{
    BPPluginChoice->button(QDialogButtonBox::Ok)->setEnabled(enabled);
}

} // namespace hbx::ui

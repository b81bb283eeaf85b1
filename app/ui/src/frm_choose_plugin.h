// The choice of application plug-ins set to "Ask User" before they run for a code: exactly one in a
// radio group, or any number in a check list. The choice is written back into the enabled-plug-in
// list as each plug-in's AlwaysShow flag, which makes the engine run it. Prepare clears the flags of
// the "Ask User" plug-ins after taking them as the pre-selection, so the list the settings hold
// carries the last choice to the next code. One instance is made with the other windows.
#pragma once

#include "hbx/app/decode_info.h"

#include <QDialog>

#include <vector>

class QDialogButtonBox;
class QLabel;
class QListWidget;

namespace hbx::ui {

class Dialogs;
class RadioGroup;

class FrmChoosePlugin : public QDialog {
    Q_OBJECT
public:
    explicit FrmChoosePlugin(QWidget* parent = nullptr);

    // Lists the "Ask User" plug-ins of plugins, pre-selecting those with AlwaysShow, and clears their
    // AlwaysShow. multiple: check list, else radio group; allowNone: choosing nothing is allowed (the
    // radio group gets a last item "None").
    void Prepare(app::TEnabledPluginArray& plugins, bool multiple, bool allowNone);
    // Shows the dialog through dialogs when there is something to ask and sets the chosen plug-ins'
    // AlwaysShow. False when the operator cancelled (the flags stay as Prepare left them); true at
    // once when nothing was to be asked.
    bool Execute(app::TEnabledPluginArray& plugins, Dialogs& dialogs);

    QDialogButtonBox* BPPluginChoice;
    QListWidget* CLBChoosePlugins;
    QLabel* LChoosePlugin;
    RadioGroup* RGChoosePlugin;

private:
    void RGChoosePluginSelectionChanged();
    void CLBChoosePluginsClickCheck();
    void setOkEnabled(bool enabled);

    bool Asking = false;
    bool Multiple = false;
    bool AllowNone = false;
    // The position in the plug-in list of each item of the radio group or check list; -1 for "None".
    std::vector<int> Indexes;
};

} // namespace hbx::ui

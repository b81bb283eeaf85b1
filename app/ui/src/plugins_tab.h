// The settings dialog's list of plug-in scripts: one row per script of the plug-in folder with the
// state that says whether and how its results are shown, kept in the settings file's [plugins]
// section, and the list of enabled plug-ins the main window hands to the engine. Main thread only.
#pragma once

#include "hbx/app/decode_info.h"
#include "hbx/ui/dialogs.h"
#include "hbx/ui/frm_settings.h"

#include <functional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace hbx::ui {

class PluginsTab : public SettingsExtension {
public:
    // A plug-in's information from its script's full path (the main window's GetPluginInfo).
    using InfoSource = std::function<app::TPluginInfo(const QString& fileName)>;

    // States as the grid's pick list orders them; the file holds the state - 1.
    enum State { Off = 0, Default = 1, On = 2, AlwaysShow = 3, AskUser = 4 };

    struct TPluginData {
        int32_t DefaultOn = 0; // 1 on, anything else off
        QString FileName;      // full path of the script
        QString Title;
        QString Description;
        int32_t State = Default;
    };

    // Adds its controls above the Plugins tab's aperture groups. scriptFolder: the folder of the
    // plug-in scripts ("<program folder>/scripts/plugins").
    PluginsTab(FrmSettings& settings, Dialogs& dialogs, QString scriptFolder, InfoSource info);

    // The rows again from the folder and the settings file.
    void load() override;
    void save() override;
    void addToSnapshot(QHash<QString, QString>& snapshot) const override;

    void BuildEnabledPlugins();
    void FillPluginGrid();
    void BtnDisableAllClick();
    void BtnDefaultAllClick();
    // The pick list's choice for a row (the state cell's editor).
    void SetRowState(int row, int state);

    // "Off", "Default (On)", "Default (Off)", "On", "Always Show", "Ask User".
    static QString StateText(int state, int32_t defaultOn);

    const std::vector<TPluginData>& Rows() const { return rows_; }

    // The plug-ins whose results are shown, in grid order; the main window reads it.
    app::TEnabledPluginArray EnabledPlugins;

    QLabel* LAvailablePlugins = nullptr;
    QTableWidget* SGPlugins = nullptr;
    QPlainTextEdit* MemoPluginDesc = nullptr;
    QPushButton* BtnDisableAll = nullptr;
    QPushButton* BtnDefaultAll = nullptr;

private:
    void SGPluginsSelectCell(int row);

    FrmSettings& settings_;
    Dialogs& dialogs_;
    QString scriptFolder_;
    InfoSource info_;
    std::vector<TPluginData> rows_;
};

} // namespace hbx::ui

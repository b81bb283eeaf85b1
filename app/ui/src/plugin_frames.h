// The application plug-ins' results under the camera image: one tab per result that applies, with
// a status icon, holding the plug-in's message and its detail rows (or the error that stopped the
// script). The tab the operator chose is chosen again for the next code when a tab of the same
// caption exists. Main thread only.
#pragma once

#include "hbx/app/decode_info.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTableWidget;

namespace hbx::ui {

class FrmSettings;

// "Pass", "Fail", "Warning", "N/A" for psPass..psNA, else "Unknown (<status>)".
QString PluginStatusText(int status);
// The settings' pass, fail and warning colours for psPass, psFail and psWarn; def for psNA; magenta
// for a value the scale does not know, so that it stands out.
QColor PluginStatusColour(const FrmSettings& settings, int status, const QColor& def);
// A text for a tab caption or a menu item: each "&" doubled, so none becomes a mnemonic.
QString EscapeMnemonics(QString text);

// One plug-in's page: its message over the grid of its detail rows; the selected row's errors,
// warnings and notes below the grid.
class FramePluginPage : public QWidget {
    Q_OBJECT
public:
    enum Column { ColStatus, ColElement, ColValue, ColDescription, ColNotes, ColErrors, ColWarnings, ColumnCount };

    FramePluginPage(const FrmSettings& settings, const QString& outputText, const app::TPluginResult& result,
                    QWidget* parent = nullptr);

    // The grid's status cells' fill: PluginStatusColour of the row's status on the grid's colour.
    QColor StatusCellColour(int row) const;
    // The output text to the clipboard.
    void MICopyToClipboardClick();

    QLabel* LPluginOutput;
    QTableWidget* SGDetails;
    QSplitter* Splitter1;
    QWidget* PnlExtra;
    QLabel* LErrors;
    QListWidget* LBErrors;
    QLabel* LWarnings;
    QListWidget* LBWarnings;
    QLabel* LNotes;
    QPlainTextEdit* MNotes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SGDetailsSelectCell(int row);
    void SGDetailsResize();
    void PnlExtraResize();

    const FrmSettings& Settings;
    app::TPluginResult Result;
    int StretchColumn = -1;
};

// The page control of the plug-in results.
class FramePlugins : public QWidget {
    Q_OBJECT
public:
    explicit FramePlugins(const FrmSettings& settings, QWidget* parent = nullptr);

    // One tab per result whose status is not psNA, in order; the tab of the last chosen caption (else
    // the first) becomes the active one.
    void ShowResults(const app::TPluginResultArray& results);
    void Clear();

    // The icon of a status: Pass, Fail, Warning, N/A, then one for any other value.
    static int StatusImageIndex(int status);

    QTabWidget* PCPlugins;
    std::vector<QIcon> ILPluginReturnStatus;

private:
    void PCPluginsChange(int index);
    void attachChange();

    const FrmSettings& Settings;
    QString LastCaption; // the caption of the tab the operator last chose
    QMetaObject::Connection ChangeConnection;
};

} // namespace hbx::ui

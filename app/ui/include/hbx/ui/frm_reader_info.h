// What the program knows of a reader: the frame of label rows (main window's Reader tab, the
// reader-information window, the calibration dialog's short form) and the reader-information
// window, which lists the connected readers and shows the selected one. The main window owns the
// list's contents and the selection. Used on the main thread only.
#pragma once

#include "hbx/plugin_host.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QListWidget;

namespace hbx::ui {

class FrameReaderInfo : public QWidget {
public:
    explicit FrameReaderInfo(QWidget* parent = nullptr);

    // Removes every row.
    void Clear();
    // The rows of info (label, value): serial number, image dimensions, firmware, factory
    // configuration, user calibration; short leaves out image dimensions and firmware.
    void ShowInfo(const hbxr_info& info, bool shortForm);
};

class FrmReaderInfo : public QWidget {
public:
    explicit FrmReaderInfo(QWidget* parent = nullptr);

    void ShowReaderInfo(const hbxr_info& info);
    void ClearReaderInfo();
    // Selects a list entry without telling the main window.
    void SetSelectedReader(int index);
    // Fits the window to the frame's rows; nothing while the frame is empty.
    void FitToFrame();

    // The operator chose list entry index (the main window's SelectReader).
    std::function<void(int)> OnSelectReader;

    QGroupBox* GBChooseReader = nullptr;
    QListWidget* LBChooseReader = nullptr;
    QGroupBox* GBReaderInfo = nullptr;
    FrameReaderInfo* Frame = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void LBChooseReaderSelectionChange();

    bool frameEmpty_ = false;
    bool placed_ = false;
};

} // namespace hbx::ui

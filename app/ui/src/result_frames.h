// The result panel's pages for one decoded code: the general page (the decoded message as coloured
// character items, the symbology, the general parameters), the ISO page (the graded parameters and a
// note when some are provisional), the details page, and the scan page (times, software and platform).
//
// The parameter pages keep copies of parameter records whose children lead into the code's
// parameter list: the owner shows the next code (or clears the pages) before that list goes.
// Main thread only.
#pragma once

#include "param_tree.h"

#include "hbx/app/decode_info.h"

#include <QFrame>
#include <QString>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTreeView;

namespace hbx::ui {

class FrmSettings;
class MessagePanel;

// A page with a parameter tree.
class ParamFrame : public QFrame {
public:
    ParamFrame(const FrmSettings& settings, const ParamTreeCallbacks& callbacks, QWidget* parent);
    ~ParamFrame() override;

    QTreeView* VstParams = nullptr;
    ParamTree& Tree() const { return *tree_; }

protected:
    // Sets the tree's grades and adds every top-level entry of the category in one update; the number
    // of rows added.
    int AddCategory(const app::THBXParamArray& params, int category, double passGrade, double markSize);

private:
    std::unique_ptr<ParamTree> tree_;
};

class FrameGeneralInfo : public ParamFrame {
public:
    FrameGeneralInfo(const FrmSettings& settings, const ParamTreeCallbacks& callbacks, QWidget* parent = nullptr);

    // markSize: the aperture diameter in image pixels of a graded code, -1 otherwise.
    void ShowCode(const app::TDecodeInfo& code, double markSize);
    // One item per character of the transmitted message; plainSpaces shows blanks as blanks, else
    // as "SP" items.
    void ShowMessage(const QByteArray& msg, bool plainSpaces);
    void Clear();

    const QString& MessageText() const { return messageText_; }
    // The first web address in the message, as transmitted.
    const QString& URL() const { return url_; }

    void MICopyToClipboardClick() const;
    void MIOpenURLClick() const;

    QLabel* LblSubSymb = nullptr;
    MessagePanel* FplDecodeMsg = nullptr;
    QMenu* PMMessagePanel = nullptr;
    QAction* MICopyToClipboard = nullptr;
    QAction* MIOpenURL = nullptr;

private:
    void ClearMessage();

    QString messageText_;
    QString url_;
};

class FrameISOParams : public ParamFrame {
public:
    FrameISOParams(const FrmSettings& settings, const ParamTreeCallbacks& callbacks, QWidget* parent = nullptr);

    // Graded codes only: the ISO entries, the modules list for the marks, and the provisional note.
    void ShowParams(const app::THBXParamArray& params, double passGrade, double markSize);
    void Clear();

    QLabel* LblUntrustworthy = nullptr;
};

class FrameDetailedParams : public ParamFrame {
public:
    FrameDetailedParams(const FrmSettings& settings, const ParamTreeCallbacks& callbacks, QWidget* parent = nullptr);

    // True when at least one row was added.
    bool ShowParams(const app::THBXParamArray& params, double passGrade, double markSize);
    void Clear();
};

class FrameScanInfo : public QFrame {
public:
    explicit FrameScanInfo(QWidget* parent = nullptr);

    // Replaces the labels by six name and value pairs.
    void ShowInfo(const app::TDecodeInfo& code);
    // Removes every label.
    void Clear();
};

} // namespace hbx::ui

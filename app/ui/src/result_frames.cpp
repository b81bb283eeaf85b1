/*
 * Fills the result pages from one decoded code, splitting its single parameter list by category so
 * that each page's tree gets its own share. The three parameter pages share a base that owns the
 * view and the tree bound to it, and each show call clears its page before adding rows, so nothing
 * of the previous code remains. The general page also keeps the message text and the first address
 * found in it, which its context menu uses later. The scan page has no tree and rebuilds its
 * labels each time.
 */
#include "result_frames.h"

#include "message_panel.h"

#include "hbx/app/display_message.h"
#include "hbx/app/document_opener.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/param_model.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace hbx::ui {

namespace {

// The page classes declare no Q_OBJECT, so an inherited tr() would look texts up under the context
// of QFrame. The context is therefore passed by hand.
QString translated(const char* context, const char* s)
{
    return QCoreApplication::translate(context, s);
}

// A parameter the general page adds itself: a double value with its decimals, no location.
hbx_param ownValueParam(int32_t id, double value, int32_t decimals, bool dim)
{
    hbx_param p;
    hbx_param_value v;
    hbx_value_double(&v, value, decimals);
    // With dim the value carries the unit hbx_unit_um, as for the aperture; the pass grade goes
    // without one. The record is returned by value, so the local p need not outlive the call.
    if (dim)
        return *hbx_param_init_dim_unit(&p, id, 1, hbx_unit_um, &v);
    return *hbx_param_init_base(&p, id, 1, &v);
}

} // namespace

ParamFrame::ParamFrame(const FrmSettings& settings, const ParamTreeCallbacks& callbacks, QWidget* parent)
    : QFrame(parent)
{
    // The view is a child widget, deleted by the base class destructor after the members are gone.
    // That gives the order the tree needs without any code in the destructor.
    VstParams = new QTreeView(this);
    VstParams->setObjectName(QStringLiteral("VstParams"));
    tree_ = std::make_unique<ParamTree>(*VstParams, settings, callbacks);
}

// The tree goes before the view it is bound to.
ParamFrame::~ParamFrame() = default;

// Rows are appended to those already in the tree, so callers clear it first. The result is the
// growth in top-level rows: 2 before and 7 after gives 5.
int ParamFrame::AddCategory(const app::THBXParamArray& params, int category, double passGrade, double markSize)
{
    ParamTree& tree = *tree_;
    tree.PassGrade = passGrade;
    tree.MarkSize = markSize;
    const int before = tree.Model().rowCount({});
    tree.BeginUpdate();
    for (const THBXTopLevelParam& entry : params)
        if (entry.category == category)
            tree.AddParams(entry.param);
    tree.EndUpdate();
    return tree.Model().rowCount({}) - before;
}

// ---- General page ----

FrameGeneralInfo::FrameGeneralInfo(const FrmSettings& settings, const ParamTreeCallbacks& callbacks, QWidget* parent)
    : ParamFrame(settings, callbacks, parent)
{
    setObjectName(QStringLiteral("FrameGeneralInfo"));
    LblSubSymb = new QLabel(QStringLiteral("(?\?\?)"), this);
    LblSubSymb->setObjectName(QStringLiteral("LblSubSymb"));
    FplDecodeMsg = new MessagePanel(this);
    FplDecodeMsg->setObjectName(QStringLiteral("FplDecodeMsg"));
    FplDecodeMsg->setAccessibleName(translated("FrameGeneralInfo", "Decoded message panel"));

    PMMessagePanel = new QMenu(this);
    MICopyToClipboard = PMMessagePanel->addAction(translated("FrameGeneralInfo", "Copy to clipboard"));
    MIOpenURL = PMMessagePanel->addAction(translated("FrameGeneralInfo", "Open URL"));
    connect(MICopyToClipboard, &QAction::triggered, this, [this] { MICopyToClipboardClick(); });
    connect(MIOpenURL, &QAction::triggered, this, [this] { MIOpenURLClick(); });
    // Qt emits this signal only under the CustomContextMenu policy, which ShowMessage sets when
    // there is text to copy. The position arrives in panel coordinates, while popup() needs global
    // ones.
    connect(FplDecodeMsg, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PMMessagePanel->popup(FplDecodeMsg->mapToGlobal(at)); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FplDecodeMsg);
    layout->addWidget(LblSubSymb);
    layout->addWidget(VstParams, 1);
    Clear();
}

// Text, address and menu state are reset together, so the menu cannot act on an earlier message.
void FrameGeneralInfo::ClearMessage()
{
    FplDecodeMsg->Clear();
    FplDecodeMsg->setContextMenuPolicy(Qt::NoContextMenu);
    messageText_.clear();
    url_.clear();
    MIOpenURL->setVisible(false);
}

void FrameGeneralInfo::Clear()
{
    ClearMessage();
    LblSubSymb->clear();
    Tree().Clear();
}

void FrameGeneralInfo::ShowCode(const app::TDecodeInfo& code, double markSize)
{
    Clear();
    // EAN/UPC variants show the blank before an add-on as a blank; elsewhere a blank is data.
    const bool plainSpaces = code.Family == hbx_family_linear && code.SubType >= 1 && code.SubType <= 13;
    ShowMessage(code.Message, plainSpaces);
    // The two-argument arg() replaces both markers in one pass, so a "%2" inside a family name
    // would stay as it is.
    LblSubSymb->setText(code.SubTypeName.isEmpty() ? code.FamilyName
                                                   : QStringLiteral("%1 - %2").arg(code.FamilyName, code.SubTypeName));

    ParamTree& tree = Tree();
    tree.PassGrade = code.PassGrade;
    tree.MarkSize = markSize;
    tree.BeginUpdate();
    // The page's own rows frame the code's general parameters: pass grade first, aperture last. A
    // negative pass grade gets no row, though the aperture is still shown for a graded code.
    if (code.Graded && code.PassGrade >= 0)
        tree.AddParams(ownValueParam(hbx_param_pass_grade, code.PassGrade, 1, false));
    for (const THBXTopLevelParam& entry : code.Params)
        if (entry.category == hbx_category_general)
            tree.AddParams(entry.param);
    if (code.Graded)
        tree.AddParams(ownValueParam(hbx_param_aperture, code.Aperture, 0, true));
    tree.EndUpdate();
}

void FrameGeneralInfo::ShowMessage(const QByteArray& msg, bool plainSpaces)
{
    ClearMessage();
    FplDecodeMsg->ShowMessage(msg, plainSpaces);

    // The clipboard gets this display form of the message, not its raw bytes. When it is empty the
    // panel keeps its NoContextMenu policy and the menu stays unreachable.
    messageText_ = app::DisplayMsg::DisplayText(msg, true);
    if (!messageText_.isEmpty())
        FplDecodeMsg->setContextMenuPolicy(Qt::CustomContextMenu);
    // The scheme must be lower case, and the match runs to the next white space, so punctuation
    // directly after an address becomes part of it. Latin-1 maps each byte to one character, so
    // the conversion cannot fail on binary data.
    static const QRegularExpression address(QStringLiteral("(https?|ftp)://[^\\s/$.?#].[^\\s]*"));
    const QRegularExpressionMatch m = address.match(QString::fromLatin1(msg));
    if (m.hasMatch()) {
        url_ = m.captured(0);
        MIOpenURL->setText(translated("GeneralInfoFrame", "Open URL: %1").arg(url_));
    }
    MIOpenURL->setVisible(!url_.isEmpty());
}

void FrameGeneralInfo::MICopyToClipboardClick() const
{
    QGuiApplication::clipboard()->setText(messageText_);
}

// StrictMode leaves a malformed address as an invalid QUrl, where the default mode would try to
// correct it.
void FrameGeneralInfo::MIOpenURLClick() const
{
    // Only on the operator's click; the opener refuses anything but a web address or a local file.
    if (!url_.isEmpty())
        app::OpenDocument(QUrl(url_, QUrl::StrictMode));
}

// ---- ISO page ----

FrameISOParams::FrameISOParams(const FrmSettings& settings, const ParamTreeCallbacks& callbacks, QWidget* parent)
    : ParamFrame(settings, callbacks, parent)
{
    setObjectName(QStringLiteral("FrameISOParams"));
    LblUntrustworthy = new QLabel(translated("ISOParamsFrame", "* Provisional values (reference decode algorithm failed)"), this);
    LblUntrustworthy->setObjectName(QStringLiteral("LblUntrustworthy"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(VstParams, 1);
    layout->addWidget(LblUntrustworthy);
    // Hides the provisional note, which would otherwise appear with the page before any code is
    // shown.
    Clear();
}

void FrameISOParams::Clear()
{
    LblUntrustworthy->setVisible(false);
    Tree().Clear();
}

void FrameISOParams::ShowParams(const app::THBXParamArray& params, double passGrade, double markSize)
{
    Clear();
    AddCategory(params, hbx_category_iso, passGrade, markSize);
    // One untrustworthy ISO entry is enough to show the note. The modules entry gets no row here;
    // it is handed to the tree separately and does not affect the note.
    bool trustworthy = true;
    for (const THBXTopLevelParam& entry : params) {
        if (entry.category == hbx_category_modules)
            Tree().ModulesParam = entry.param; // the last one when there are several
        else if (entry.category == hbx_category_iso && !app::ParamIsTrustworthy(entry.param, true))
            trustworthy = false;
    }
    LblUntrustworthy->setVisible(!trustworthy);
}

// ---- Details page ----

FrameDetailedParams::FrameDetailedParams(const FrmSettings& settings, const ParamTreeCallbacks& callbacks, QWidget* parent)
    : ParamFrame(settings, callbacks, parent)
{
    setObjectName(QStringLiteral("FrameDetailedParams"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(VstParams, 1);
    Clear();
}

void FrameDetailedParams::Clear()
{
    Tree().Clear();
}

bool FrameDetailedParams::ShowParams(const app::THBXParamArray& params, double passGrade, double markSize)
{
    Clear();
    AddCategory(params, hbx_category_details, passGrade, markSize);
    // The tree was cleared above, so its row count is exactly what this call added.
    return Tree().Model().rowCount({}) > 0;
}

// ---- Scan page ----

FrameScanInfo::FrameScanInfo(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameScanInfo"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(5);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

void FrameScanInfo::Clear()
{
    // takeAt() hands the layout item to the caller but leaves its widget a child of the page, so
    // both are deleted, the widget first because it is reached through the item. A null item from
    // the empty layout ends the loop.
    while (QLayoutItem* item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void FrameScanInfo::ShowInfo(const app::TDecodeInfo& code)
{
    Clear();
    // The cast relies on the constructor having installed a QGridLayout; replacing the page's
    // layout with another kind would break it.
    auto* grid = static_cast<QGridLayout*>(layout());
    const QString unknown = translated("ScanInfoFrame", "Unknown");
    // Zero and negative times count as not recorded and read "Unknown", also inside the version
    // text.
    const auto time = [&](int64_t t) { return t > 0 ? app::HbxVerifier::UnixTimeToText(t, false) : unknown; };
    struct Pair {
        const char* name;
        const char* caption;
        QString value;
    };
    // QT_TRANSLATE_NOOP only marks the captions for the translation tools; the lookup happens in
    // the loop below, in the same context.
    const Pair pairs[] = {
        {"LScanTime", QT_TRANSLATE_NOOP("ScanInfoFrame", "Scan Time"), time(code.ScanTime)},
        {"LDecodeTime", QT_TRANSLATE_NOOP("ScanInfoFrame", "Decode Time"), time(code.DecodeTime)},
        {"LVersion", QT_TRANSLATE_NOOP("ScanInfoFrame", "Software Version"),
         translated("ScanInfoFrame", "%1, built %2").arg(code.SoftwareVersion, time(code.SoftwareBuildTime))},
        {"LUserName", QT_TRANSLATE_NOOP("ScanInfoFrame", "User Name"), code.UserName},
        {"LCompName", QT_TRANSLATE_NOOP("ScanInfoFrame", "Computer Name"), code.ComputerName},
        {"LOSVersion", QT_TRANSLATE_NOOP("ScanInfoFrame", "OS Version"), code.OSVersion},
    };
    int row = 0;
    for (const Pair& p : pairs) {
        auto* name = new QLabel(translated("ScanInfoFrame", p.caption), this);
        name->setObjectName(QString::fromLatin1(p.name));
        auto* value = new QLabel(p.value.isEmpty() ? unknown : p.value, this);
        // The value label takes the caption label's object name plus "Val", for example
        // "LScanTime" and "LScanTimeVal", so each can be found by name.
        value->setObjectName(QString::fromLatin1(p.name) + QStringLiteral("Val"));
        // User, computer and system names come from the code's record. Without this, QLabel would
        // guess the format and could render a value that looks like HTML as rich text.
        value->setTextFormat(Qt::PlainText);
        grid->addWidget(name, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
}

} // namespace hbx::ui

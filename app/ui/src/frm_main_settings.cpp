// The main window's side of the settings (engine options, tool bar, icons, DPM button) and its
// help, web-site and reader-information commands.
#include "hbx/ui/frm_main.h"

#include "frm_main_text.h"
#include "frm_user_data.h"
#include "icons.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/document_opener.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/ui/dialogs.h"
#include "hbx/ui/frm_reader_info.h"
#include "hbx/ui/frm_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cmath>
#include <stdexcept>

namespace hbx::ui {

namespace {

// Given in design pixels and scaled by LoadIcons like the tool bar's size: at 144 dpi it becomes
// 20 * 144 / 96 = 30 screen pixels.
constexpr int kMenuIconSize = 20;
// The maker's site, opened by the Help menu's web-site command.
constexpr const char* kWebSite = "https://www.brelix.com/";
// The manual beside the program.
constexpr const char* kManual = "help/index.html";

// One icon: its name, the action that shows it (none: only the index is kept), the design-time
// image used when it has no SVG (-1 none) and the window's index field that keeps it.
struct IconSpec {
    const char* name;
    QAction* FrmMain::*action;
    int fallback;
    int FrmMain::*keep;
};

// Loaded in this order into both lists, so that an action's index is the same in each.
constexpr IconSpec kIcons[] = {
    {"LoadScan", &FrmMain::ActLoadScan, 0, nullptr},
    {"SaveScan", &FrmMain::ActSaveScan, 1, nullptr},
    {"Decode", &FrmMain::ActDecode, 3, nullptr},
    {"Quit", &FrmMain::ActQuit, 4, nullptr},
    {"EditCopy", &FrmMain::ActEditCopy, 5, nullptr},
    {"EditCut", &FrmMain::ActEditCut, 6, nullptr},
    {"EditPaste", &FrmMain::ActEditPaste, 7, nullptr},
    {"CancelDecode", &FrmMain::ActCancelDecode, 8, nullptr},
    {"StartScanning", &FrmMain::ActStartScanning, 9, nullptr},
    {"Settings", &FrmMain::ActSettings, 10, nullptr},
    {"HelpContents", &FrmMain::ActHelpContents, 11, nullptr},
    {"HelpAbout", &FrmMain::ActHelpAbout, 12, nullptr},
    {"StopScanning", &FrmMain::ActStopScanning, 13, nullptr},
    {"ShowUserData", &FrmMain::ActShowUserData, 14, &FrmMain::IconShowUserData},
    {"HighlightUserData", nullptr, 15, &FrmMain::IconHighlightUserData},
    {"BrelixWebSite", &FrmMain::ActBrelixWebSite, 16, nullptr},
    {"CheckForUpdates", &FrmMain::ActCheckforUpdates, 17, &FrmMain::IconCheckForUpdates},
    {"UpdateAvailable", nullptr, -1, &FrmMain::IconUpdateAvailable},
    {"PrintLastReport", &FrmMain::ActPrintLastReport, 18, nullptr},
    {"Calibrate", &FrmMain::ActCalibrate, 19, nullptr},
    {"ReaderInfo", &FrmMain::ActReaderInfo, -1, nullptr},
    {"ShowDPMImage", &FrmMain::ActShowDPMImage, -1, nullptr},
    {"EnableDPM", &FrmMain::ActEnableDPM, -1, nullptr},
    {"DisableDPM", &FrmMain::ActDisableDPM, -1, nullptr},
};

// Menus draw their icons at the menu list's size rather than the style's small-icon size.
class MenuIconStyle : public QProxyStyle {
public:
    // The owner as parent deletes the style with the menu bar and lets ApplySettings find it again
    // among the menu bar's children.
    explicit MenuIconStyle(QObject* owner) : QProxyStyle() { setParent(owner); }
    int size = kMenuIconSize;

    // size is read at every call, so ApplySettings can change it on the style already in use. All
    // other metrics stay those of the base style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return metric == PM_SmallIconSize ? size : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The action shows image index of both lists: the tool bar's size and the menu's.
void setActionImage(QAction* action, const IconLists& lists, int index)
{
    action->setProperty("ImageIndex", index);
    QIcon icon;
    // Both sizes go into one QIcon, which hands out the pixmap that suits the size asked for. An
    // index of -1, one past the end or a null image adds nothing, so the action may end up with an
    // empty icon.
    for (const ImageList* list : {&lists.ToolBar, &lists.Menu})
        if (index >= 0 && size_t(index) < list->Images.size() && !list->Images[size_t(index)].isNull())
            icon.addPixmap(list->Images[size_t(index)]);
    action->setIcon(icon);
}

} // namespace

// A callback set in OpenDocument takes the place of the application's own opener. The commands
// below treat false as a failure and report it.
bool FrmMain::openDocument(const QUrl& url)
{
    return OpenDocument ? OpenDocument(url) : app::OpenDocument(url);
}

const ImageList& FrmMain::ImageListToolBar() const
{
    return icons_->ToolBar;
}

const ImageList& FrmMain::ImageListMenu() const
{
    return icons_->Menu;
}

// The icons come first because the tool bar, the menus and the actions updated further down take
// their sizes and image indices from the loaded lists. With startup set, the icons are loaded even
// at an unchanged size and the DPM button gets its default action; otherwise that button keeps the
// action it has.
void FrmMain::ApplySettings(const FrmSettings& settings, bool startup)
{
    Verifier->SetMetric(settings.IsMetric());
    Verifier->SetReducedQuietZone(settings.CBQR1ModQZ->isChecked());

    const bool showIcons = settings.CBToolBarShowIcons->isChecked();
    const bool showText = settings.CBToolBarShowText->isChecked();
    // Hidden icons count as size 0, which empties only the tool bar's width; the menu icons are
    // still loaded at their own size.
    const int size = showIcons ? settings.TBToolBarIconSize->value() : 0;
    LoadIcons(size, startup);

    ToolBarMain->setVisible(showIcons || showText);
    if (showIcons || showText) {
        // With both boxes ticked the text goes under the icon, except at size 0, where there is no
        // icon to put it under and the text stands alone.
        const Qt::ToolButtonStyle style = !showText ? Qt::ToolButtonIconOnly
                                          : size >= 1 ? Qt::ToolButtonTextUnderIcon
                                                      : Qt::ToolButtonTextOnly;
        const QSize iconSize(icons_->ToolBar.Width, icons_->ToolBar.Width);
        ToolBarMain->setToolButtonStyle(style);
        ToolBarMain->setIconSize(iconSize);
        // A button put on the bar as a widget does not follow the bar's style and icon size by
        // itself, so the buttons are set one by one as well.
        for (QToolButton* b : ToolBarMain->findChildren<QToolButton*>()) {
            b->setToolButtonStyle(style);
            b->setIconSize(iconSize);
        }
    }

    // The menus take the menu list's images at their size.
    auto* menuStyle = menuBar()->findChild<MenuIconStyle*>();
    if (menuStyle == nullptr)
        menuStyle = new MenuIconStyle(menuBar());
    menuStyle->size = icons_->Menu.Width;
    // Menus added since the last call get the style here. QWidget::setStyle takes no ownership, so
    // this one object can serve them all.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        if (menu->style() != menuStyle)
            menu->setStyle(menuStyle);

    // haveUserData means here that the settings define at least one user datum, not that the scan
    // holds any.
    EnablingFacts facts;
    facts.dpmButtonsEnabled = settings.CBDPMEnableTB->isChecked();
    facts.haveUserData = settings.UserDataDefinitionCount > 0;
    Enter(MainEvent::SettingsApplied, facts);
    // These updates run after Enter, so that their enabling of the user-data and DPM actions has
    // the last word over anything the event did to the same actions.
    UpdateUserDataAction();
    UpdateCheckForUpdatesIcon();
    UpdateDPMActions(settings, startup);
    if (ArmSessionLock)
        ArmSessionLock();
}

// Takes size in design pixels and rebuilds both lists for the screen's resolution: 24 at 120 dpi
// gives 24 * 120 / 96 = 30. Unless forced, it does nothing when the scaled size is the one already
// loaded.
void FrmMain::LoadIcons(int size, bool force)
{
    const auto scaled = [this](int pixels) { return int(std::lround(double(pixels) * logicalDpiX() / kDesignPixelsPerInch)); };
    const int s = scaled(size);
    // The width alone is not enough: it could match before anything was loaded, and the menus need
    // their icons even when the tool bar shows none.
    if (!force && s == icons_->ToolBar.Width && !icons_->Menu.Images.empty())
        return;
    // The design-time images are made once and kept, since every reload may fall back on them.
    if (icons_->Original.Images.empty())
        icons_->Original = MakeOriginalImageList(32);
    // Both lists are emptied together, so that loading in the same order gives an icon the same
    // index in each.
    icons_->ToolBar = ImageList{s, {}};
    icons_->Menu = ImageList{scaled(kMenuIconSize), {}};
    for (const IconSpec& icon : kIcons) {
        const QString name = QString::fromLatin1(icon.name);
        const int toolBar = LoadIconImage(icons_->ToolBar, programFolder_, name, icon.fallback, icons_->Original, dialogs_, this, true);
        const int menu = LoadIconImage(icons_->Menu, programFolder_, name, icon.fallback, icons_->Original, dialogs_, this, false);
        // Both lists take the icons in the same order, so this cannot happen.
        if (toolBar != menu)
            throw std::logic_error(QStringLiteral("ImageIndex mismatch: Toolbar=%1, Menu=%2").arg(toolBar).arg(menu).toStdString());
        if (icon.action != nullptr)
            setActionImage(this->*icon.action, *icons_, toolBar);
        // The kept indices let the Update methods change an action's image later. A reload puts
        // the plain image back on ActShowUserData, so UpdateUserDataAction has to follow to
        // restore the highlighted one.
        if (icon.keep != nullptr)
            this->*icon.keep = toolBar;
    }
}

void FrmMain::UpdateDPMActions(const FrmSettings& settings, bool setDefault)
{
    const bool allowed = settings.CBDPMEnableTB->isChecked();
    ActEnableDPM->setEnabled(allowed);
    ActDisableDPM->setEnabled(allowed);
    // The default action is the one a click should carry out next, hence the opposite of the
    // setting: with DPM on, the button offers to disable it.
    if (setDefault)
        TBToggleDPM->setDefaultAction(settings.CBDPMEnable->isChecked() ? ActDisableDPM : ActEnableDPM);
}

void FrmMain::UpdateUserDataAction()
{
    // Two separate counts are at work: the entries in the user-data window decide whether the
    // command is enabled, the user data the verifier holds decides which image it shows. Before
    // the window is joined, the enabled state is left alone.
    if (UserDataForm != nullptr)
        ActShowUserData->setEnabled(UserDataForm->Count() >= 1);
    setActionImage(ActShowUserData, *icons_, Verifier->UserDataCount() >= 1 ? IconHighlightUserData : IconShowUserData);
}

void FrmMain::UpdateCheckForUpdatesIcon()
{
    // No newer version is known until the update check runs.
    setActionImage(ActCheckforUpdates, *icons_, IconCheckForUpdates);
}

void FrmMain::ActHelpContentsExecute()
{
    const QString folder = app::ProgramFolderOrOwn(programFolder_);
    const QString manual = QDir(folder).filePath(QString::fromLatin1(kManual));
    // fromLocalFile is needed for a plain path: QUrl's own constructor would read a drive letter
    // such as "C:" as the URL's scheme.
    if (!openDocument(QUrl::fromLocalFile(manual)))
        dialogs_.showError(this, trMain("Cannot open the manual “%1”").arg(manual));
}

void FrmMain::ActBrelixWebSiteExecute()
{
    const QUrl site(QString::fromLatin1(kWebSite));
    if (!openDocument(site))
        dialogs_.showError(this, trMain("Cannot open the web site “%1”").arg(site.toString()));
}

void FrmMain::ActReaderInfoExecute()
{
    if (ReaderInfoWindow == nullptr)
        return;
    // Without a reader the window is emptied, so that it does not go on showing the data of an
    // earlier one.
    if (CurrentReader.isEmpty())
        ReaderInfoWindow->ClearReaderInfo();
    else
        ReaderInfoWindow->ShowReaderInfo(Verifier->ReaderInfo());
    ReaderInfoWindow->show();
    // show does nothing for a window already open, so raise brings it out from behind others.
    ReaderInfoWindow->raise();
}

} // namespace hbx::ui

/*
 * Builds the main window around the verifier engine and then keeps its actions, panel layout and
 * stored geometry in step with what happens. The constructor makes the engine first, then the
 * actions and panels, and after them the tool bar and menus that use both. Enter() takes events
 * and switches actions, shared buttons and image handlers; while a code is graded it queues the
 * events and replays them afterwards. Splitter positions are restored twice, on the hidden window
 * and at its first show, where unusable ones are replaced. Closing releases waiting threads before
 * it saves, and the destructor shuts the engine down.
 */
#include "hbx/ui/frm_main.h"

#include "frm_main_text.h"
#include "icons.h"
#include "main_layout.h"
#include "splitter_bar.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/version_text.h"
#include "hbx/ui/camera_view.h"
#include "hbx/ui/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <initializer_list>

namespace hbx::ui {

namespace {

// Height and font are both given in pixels, so the grade text keeps its proportion to the fixed
// panel whatever the screen's point scaling.
constexpr int kGradePanelHeight = 40;
constexpr int kGradeFontPixels = 19;

// The pointers are used unchecked, so createActions() must have run before.
void enable(std::initializer_list<QAction*> actions, bool enabled)
{
    for (QAction* a : actions)
        a->setEnabled(enabled);
}

QLabel* gradePanel(const char* name, QWidget* parent)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::StyledPanel);
    QFont font = panel->font();
    font.setBold(true);
    font.setPixelSize(kGradeFontPixels);
    panel->setFont(font);
    panel->resize(panel->width(), kGradePanelHeight);
    panel->setFixedHeight(kGradePanelHeight);
    return panel;
}

QScrollArea* scrollBox(const char* name, QWidget* page)
{
    // The layout makes the scroll box fill its tab page. A widget can have only one layout, so the
    // page must come in without one.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QScrollArea(page);
    box->setObjectName(QString::fromLatin1(name));
    box->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the box's width and height instead of keeping its own size.
    box->setWidgetResizable(true);
    // Smooth scrolling, one pixel a step.
    box->verticalScrollBar()->setSingleStep(1);
    box->horizontalScrollBar()->setSingleStep(1);
    layout->addWidget(box);
    return box;
}

// Tabs are appended, so the order of the calls in createPanels() is the order on screen and
// decides which page has index 0, the one the constructor selects.
QWidget* page(QTabWidget* pages, const char* name, const QString& caption)
{
    auto* w = new QWidget(pages);
    w->setObjectName(QString::fromLatin1(name));
    pages->addTab(w, caption);
    return w;
}

} // namespace

bool SimulatedReaderBackend()
{
    // Matches exactly and by case: "sim" and "sim:x" count, "simple" and "SIM" do not. An unset
    // variable gives an empty array and so false.
    const QByteArray backend = qgetenv("HBX_READER");
    return backend == "sim" || backend.startsWith("sim:");
}

FrmMain::FrmMain(app::ConfFiles& conf, Dialogs& dialogs, Options options)
    : conf_(conf), dialogs_(dialogs), GeometryStorage(QStringLiteral("FrmMain")),
      programFolder_(options.programFolder), icons_(std::make_unique<IconLists>())
{
    setObjectName(QStringLiteral("FrmMain"));
    setGeometry(50, 50, 1280, 720);
    setMinimumSize(ClientArea::kMinCameraWidth, ClientArea::kMinCameraHeight);
    setAcceptDrops(true);
    // Grades of the simulated reader must never pass for a real reader's: the caption says so.
    setWindowTitle(SimulatedReaderBackend() ? QGuiApplication::applicationDisplayName() + trMain(" (simulated reader)")
                                            : QGuiApplication::applicationDisplayName());

    // The engine first: without it the window has nothing to show.
    app::HbxVerifier::Options engineOptions;
    engineOptions.programFolder = options.programFolder;
    engineOptions.decMgr = options.decMgr;
    engineOptions.audit = &conf_;
    // An empty name stands for the reader log when its file cannot be written.
    Verifier = std::make_unique<app::HbxVerifier>(conf.Reader.FileName,
                                                  conf.ReaderLog.Writable ? conf.ReaderLog.FileName : QString(),
                                                  conf.Decode.FileName, engineOptions);

    // The order matters: the tool bar and menus take the action pointers made here, and
    // createToolBar() fills the tool bar that createPanels() creates.
    createActions();
    createPanels();
    createToolBar();
    createMenus();
    connectReadersAndScanning();
    CreateResultDisplay();
    connectScanFiles(); // ---- Scan files, command line and dropped files (frm_main_files.cpp) ----

    // Sets the starting state of actions, report menus and image handlers, so it has to wait until
    // all of them exist.
    Enter(MainEvent::WindowCreated);
    PCRightTop->setCurrentIndex(0);
    PCRightBottom->setCurrentIndex(0);

    conf_.Audit(app::asGeneral, trMain("Version: %1")
                                    .arg(app::SoftwareVersionText(Verifier->DecMgrMajor(), Verifier->DecMgrMinor(),
                                                                  Verifier->DecMgrBuild(), Verifier->DecMgrBuildTime())));

    // The window's place comes back as soon as it is made, before its properties.
    if (conf_.Settings.Readable) {
        GeometryStorage.IniFileName = conf_.Settings.FileName;
        const app::WindowPlacement p = GeometryStorage.Restore(placement(), screenMetrics());
        // The normal rectangle is set before the state, so that a maximised or full-screen window
        // has a place to return to. A stored minimised state matches neither branch, and the
        // window opens normally.
        move(p.rect.topLeft());
        resize(p.rect.size());
        if (p.state == app::WindowState::wsMaximized)
            setWindowState(Qt::WindowMaximized);
        else if (p.state == app::WindowState::wsFullScreen)
            setWindowState(Qt::WindowFullScreen);
    }
}

FrmMain::~FrmMain()
{
    // Done while the window's members still exist, since the engine's threads may be using them.
    // It also covers a window that is destroyed without ever having been closed.
    ShutdownEngine();
    EndHandCursor();
}

void FrmMain::ShutdownEngine()
{
    // No worker thread may wait on, or hand anything to, a window that is going.
    closing_ = true;
    // Comes before Shutdown(): a worker still waiting here could not finish, and the engine would
    // be stopped with that thread stuck.
    FrameShown.OpenForGood();
    if (Verifier)
        Verifier->Shutdown();
}

void FrmMain::createActions()
{
    struct Spec {
        // Address of the window's member, through which the loop stores the new action.
        QAction** field;
        const char* name;
        const char* category;
        const char* caption;
        const char* hint;
        // Empty braces mean no shortcut.
        QKeySequence shortcut;
    };
    // Captions and hints are plain literals here and are translated in the loop. The tool bar and
    // menus can use an action only if it has a row in this table, since the row is what fills the
    // member.
    const Spec specs[] = {
        {&ActQuit, "ActQuit", "File", "&Quit", "Quit the application", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {&ActLoadScan, "ActLoadScan", "File", "L&oad scan...", "Load a saved bar code image", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {&ActSaveScan, "ActSaveScan", "File", "&Save scan...",
         "Save the current image, along with information about the bar codes found", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {&ActSaveLastReport, "ActSaveLastReport", "File", "Save &Report", "", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {&ActPrintLastReport, "ActPrintLastReport", "File", "&Print Report", "", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {&ActSaveLinearScanFile, "ActSaveLinearScanFile", "File", "ActSaveLinearScanFile", "", {}},
        {&ActOpenInScanlab, "ActOpenInScanlab", "File", "Open in Scanlab", "", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L)},
        {&ActReaderInfo, "ActReaderInfo", "Reader", "Reader Info...", "Display information about connected readers",
         QKeySequence(Qt::Key_F3)},
        {&ActStartScanning, "ActStartScanning", "Reader", "Start Scanning", "Start collecting images from the current reader", {}},
        {&ActStopScanning, "ActStopScanning", "Reader", "Stop scanning", "Stop collecting images from the current reader", {}},
        {&ActDecode, "ActDecode", "Reader", "Decode", "Search for bar codes in the current image and decode them",
         QKeySequence(Qt::CTRL | Qt::Key_D)},
        {&ActCancelDecode, "ActCancelDecode", "Reader", "Cancel Decode", "Stop searching for bar codes", QKeySequence(Qt::Key_Escape)},
        {&ActCalibrate, "ActCalibrate", "Reader", "Calibrate...", "Calibrate the current reader", QKeySequence(Qt::Key_F2)},
        {&ActTriggerPress, "ActTriggerPress", "Reader", "ActTriggerPress", "", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {&ActEditCut, "ActEditCut", "Edit", "Cu&t", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {&ActEditCopy, "ActEditCopy", "Edit", "&Copy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {&ActEditPaste, "ActEditPaste", "Edit", "&Paste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {&ActHelpAbout, "ActHelpAbout", "Help", "About...", "", {}},
        {&ActHelpContents, "ActHelpContents", "Help", "&Contents", "Help Contents", QKeySequence(Qt::Key_F1)},
        {&ActBrelixWebSite, "ActBrelixWebSite", "Help", "Go to Brelix web site", "", {}},
        {&ActCheckforUpdates, "ActCheckforUpdates", "Help", "Check for updates...",
         "Compare the current version to the latest available", {}},
        {&ActSettings, "ActSettings", "", "Settings...", "Edit settings for the application", QKeySequence(Qt::Key_F5)},
        {&ActShowUserData, "ActShowUserData", "", "User Data...", "Display and edit user-defined data for this scan", {}},
        {&ActShowProfile, "ActShowProfile", "", "Scan Reflectance Profile", "", QKeySequence(Qt::Key_F9)},
        {&ActShowDPMImage, "ActShowDPMImage", "", "Show DPM Image", "", QKeySequence(Qt::Key_F4)},
        {&ActEnableDPM, "ActEnableDPM", "", "Enable DPM", "DPM is disabled", {}},
        {&ActDisableDPM, "ActDisableDPM", "", "Disable DPM", "DPM is enabled", {}},
    };
    for (const Spec& s : specs) {
        auto* a = new QAction(trMain(s.caption), this);
        a->setObjectName(QString::fromLatin1(s.name));
        a->setProperty("category", QString::fromLatin1(s.category));
        // Tests for an empty string. Without a hint QAction makes the tool tip from the caption,
        // so "Save &Report" shows as "Save Report".
        if (*s.hint != 0)
            a->setToolTip(trMain(s.hint));
        a->setShortcut(s.shortcut);
        // Shortcuts work without a control (ActTriggerPress, ActOpenInScanlab).
        addAction(a);
        *s.field = a;
    }
    ActShowDPMImage->setCheckable(true);
    ActShowDPMImage->setChecked(true);
    // No help file is part of the program.
    ActHelpContents->setVisible(false);

    // Quitting goes through close() and thus closeEvent(), which saves the geometry and the stored
    // properties.
    connect(ActQuit, &QAction::triggered, this, &QWidget::close);
    connect(ActHelpContents, &QAction::triggered, this, [this] { ActHelpContentsExecute(); });
    connect(ActBrelixWebSite, &QAction::triggered, this, [this] { ActBrelixWebSiteExecute(); });
    connect(ActReaderInfo, &QAction::triggered, this, [this] { ActReaderInfoExecute(); });
    connect(ActEnableDPM, &QAction::triggered, this, [this] { ActEnableDPMExecute(); });
    connect(ActDisableDPM, &QAction::triggered, this, [this] { ActDisableDPMExecute(); });
    // The platform's clipboard commands on the control that has the focus.
    for (auto [action, method] : {std::pair{ActEditCut, "cut"}, std::pair{ActEditCopy, "copy"}, std::pair{ActEditPaste, "paste"}})
        connect(action, &QAction::triggered, this, [name = method] {
            // The slot is called by name, so any focused control that has a cut, copy or paste
            // slot responds. On another control the call fails without effect, and with no focus
            // nothing is called.
            if (QWidget* w = QApplication::focusWidget())
                QMetaObject::invokeMethod(w, name);
        });
    // ---- Update check and about box (frm_main_help.cpp) ----
    connect(ActCheckforUpdates, &QAction::triggered, this, [this] { ActCheckforUpdatesExecute(); });
    connect(ActHelpAbout, &QAction::triggered, this, [this] { ActHelpAboutExecute(); });
}

void FrmMain::createToolBar()
{
    ToolBarMain->setFloatable(false);
    ToolBarMain->setMovable(false);
    ToolBarMain->setIconSize(QSize(32, 32));
    auto button = [this](const char* name, QAction* action) {
        auto* b = new QToolButton(ToolBarMain);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(action);
        b->setAutoRaise(true);
        // The tool bar wraps the button in an action of its own, and that item's visibility
        // decides whether the button shows, so the item is hidden and not the button.
        QAction* item = ToolBarMain->addWidget(b);
        // Copied once, when the button is made: the help action is already hidden at this point,
        // so its button starts hidden too.
        item->setVisible(action->isVisible());
        return b;
    };
    button("TBQuit", ActQuit);
    ToolBarMain->addSeparator();
    button("TBLoad", ActLoadScan);
    button("TBSave", ActSaveScan);
    button("TBPrintLastReport", ActPrintLastReport);
    ToolBarMain->addSeparator();
    // This button and the decode button each serve two actions; Enter() swaps the default action
    // when scanning or decoding starts and ends.
    TBStartStopScan = button("TBStartStopScan", ActStartScanning);
    TBDecodeCancel = button("TBDecodeCancel", ActDecode);
    ToolBarMain->addSeparator();
    button("TBSettings", ActSettings);
    button("TBCalibrate", ActCalibrate);
    // The action on this button is the DPM state itself, read by DPMEnabled(). Starting with the
    // enabling action means that DPM starts off.
    TBToggleDPM = button("TBToggleDPM", ActEnableDPM);
    ToolBarMain->addSeparator();
    button("TBUserData", ActShowUserData);
    // Hidden together with the help button it would set apart.
    ToolBarMain->addSeparator()->setVisible(false);
    button("TBHelp", ActHelpContents);
    for (auto [name, action] : {std::pair{"TBStartScanning", ActStartScanning}, std::pair{"TBDecode", ActDecode},
                                std::pair{"TBCancelDecode", ActCancelDecode}, std::pair{"TBStopScanning", ActStopScanning}}) {
        button(name, action);
        // The item that button() has just added is the last one, because addWidget() appends.
        ToolBarMain->actions().constLast()->setVisible(false);
    }
    // Stretches so that the update button sits at the right end.
    auto* separator = new QWidget(ToolBarMain);
    separator->setObjectName(QStringLiteral("TBSeparator"));
    separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBarMain->addWidget(separator);
    TBCheckForUpdates = button("TBCheckForUpdates", ActCheckforUpdates);
}

void FrmMain::createMenus()
{
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu"));
    setMenuBar(bar);
    auto menu = [](QWidget* parent, const char* name, const QString& caption) {
        auto* m = new QMenu(caption, parent);
        m->setObjectName(QString::fromLatin1(name));
        // The menu's action gets the same name as the menu, since enabling and hiding are done on
        // the action.
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        // The parent is either the menu bar or another menu, which is what makes the plain cast in
        // the other branch valid. addMenu() takes no ownership; the parent given to the
        // constructor does.
        if (auto* b = qobject_cast<QMenuBar*>(parent))
            b->addMenu(m);
        else
            static_cast<QMenu*>(parent)->addMenu(m);
        return m;
    };

    QMenu* file = menu(bar, "FileMenuItem", trMain("&File"));
    file->addAction(ActSaveScan);
    file->addAction(ActLoadScan);
    file->addSeparator();
    file->addAction(ActSaveLastReport);
    MISaveReport = menu(file, "MISaveReport", trMain("Save Report"));
    MIAppendReport = menu(file, "MIAppendReport", trMain("Append Report"));
    MIOpenReport = file->addAction(trMain("Open Report"));
    // InitSettingsStorage() binds the stored check mark to this same name, so the two must change
    // together. The mark set below holds until a stored value is restored.
    MIOpenReport->setObjectName(QStringLiteral("MIOpenReport"));
    MIOpenReport->setCheckable(true);
    MIOpenReport->setChecked(true);
    file->addSeparator();
    file->addAction(ActPrintLastReport);
    MIPrintReport = menu(file, "MIPrintReport", trMain("Print Report"));
    file->addSeparator();
    file->addAction(ActQuit);

    QMenu* edit = menu(bar, "EditMenuItem", trMain("Edit"));
    edit->addActions({ActEditCut, ActEditCopy, ActEditPaste});
    // Only the menu is hidden. Its actions were also added to the window, so their shortcuts keep
    // working.
    edit->menuAction()->setVisible(false);

    QMenu* view = menu(bar, "ViewMenuItem", trMain("&View"));
    view->addAction(ActSettings);
    view->addAction(ActShowUserData);
    view->addSeparator();
    view->addAction(ActShowProfile);
    view->addAction(ActShowDPMImage);

    QMenu* reader = menu(bar, "ReaderMenuItem", trMain("&Reader"));
    MIReaderChoose = menu(reader, "MIReaderChoose", trMain("Choose"));
    reader->addAction(ActReaderInfo);
    QMenu* scanning = menu(reader, "MIScanning", trMain("Scanning"));
    scanning->addActions({ActStartScanning, ActStopScanning});
    QMenu* decoding = menu(reader, "MIDecoding", trMain("Decoding"));
    decoding->addActions({ActDecode, ActCancelDecode});
    reader->addAction(ActCalibrate);

    QMenu* help = menu(bar, "HelpMenuItem", trMain("&Help"));
    help->addAction(ActHelpContents);
    help->addAction(ActBrelixWebSite);
    help->addAction(ActCheckforUpdates);
    help->addSeparator();
    help->addAction(ActHelpAbout);
}

void FrmMain::createPanels()
{
    client_ = new ClientArea(this);
    setCentralWidget(client_);

    // The tool bar and the status bar are children of the client area and are placed by it, not by
    // the main window's own tool bar and status bar places.
    ToolBarMain = new QToolBar(client_);
    ToolBarMain->setObjectName(QStringLiteral("ToolBarMain"));

    PnlCamera = new QWidget(client_);
    PnlCamera->setObjectName(QStringLiteral("PnlCamera"));
    // The image area is dark until an image arrives, so that the image's own edges show.
    PnlCamera->setAutoFillBackground(true);
    QPalette dark = PnlCamera->palette();
    dark.setColor(QPalette::Window, QColor(64, 64, 64));
    PnlCamera->setPalette(dark);
    auto* cameraLayout = new QVBoxLayout(PnlCamera);
    cameraLayout->setContentsMargins(0, 0, 0, 0);
    PBImage = new CameraView(PnlCamera);
    PBImage->setObjectName(QStringLiteral("PBImage"));
    cameraLayout->addWidget(PBImage);

    SplitterMainHoriz = new SplitterBar(Qt::Horizontal, client_);
    SplitterMainHoriz->setObjectName(QStringLiteral("SplitterMainHoriz"));
    PnlPlugins = new QWidget(client_);
    PnlPlugins->setObjectName(QStringLiteral("PnlPlugins"));
    SplitterMainVert = new SplitterBar(Qt::Vertical, client_);
    SplitterMainVert->setObjectName(QStringLiteral("SplitterMainVert"));

    PnlRight = new RightPanel(client_);
    PnlRight->setObjectName(QStringLiteral("PnlRight"));
    PnlISOGrade = gradePanel("PnlISOGrade", PnlRight);
    PnlAppRequirements = gradePanel("PnlAppRequirements", PnlRight);
    PCRightTop = new QTabWidget(PnlRight);
    PCRightTop->setObjectName(QStringLiteral("PCRightTop"));
    SBGeneral = scrollBox("SBGeneral", page(PCRightTop, "TSGeneral", trMain("General")));
    SBReader = scrollBox("SBReader", page(PCRightTop, "TSReader", trMain("Reader")));
    SBScan = scrollBox("SBScan", page(PCRightTop, "TSScan", trMain("Scan")));
    SplitterRightHoriz = new SplitterBar(Qt::Horizontal, PnlRight);
    SplitterRightHoriz->setObjectName(QStringLiteral("SplitterRightHoriz"));
    PCRightBottom = new QTabWidget(PnlRight);
    PCRightBottom->setObjectName(QStringLiteral("PCRightBottom"));
    TSISOParams = page(PCRightBottom, "TSISOParams", trMain("ISO"));
    TSDetailedParams = page(PCRightBottom, "TSDetailedParams", trMain("Details"));
    // Handed over once all the parts exist; the same holds for the client area's parts at the end.
    PnlRight->setParts(PnlISOGrade, PnlAppRequirements, PCRightTop, SplitterRightHoriz, PCRightBottom);

    StatusBarMain = new QStatusBar(client_);
    StatusBarMain->setObjectName(QStringLiteral("StatusBarMain"));
    StatusBarMain->setSizeGripEnabled(false);
    // A label of its own holds the text, so it has no time limit and statusText() can read it
    // back. The stretch gives it the free width.
    statusText_ = new QLabel(StatusBarMain);
    StatusBarMain->addWidget(statusText_, 1);

    client_->setParts(ToolBarMain, PnlCamera, SplitterMainHoriz, PnlPlugins, SplitterMainVert, PnlRight, StatusBarMain);
}

// ---- Enabling ----

void FrmMain::Enter(MainEvent event, const EnablingFacts& facts)
{
    // Steps that come while a code is graded (a reader arriving or leaving) take effect once it has
    // finished, as they did while the grading held the main thread.
    if (verifyHold_ && event != MainEvent::VerifyingFinished) {
        // The event is queued with the facts it came with, in order of arrival. Even another
        // VerifyingStarted waits here.
        verifyHold_->held.emplace_back(event, facts);
        return;
    }
    switch (event) {
    case MainEvent::WindowCreated:
        enable({ActStartScanning, ActStopScanning, ActDecode, ActCancelDecode, ActShowDPMImage, ActSaveScan,
                    ActCalibrate},
                   false);
        // Uses the same step that later clears results, so the report actions and menus start out
        // as they are after clearing.
        Enter(MainEvent::ResultsCleared);
        imageHandlers_ = ImageHandlers::None;
        break;
    case MainEvent::ReaderSelected:
        enable({ActStartScanning, ActCalibrate}, true);
        ActStopScanning->setEnabled(false);
        break;
    case MainEvent::NoReaderLeft:
        enable({ActStartScanning, ActStopScanning, ActCalibrate}, false);
        MIReaderChoose->menuAction()->setEnabled(false);
        break;
    case MainEvent::ScanningStarted:
        ActStopScanning->setEnabled(true);
        enable({ActStartScanning, ActShowDPMImage, ActSaveScan, ActCalibrate}, false);
        // The button now stops what it started. Decode is left alone here and comes on with the
        // first frame shown.
        TBStartStopScan->setDefaultAction(ActStopScanning);
        break;
    case MainEvent::FrameShownWhileScanning:
        ActDecode->setEnabled(true);
        break;
    case MainEvent::ScanningEnded:
        // If the reader has gone meanwhile, starting and calibrating stay off, as ScanningStarted
        // left them. With an active reader but no full frame these two come on, while Decode and
        // Save end up off.
        if (facts.readerActive)
            enable({ActStartScanning, ActCalibrate}, true);
        // Decode was enabled by the live frames; only a full frame keeps it.
        ActDecode->setEnabled(facts.haveFullFrame);
        if (facts.haveFullFrame)
            ActSaveScan->setEnabled(true);
        ActStopScanning->setEnabled(false);
        TBStartStopScan->setDefaultAction(ActStartScanning);
        break;
    case MainEvent::DecodingStarted:
        ActCancelDecode->setEnabled(true);
        // Leaves cancelling as the way out, on the shared button as well as by its shortcut.
        enable({ActDecode, ActShowDPMImage, ActSaveScan, ActStartScanning, ActStopScanning, ActCalibrate}, false);
        TBDecodeCancel->setDefaultAction(ActCancelDecode);
        imageHandlers_ = ImageHandlers::Decoding;
        break;
    case MainEvent::DecodingFinished:
        enable({ActDecode, ActShowDPMImage, ActSaveScan}, true);
        // The reader may have left during decoding; the image can still be decoded again and
        // saved, but starting and calibrating need a reader.
        if (facts.readerActive)
            enable({ActStartScanning, ActCalibrate}, true);
        enable({ActCancelDecode, ActStopScanning}, false);
        TBDecodeCancel->setDefaultAction(ActDecode);
        imageHandlers_ = ImageHandlers::Results;
        break;
    case MainEvent::ScanFileLoaded:
        enable({ActDecode, ActShowDPMImage}, true);
        ActSaveScan->setEnabled(false);
        // The result handlers are used only when the file brought codes; otherwise the image gets
        // no handlers.
        imageHandlers_ = facts.fileHasCodes ? ImageHandlers::Results : ImageHandlers::None;
        break;
    case MainEvent::CodeResultsShown:
        for (QMenu* m : {MISaveReport, MIPrintReport, MIAppendReport})
            m->menuAction()->setEnabled(true);
        // The direct report actions repeat the last report type, so they need one on record. Until
        // then only the submenus, which let a type be chosen, are enabled.
        if (!LastSavedReport.isEmpty())
            ActSaveLastReport->setEnabled(true);
        if (!LastPrintedReport.isEmpty())
            ActPrintLastReport->setEnabled(true);
        break;
    case MainEvent::ResultsCleared:
        enable({ActSaveLastReport, ActPrintLastReport}, false);
        for (QMenu* m : {MISaveReport, MIPrintReport, MIAppendReport})
            m->menuAction()->setEnabled(false);
        break;
    case MainEvent::SettingsApplied:
        // Both are switched together because either one may be on the toggle button at the moment.
        enable({ActEnableDPM, ActDisableDPM}, facts.dpmButtonsEnabled);
        if (facts.haveUserData)
            ActShowUserData->setEnabled(true);
        break;
    case MainEvent::SettingsDialogOpened:
        // Also blocks the action's shortcut, so no second settings dialog can be opened through
        // it.
        ActSettings->setEnabled(false);
        break;
    case MainEvent::SettingsDialogClosed:
        ActSettings->setEnabled(true);
        break;
    case MainEvent::VerifyingStarted: {
        // Nothing that reaches the engine's codes or the decode manager runs beside the worker.
        VerifyHold hold;
        // The states are recorded before anything is changed, because VerifyingFinished puts
        // exactly these back. An action that is to be blocked during grading belongs in this list.
        for (QAction* a : {ActDecode, ActCancelDecode, ActShowDPMImage, ActSaveScan, ActLoadScan, ActStartScanning,
                           ActStopScanning, ActCalibrate, ActSettings, ActShowUserData})
            hold.enabled.emplace_back(a, a->isEnabled());
        hold.decodeCancelShown = TBDecodeCancel->defaultAction();
        hold.handlers = imageHandlers_;
        hold.acceptDrops = acceptDrops();
        // Cancel is switched on whatever its state was, and the others off. With Decode on and
        // Cancel off before, grading shows the reverse, and the recorded pair returns afterwards.
        for (const auto& entry : hold.enabled)
            entry.first->setEnabled(entry.first == ActCancelDecode);
        TBDecodeCancel->setDefaultAction(ActCancelDecode);
        imageHandlers_ = ImageHandlers::None;
        setAcceptDrops(false);
        // From here on Enter() queues what arrives, until VerifyingFinished.
        verifyHold_ = std::move(hold);
        break;
    }
    case MainEvent::VerifyingFinished: {
        // A finish without a start has nothing to put back.
        if (!verifyHold_)
            break;
        // The hold is taken out and reset before the replay; otherwise the guard at the top would
        // queue the replayed steps again. Should one of them start a new grading, those after it
        // wait in the new hold.
        const VerifyHold hold = std::move(*verifyHold_);
        verifyHold_.reset();
        // The old states return first and the queued steps then act on them. If the last reader
        // left during grading, Start Scanning comes back enabled for a moment and the replayed
        // NoReaderLeft disables it.
        for (const auto& entry : hold.enabled)
            entry.first->setEnabled(entry.second);
        TBDecodeCancel->setDefaultAction(hold.decodeCancelShown);
        imageHandlers_ = hold.handlers;
        setAcceptDrops(hold.acceptDrops);
        for (const auto& step : hold.held)
            Enter(step.first, step.second);
        break;
    }
    }
}

// ---- DPM ----

bool FrmMain::DPMEnabled() const
{
    // No separate flag exists: the button offering to disable DPM is what says that it is enabled.
    return TBToggleDPM->defaultAction() == ActDisableDPM;
}

void FrmMain::ActEnableDPMExecute()
{
    // Swapping the action changes the state, the caption and the hint in one step.
    TBToggleDPM->setDefaultAction(ActDisableDPM);
}

void FrmMain::ActDisableDPMExecute()
{
    TBToggleDPM->setDefaultAction(ActEnableDPM);
}

void FrmMain::SetStatusText(const QString& text)
{
    statusText_->setText(text);
}

QString FrmMain::statusText() const
{
    return statusText_->text();
}

// ---- Stored properties and geometry ----

void FrmMain::InitSettingsStorage()
{
    if (!conf_.Settings.Readable)
        return; // nothing of this window is stored or restored
    // Stays null when the settings cannot be read; the methods that use it later test for that.
    PropStorage = std::make_unique<app::JEXIniPropStorage>(this, conf_.Settings.FileName);
    PropStorage->ReadOnly = !conf_.Settings.Writable;
    PropStorage->Bind(QStringLiteral("MIOpenReport"), QStringLiteral("Checked"), "checked");
    // The object name and the stored name together form the key, here SplitterMainHoriz_Top, which
    // LimitSplitterPositions() reads. Renaming one side would leave the limit working on a key
    // that nothing restores.
    PropStorage->Bind(QStringLiteral("SplitterMainHoriz"), QStringLiteral("Top"), "Top");
    PropStorage->Bind(QStringLiteral("SplitterMainVert"), QStringLiteral("Left"), "Left");
    PropStorage->Bind(QStringLiteral("SplitterRightHoriz"), QStringLiteral("Top"), "Top");
    // The panels need their sizes first, then the stored positions are limited to them, and only
    // then does Restore() apply the values.
    layoutPanels();
    LimitSplitterPositions();
    PropStorage->Restore();
    const QString reports = QStringLiteral("reports");
    // Empty when no report was ever recorded, which keeps the direct report action off in Enter().
    // Both names are read before the menus are updated, since the captions depend on them.
    LastSavedReport = PropStorage->DoReadString(reports, QStringLiteral("LastSavedReport"), QString());
    LastPrintedReport = PropStorage->DoReadString(reports, QStringLiteral("LastPrintedReport"), QString());
    UpdateReportMenus(); // ---- reports (frm_main_reports.cpp): the last report types' captions ----
}

void FrmMain::layoutPanels()
{
    // Splitter positions are relative to the panels' sizes, which a hidden window does not get by
    // itself.
    if (QLayout* l = layout()) {
        // Without this, activate() could take the layout as up to date and do nothing.
        l->invalidate();
        l->activate();
    }
    // The outer area comes first: it gives the right panel its size, in which that panel then
    // arranges its own parts.
    client_->relayout();
    PnlRight->relayout();
}

void FrmMain::LimitSplitterPositions()
{
    if (!PropStorage)
        return;
    const QString section = PropStorage->RootSection();
    const auto limit = [&](const QString& key, int most) {
        // Brings a position into the range from 0 to the given size: in a window 720 high, 900
        // becomes 720 and -5 becomes 0. A missing key counts as 0, which FormFirstShow() later
        // finds below its margin.
        const int stored = std::max(0, PropStorage->DoReadInteger(section, key, 0));
        PropStorage->DoWriteInteger(section, key, std::min(stored, most));
    };
    limit(QStringLiteral("SplitterMainHoriz_Top"), height());
    limit(QStringLiteral("SplitterMainVert_Left"), width());
    limit(QStringLiteral("SplitterRightHoriz_Top"), PnlRight->height());
}

void FrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!firstShown_) {
        // Set before the call, so that another show event arriving while FormFirstShow() changes
        // the window cannot run it again.
        firstShown_ = true;
        FormFirstShow();
        // Queued, so the readers start from the event loop after the show event is done. Qt drops
        // the call if the window is destroyed before that.
        QMetaObject::invokeMethod(this, [this] { StartReaders(); }, Qt::QueuedConnection);
    }
}

void FrmMain::FormFirstShow()
{
    if (!PropStorage)
        return;
    // The shown window's panels may differ from the hidden one's (fonts, tool bar): positions are
    // set on the final sizes.
    layoutPanels();
    // Applied a second time because the first restore worked with the hidden window's sizes.
    PropStorage->Restore();
    // Clears only the minimised flag, so a maximised window stays maximised.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Laid out once more, since the restored positions and the window state can both have changed
    // the sizes measured below.
    layoutPanels();
    // A margin of 30 design pixels, scaled to the screen: at one and a half times the design
    // resolution it is 45.
    const int m = int(std::lround(30.0 * logicalDpiX() / kDesignPixelsPerInch));
    const int cw = client_->width();
    const int ch = client_->height();
    // A splitter too near an edge would leave a panel too small to use. With a width of 1280 and a
    // margin of 30, positions from 30 to 1250 are kept; 1260 is replaced by 768 less the
    // splitter's own width.
    if (SplitterMainVert->Left() < m || SplitterMainVert->Left() > cw - m)
        SplitterMainVert->SetLeft(int(std::lround(cw * 0.6)) - SplitterMainVert->width());
    // The lower limit also leaves room for the status bar, which lies inside the client area.
    if (SplitterMainHoriz->Top() < m || SplitterMainHoriz->Top() > ch - m - StatusBarMain->height())
        SplitterMainHoriz->SetTop(int(std::lround(ch * 0.6)) - SplitterMainHoriz->height());
    const int header = PnlRight->headerHeight();
    // The usable range starts below the header. The replacement is the middle of the rest: with a
    // header of 80 and a height of 480 it is 280 less the splitter's height.
    if (SplitterRightHoriz->Top() < m + header || SplitterRightHoriz->Top() > PnlRight->height() - m)
        SplitterRightHoriz->SetTop((header + PnlRight->height()) / 2 - SplitterRightHoriz->height());
}

app::ScreenMetrics FrmMain::screenMetrics() const
{
    app::ScreenMetrics s;
    // Falls back to the primary screen. With no screen at all the two areas keep their default
    // values and only the resolutions are filled in.
    const QScreen* scr = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (scr != nullptr) {
        // The size covers all the screens of the virtual desktop, while the work area below is
        // that of one screen, without task bars and the like.
        s.virtualDesktop = scr->virtualSize();
        s.workArea = scr->availableGeometry();
    }
    s.pixelsPerInch = logicalDpiX();
    s.designPixelsPerInch = kDesignPixelsPerInch;
    return s;
}

app::WindowPlacement FrmMain::placement() const
{
    app::WindowPlacement p;
    // The frame's place and the window's own size, as move() and resize() take them back; a
    // maximised window keeps the place it comes back to from maximised.
    p.rect = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen) ? normalGeometry() : QRect(pos(), size());
    // Tested before maximised, because a window can carry both flags and full screen is what it
    // then shows. With none of the three flags the state keeps its default.
    if (windowState() & Qt::WindowFullScreen)
        p.state = app::WindowState::wsFullScreen;
    else if (windowState() & Qt::WindowMaximized)
        p.state = app::WindowState::wsMaximized;
    else if (windowState() & Qt::WindowMinimized)
        p.state = app::WindowState::wsMinimized;
    return p;
}

void FrmMain::saveGeometry()
{
    if (conf_.Settings.Writable)
        GeometryStorage.Save(placement(), screenMetrics());
}

void FrmMain::closeEvent(QCloseEvent* event)
{
    // A running scan ends with the engine, without its final image; its frames stop here.
    closing_ = true;
    // Only the waiting threads are released here. The engine runs on until the destructor calls
    // ShutdownEngine(), so the saving below happens while the window and its parts are still
    // complete.
    FrameShown.OpenForGood();
    saveGeometry();
    // Null when the settings file could not be read or InitSettingsStorage() has not run; then
    // there are no bound properties to save.
    if (PropStorage)
        PropStorage->Save();
    QMainWindow::closeEvent(event);
}

} // namespace hbx::ui

// The eight tabs and their controls, with the captions, defaults and bounds the settings file and the
// other windows rely on. Labels name their controls through QLabel::buddy, which the change audit
// uses for the settings' names. The lists of the Plugins, Reports, Lookup and User Data tabs join
// with their own units (FrmSettings::AddExtension); their places are the tabs' layouts.
#include "hbx/ui/frm_settings.h"

#include "frm_settings_text.h"
#include "settings_widgets.h"
#include "up_down.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace hbx::ui {

namespace {

// Sets the object name and hands back the same pointer with its own type, so a control can be
// created, named and assigned in one expression. findChild looks widgets up by this name, so
// renaming one changes what such a lookup returns. The text is read as Latin-1; keep the names
// plain ASCII.
template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Makes a titled box with no layout in it; the caller must install one before adding controls. An
// empty hint means no tool tip. The parent owns the box, so callers keep only a local pointer.
QGroupBox* group(QWidget* parent, const char* name, const QString& caption, const QString& hint = {})
{
    auto* g = named(new QGroupBox(caption, parent), name);
    g->setToolTip(hint);
    return g;
}

// The start state is set before the caller can connect anything, so a default never runs a toggled
// handler. A control that depends on the box must therefore be given its matching start state by
// hand, as createSavingTab does for the template edit.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, bool checked, const QString& hint = {})
{
    auto* c = named(new QCheckBox(caption, parent), name);
    c->setChecked(checked);
    c->setToolTip(hint);
    return c;
}

// Radio buttons with the same parent exclude one another in Qt, so the parent passed here decides
// which buttons form one choice. Moving a single button into another container would take it out
// of its set, and two could then be checked at once.
QRadioButton* radio(QWidget* parent, const char* name, const QString& caption, bool checked, const QString& hint = {})
{
    auto* r = named(new QRadioButton(caption, parent), name);
    r->setChecked(checked);
    r->setToolTip(hint);
    return r;
}

// The length limit counts characters and knows nothing of values: a limit of 3 lets 999 be typed.
// Number ranges are given separately to the up-down that is tied to the edit.
QLineEdit* edit(QWidget* parent, const char* name, const QString& text, int maxLength, const QString& hint = {})
{
    auto* e = named(new QLineEdit(text, parent), name);
    // Zero leaves QLineEdit's own limit in place, as for the auto-save template. A limit shorter
    // than the start text would cut that text, so the two must fit: "200" with 4, "88" with 3.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    e->setToolTip(hint);
    return e;
}

// The buddy is optional: a label without one names no control. The parent may be null as well, in
// which case the label has no owner until a layout or numberRow takes it.
QLabel* label(QWidget* parent, const QString& caption, QWidget* buddy = nullptr)
{
    auto* l = new QLabel(caption, parent);
    l->setBuddy(buddy);
    return l;
}

// The edit has to exist first, since the up-down is built around it. The bounds are plain numbers
// here and are repeated as text in the edits' hints, so a changed range must be changed in both
// places.
UpDown* upDown(QWidget* parent, const char* name, QLineEdit* associate, int minimum, int maximum)
{
    return named(new UpDown(associate, minimum, maximum, parent), name);
}

// A number edit with its up-down in one row.
QWidget* numberRow(QWidget* parent, QLineEdit* e, UpDown* ud, QLabel* unit = nullptr)
{
    // The edit and the up-down come in as children of the group and are moved into this new row
    // widget, which then owns and lays them out together. The caller places only the returned row
    // in its grid.
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    // Without margins of its own the row lines up with the radio button or label in the
    // neighbouring cell.
    l->setContentsMargins(0, 0, 0, 0);
    e->setParent(row);
    ud->setParent(row);
    e->setMaximumWidth(70);
    l->addWidget(e);
    l->addWidget(ud);
    if (unit != nullptr) {
        // The unit label is created with a null parent by the callers; from here on the row owns
        // it.
        unit->setParent(row);
        l->addWidget(unit);
    }
    // The stretch takes the spare width, so the controls stay together at the left instead of
    // spreading over the cell.
    l->addStretch();
    return row;
}

QLabel* note(QWidget* parent, const QString& text)
{
    // Wrapping matters for the long notes: an unwrapped line would force its full width on the
    // dialog.
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

// Builds the tab with its start values only. The language and pass grade lists stay empty here and
// are filled by LoadLanguage and FillPassGrades, so this must run before them. The grid has three
// columns: colours, measurement and language on the first row, then the pass grade over two
// columns with the toolbar group beside it.
void FrmSettings::createAppearanceTab()
{
    TSAppearance = page("TSAppearance", trSettings("Appearance"));
    auto* grid = new QGridLayout(TSAppearance);

    auto* colours = group(TSAppearance, "GBColours", trSettings("Colours"),
                          trSettings("Set the colours used to indicate passing, warning, or failing parameters."));
    auto* cl = new QVBoxLayout(colours);
    // The caption serves both as the button's text argument and, through the calls below, as the
    // name of the state it colours. The captures are references to locals, so the lambda must not
    // outlive this function.
    const auto colourButton = [&](const char* name, const QString& caption, quint32 colour) {
        auto* b = named(new ColorButton(dialogs_, caption, colours), name);
        b->SetButtonColor(colour);
        cl->addWidget(b);
        return b;
    };
    // The start colours are literals here, and BtnColourResetClick holds its own set; editing one
    // does not alter the other.
    CBFail = colourButton("CBFail", trSettings("Fail"), 0x1717E6);
    CBWarn = colourButton("CBWarn", trSettings("Warning"), 0x17E6E6);
    CBPass = colourButton("CBPass", trSettings("Pass"), 0x17E617);
    BtnColourReset = named(new QPushButton(trSettings("Reset"), colours), "BtnColourReset");
    // Passing this as the context ends the connection with the dialog, and the lambda drops the
    // checked flag that clicked carries.
    connect(BtnColourReset, &QPushButton::clicked, this, [this] { BtnColourResetClick(); });
    cl->addWidget(BtnColourReset);
    cl->addStretch();
    grid->addWidget(colours, 0, 0);

    RGMeasurementSystem = named(new RadioGroup(trSettings("Measurement System"), TSAppearance), "RGMeasurementSystem");
    RGMeasurementSystem->setToolTip(trSettings("Choose the type of units to be used to display (most) dimensions."));
    // The order carries meaning: IsMetric tests for index 0, so Metric has to stay first. With
    // Imperial in front, the function would answer true for it.
    RGMeasurementSystem->setItems({trSettings("Metric"), trSettings("Imperial")});
    // The same index that DefaultMeasurementSystem falls back to when nothing is selected.
    RGMeasurementSystem->SetItemIndex(0);
    grid->addWidget(RGMeasurementSystem, 0, 1);

    auto* language = group(TSAppearance, "GBLanguage", trSettings("Language"));
    auto* ll = new QVBoxLayout(language);
    // LoadLanguage adds one row for each entry of Languages, in the same order, and SaveLanguage
    // uses the row as an index into that list. Sorting the combo or inserting rows would store the
    // wrong code.
    CmbLanguage = named(new QComboBox(language), "CmbLanguage");
    ll->addWidget(CmbLanguage);
    ll->addWidget(note(language, trSettings("Changing the language requires a software restart to take effect.")));
    ll->addStretch();
    grid->addWidget(language, 0, 2);

    auto* pass = group(TSAppearance, "GBPassGrade", trSettings("Pass Grade"),
                       trSettings("Choose how the grade considered to be acceptable is decided."));
    auto* pl = new QVBoxLayout(pass);
    // These four buttons become the modes 0 to 3 in GetPassGradeMode, in the order they are
    // created here. They share one parent and so form a single choice.
    RBNever =
        radio(pass, "RBNever", trSettings("Never apply, only use plugin recommendations"), false,
              trSettings("Only apply a pass grade if at least one plugin recommends one.\nIf no plugins recommend a "
                         "pass grade, the overall grade will be displayed without judgement."));
    // Checked at the start, which gives mode 1, the same mode GetPassGradeMode returns when no
    // button is checked.
    RBNoPluginRecommend =
        radio(pass, "RBNoPluginRecommend", trSettings("Only when no plugins recommend"), true,
              trSettings("Use the value below as the pass grade only if no plugins recommend a pass "
                         "grade.\nIf any plugins recommend a pass grade, the highest plugin recommendation "
                         "will be used."));
    RBLowerPluginRecommend = radio(
        pass, "RBLowerPluginRecommend", trSettings("Override lower plugin recommendations"), false,
        trSettings("Use the value below as the pass grade only if it is greater than any plugin’s recommendation.\nIf "
                   "any plugins recommend a higher pass grade, the highest plugin recommendation will be used.\nIf no "
                   "plugins recommend a pass grade, the value below will be used."));
    RBAllPluginRecommend =
        radio(pass, "RBAllPluginRecommend", trSettings("Override all plugin recommendations"), false,
              trSettings("Use the value below as the pass grade regardless of any plugins’ recommended grade"));
    // The button is only hidden: it stays in the set, and GetPassGradeMode still returns 3 if code
    // checks it. A hidden widget takes no room in the layout, so the user sees three choices with
    // no gap.
    RBAllPluginRecommend->setVisible(false);
    CmbMinPassGrade = named(new QComboBox(pass), "CmbMinPassGrade");
    // Must come before the next step, because lineEdit() returns null while a combo is not
    // editable. It also lets the user type a grade that is not in the list, such as 2.0.
    CmbMinPassGrade->setEditable(true);
    // editingFinished comes on Return or when the edit loses focus, not on each key, so a
    // half-typed number is left alone. A typed 7 is then replaced by 4 in the locale's format,
    // while text that is no number stays as it is.
    connect(CmbMinPassGrade->lineEdit(), &QLineEdit::editingFinished, this, [this] { CmbMinPassGradeExit(); });
    for (QRadioButton* r : {RBNever, RBNoPluginRecommend, RBLowerPluginRecommend, RBAllPluginRecommend}) {
        pl->addWidget(r);
        // A switch between two buttons emits toggled twice, once for the one turned off and once
        // for the one turned on. The handler reads only the state of RBNever, so the repeated call
        // sets the same result. No call is made for the start state; the combo starts enabled,
        // which fits RBNever being unchecked.
        connect(r, &QRadioButton::toggled, this, [this] { GBPassGradeChange(); });
    }
    pl->addWidget(CmbMinPassGrade);
    pl->addStretch();
    grid->addWidget(pass, 1, 0, 1, 2);

    auto* toolbar = group(TSAppearance, "GBToolBar", trSettings("Toolbar"));
    auto* tl = new QGridLayout(toolbar);
    CBToolBarShowIcons = checkBox(toolbar, "CBToolBarShowIcons", trSettings("Show Icons"), true);
    CBToolBarShowText = checkBox(toolbar, "CBToolBarShowText", trSettings("Show Text"), false);
    TBToolBarIconSize = named(new QSlider(Qt::Horizontal, toolbar), "TBToolBarIconSize");
    TBToolBarIconSize->setRange(16, 64);
    // The steps apply to the keyboard and the wheel, and the ticks are marks only. Dragging can
    // stop between them, so code reading the slider must expect any whole number from 16 to 64,
    // for example 27.
    TBToolBarIconSize->setSingleStep(8);
    TBToolBarIconSize->setPageStep(16);
    TBToolBarIconSize->setTickInterval(8);
    TBToolBarIconSize->setTickPosition(QSlider::TicksBelow);
    TBToolBarIconSize->setValue(24);
    LToolBarIconSizePosition = named(new QLabel(toolbar), "LToolBarIconSizePosition");
    connect(TBToolBarIconSize, &QSlider::valueChanged, this, [this] { TBToolBarIconSizeChange(); });
    tl->addWidget(CBToolBarShowIcons, 0, 0, 1, 3);
    tl->addWidget(CBToolBarShowText, 1, 0, 1, 3);
    // The buddy gives the slider the name "Size:", as the slider has no caption of its own.
    tl->addWidget(label(toolbar, trSettings("Size:"), TBToolBarIconSize), 2, 0);
    tl->addWidget(TBToolBarIconSize, 2, 1);
    tl->addWidget(LToolBarIconSizePosition, 2, 2);
    grid->addWidget(toolbar, 1, 2);
    // Row 2 holds nothing and takes the spare height, which keeps the groups at the top.
    grid->setRowStretch(2, 1);
}

// Lays out the fixed groups from top to bottom: the default aperture, the action when none is
// recommended, and the 'Ask User' options. The three aperture buttons share a parent and exclude
// one another, while the two number rows hold the values for the second and third choice.
void FrmSettings::createPluginsTab()
{
    TSPlugins = page("TSPlugins", trSettings("Plugins"));
    auto* layout = new QVBoxLayout(TSPlugins);
    // The plug-in grid and its buttons join above these groups with the Plugins tab's own unit.
    auto* aperture =
        group(TSPlugins, "GBDefAperture", trSettings("Default aperture (2D)"),
              trSettings("Which aperture will be used when there are no recommendations from any applicable plugins"));
    auto* al = new QGridLayout(aperture);
    RBDefApertureISO = radio(aperture, "RBDefApertureISO", trSettings("ISO/IEC 15415"), true,
                             trSettings("Use ISO recommended aperture, banded by module size"));
    RBDefAperturePercMod = radio(aperture, "RBDefAperturePercMod", trSettings("Percentage of module size:"), false,
                                 trSettings("50% - 80%"));
    // The start value 80 is also the upper bound given to the up-down on the next line, so from
    // here it can only be stepped down, as far as 50.
    EdtDefAperturePerc = edit(aperture, "EdtDefAperturePerc", QStringLiteral("80"), 3, trSettings("50% - 80%"));
    UDDefAperturePerc = upDown(aperture, "UDDefAperturePerc", EdtDefAperturePerc, 50, 80);
    RBDefApertureFixed =
        radio(aperture, "RBDefApertureFixed", trSettings("Fixed value:"), false, trSettings("75µm - 3000µm"));
    // Four characters are needed for the upper bound of 3000; the start value 200 lies within the
    // 75 to 3000 given to the up-down.
    EdtDefApertureFixed = edit(aperture, "EdtDefApertureFixed", QStringLiteral("200"), 4, trSettings("75µm - 3000µm"));
    UDDefApertureFixed = upDown(aperture, "UDDefApertureFixed", EdtDefApertureFixed, 75, 3000);
    al->addWidget(RBDefApertureISO, 0, 0, 1, 2);
    al->addWidget(RBDefAperturePercMod, 1, 0);
    // The units name the edits for the audit; the radio buttons beside them already have the captions.
    al->addWidget(numberRow(aperture, EdtDefAperturePerc, UDDefAperturePerc,
                            label(nullptr, QStringLiteral("%"), EdtDefAperturePerc)),
                  1, 1);
    al->addWidget(RBDefApertureFixed, 2, 0);
    al->addWidget(numberRow(aperture, EdtDefApertureFixed, UDDefApertureFixed,
                            label(nullptr, QStringLiteral("µm"), EdtDefApertureFixed)),
                  2, 1);
    layout->addWidget(aperture);

    RGDefApertureAction = named(new RadioGroup(trSettings("When no plugins recommend an aperture (2D)"), TSPlugins),
                                "RGDefApertureAction");
    RGDefApertureAction->setItems(
        {trSettings("Warn and use default"), trSettings("Use default silently"), trSettings("Show prompt")});
    // Selection is by position, so this picks "Warn and use default". Reordering the items would
    // change the default and what an index already read from the group means. The tool tip
    // explains the choices in the same order.
    RGDefApertureAction->SetItemIndex(0);
    RGDefApertureAction->setToolTip(
        trSettings("What action will be performed when there are no recommendations from any applicable plugins:\n"
                   "• Warn and use default - user must confirm the selected “Default aperture”.\n"
                   "• Use default silently - use the “Default aperture” automatically.\n"
                   "• Show prompt - user must select from all “Default aperture” options."));
    layout->addWidget(RGDefApertureAction);

    // Each box's caption is a label beside it that shows the box's hint and toggles it when clicked.
    auto* askUser = group(TSPlugins, "GBPluginAskUser", trSettings("‘Ask User’ plugins"));
    auto* ul = new QGridLayout(askUser);
    // Makes one row of the group and returns the box, so that the caller can keep it in its
    // member. The box gets an empty caption because the text sits in the separate label, which can
    // be named and found by itself. The row number must be unused, or two boxes would share a
    // cell.
    const auto labelledBox = [&](const char* name, const char* labelName, const QString& caption,
                                 const QString& hint, int row) {
        QCheckBox* box = checkBox(askUser, name, QString(), false, hint);
        auto* l = named(new CheckBoxLabel(caption, box, askUser), labelName);
        l->setToolTip(hint);
        ul->addWidget(box, row, 0);
        ul->addWidget(l, row, 1);
        return box;
    };
    CBPluginAskUserMultiple = labelledBox(
        "CBPluginAskUserMultiple", "LblPluginAskUserMultiple", trSettings("Allow multiple ‘Ask User’ plugins for each scan"),
        trSettings("When set, allows the user to choose to apply each ‘Ask User’ plugin independently for each code "
                   "scanned.\nWhen not set, gives the user a choice of exactly one plugin from those configured as "
                   "‘Ask User’ to apply to each scanned code.\nIf only one plugin is set to ‘Ask User’, this setting "
                   "will have no effect: the user will have the choice of whether to apply that one plugin."),
        0);
    CBPluginAskUserNone = labelledBox(
        "CBPluginAskUserNone", "LblPluginAskUserNone", trSettings("Allow to not apply any ‘Ask User’ plugin"),
        trSettings("When ticked, allow the user to choose to run no plugins that are set to ‘Ask User’"), 1);
    // The caption column takes all spare width, so the boxes stay narrow and close to their
    // labels.
    ul->setColumnStretch(1, 1);
    layout->addWidget(askUser);
    layout->addStretch();
}

void FrmSettings::createReportsTab()
{
    // The report types' list and option pages join with the Reports tab's own unit.
    TSReports = page("TSReports", trSettings("Reports"));
    // The constructor installs the layout on the page, which owns it, so the pointer need not be
    // kept. Without this line TSReports->layout() would be null and there would be nothing to add
    // the list and pages to.
    new QVBoxLayout(TSReports);
}

// Nests the file name group inside the auto-save group. The boxes in it are independent switches,
// not a choice of one: decode and date and time both start on, the template starts off.
void FrmSettings::createSavingTab()
{
    TSSaving = page("TSSaving", trSettings("Saving"));
    auto* layout = new QVBoxLayout(TSSaving);
    auto* autoSave = group(TSSaving, "GBAutoSave", trSettings("Auto Save"));
    auto* al = new QGridLayout(autoSave);
    CBAutoSave = checkBox(autoSave, "CBAutoSave", trSettings("Enable"), false);
    DEAutoSaveDir = named(new DirectoryEdit(dialogs_, autoSave), "DEAutoSaveDir");
    al->addWidget(CBAutoSave, 0, 0, 1, 2);
    al->addWidget(label(autoSave, trSettings("Directory:"), DEAutoSaveDir), 1, 0);
    al->addWidget(DEAutoSaveDir, 1, 1);

    auto* fileName = group(autoSave, "GBAutoSaveFileName", trSettings("File Name"));
    auto* fl = new QGridLayout(fileName);
    CBAutoSaveUseTemplate = checkBox(fileName, "CBAutoSaveUseTemplate", trSettings("Use Template"), false);
    // The limit of 0 means no length limit is set for the template.
    EdtAutoSaveTemplate = edit(fileName, "EdtAutoSaveTemplate", QString(), 0);
    CBAutoSaveUseDecode = checkBox(fileName, "CBAutoSaveUseDecode", trSettings("Use Decode"), true);
    // The doubled ampersand shows as a single one; a lone one would be taken as the mark of a
    // shortcut key.
    CBAutoSaveUseDateTime = checkBox(fileName, "CBAutoSaveUseDateTime", trSettings("Use Date && Time"), true);
    connect(CBAutoSaveUseTemplate, &QCheckBox::toggled, EdtAutoSaveTemplate, &QLineEdit::setEnabled);
    // The box starts unchecked and toggled is emitted only on a change, so the edit has to be
    // disabled once by hand. From then on the connection above keeps the two in step, also when
    // code rather than the user sets the box.
    EdtAutoSaveTemplate->setEnabled(false);
    fl->addWidget(CBAutoSaveUseTemplate, 0, 0);
    fl->addWidget(EdtAutoSaveTemplate, 0, 1);
    fl->addWidget(CBAutoSaveUseDecode, 1, 0, 1, 2);
    fl->addWidget(CBAutoSaveUseDateTime, 2, 0, 1, 2);
    al->addWidget(fileName, 2, 0, 1, 2);

    CBAutoSaveAs = checkBox(autoSave, "CBAutoSaveAs", trSettings("Save As"), false,
                            trSettings("Show “Save as...” dialogue to choose name for auto-saved files"));
    CBAutoSaveAllowCancel = checkBox(autoSave, "CBAutoSaveAllowCancel", trSettings("Allow Cancel"), false,
                                     trSettings("Allow cancelling of auto-save from “Save as...” dialogue"));
    al->addWidget(CBAutoSaveAs, 3, 0, 1, 2);
    al->addWidget(CBAutoSaveAllowCancel, 4, 0, 1, 2);
    layout->addWidget(autoSave);
    layout->addStretch();
}

// Builds three groups: the database with the CSV import nested in it, the lookup itself, and the
// parsing options. The lookup field combo and the result field list are created without entries;
// code that reads them must cope with an empty list and a current index of -1.
void FrmSettings::createLookupTab()
{
    TSLookup = page("TSLookup", trSettings("Lookup"));
    auto* layout = new QVBoxLayout(TSLookup);

    auto* database = group(TSLookup, "GBDatabase", trSettings("Database"));
    auto* dl = new QVBoxLayout(database);
    auto* import = group(database, "GBImportCSV", trSettings("Import CSV"));
    auto* il = new QGridLayout(import);
    FNELookupCSV = named(new FileNameEdit(dialogs_, import), "FNELookupCSV");
    // These settings are plain members read by the edit's own file dialog code, so they are
    // assigned directly. The extension is given without a dot, whereas the filter uses Qt's
    // pattern in brackets.
    FNELookupCSV->dialogTitle = trSettings("Import CSV file");
    FNELookupCSV->filter = trSettings("CSV files (*.csv)");
    FNELookupCSV->defaultExt = QStringLiteral("csv");
    CBCSVAutoImport = checkBox(import, "CBCSVAutoImport", trSettings("Auto import at startup"), true);
    CBCSVHeadings = checkBox(import, "CBCSVHeadings", trSettings("First line contains column headings"), true);
    // Separator and quote hold at most one character and start empty, so a reader of these edits
    // must handle empty text before taking the first character.
    EdtCSVSeparator = edit(import, "EdtCSVSeparator", QString(), 1);
    EdtCSVQuote = edit(import, "EdtCSVQuote", QString(), 1);
    il->addWidget(label(import, trSettings("File:"), FNELookupCSV), 0, 0);
    // The grid has four columns because separator and quote share the last row as label, edit,
    // label, edit. The file edit therefore spans three columns and the check boxes span four.
    il->addWidget(FNELookupCSV, 0, 1, 1, 3);
    il->addWidget(CBCSVAutoImport, 1, 0, 1, 4);
    il->addWidget(CBCSVHeadings, 2, 0, 1, 4);
    il->addWidget(label(import, trSettings("Separator:"), EdtCSVSeparator), 3, 0);
    il->addWidget(EdtCSVSeparator, 3, 1);
    il->addWidget(label(import, trSettings("Quote:"), EdtCSVQuote), 3, 2);
    il->addWidget(EdtCSVQuote, 3, 3);
    dl->addWidget(import);
    layout->addWidget(database);

    auto* lookup = group(TSLookup, "GBLookup", trSettings("Lookup"));
    auto* ll = new QGridLayout(lookup);
    CBLookupEnable = checkBox(lookup, "CBLookupEnable", trSettings("Enable"), false);
    CmbLookupField = named(new QComboBox(lookup), "CmbLookupField");
    CLBLookupResultFields = named(new QListWidget(lookup), "CLBLookupResultFields");
    ll->addWidget(CBLookupEnable, 0, 0, 1, 2);
    ll->addWidget(label(lookup, trSettings("Lookup field:"), CmbLookupField), 1, 0);
    ll->addWidget(CmbLookupField, 1, 1);
    ll->addWidget(label(lookup, trSettings("Result fields:"), CLBLookupResultFields), 2, 0);
    ll->addWidget(CLBLookupResultFields, 2, 1);
    layout->addWidget(lookup);

    auto* parsing = group(TSLookup, "GBParsing", trSettings("Parsing"));
    auto* pl = new QVBoxLayout(parsing);
    CBExtractGTIN14 = checkBox(parsing, "CBExtractGTIN14", trSettings("Extract GTIN-14"), false);
    CBTrimLeadingZeros = checkBox(parsing, "CBTrimLeadingZeros", trSettings("Trim leading zeros"), false);
    pl->addWidget(CBExtractGTIN14);
    pl->addWidget(CBTrimLeadingZeros);
    layout->addWidget(parsing);
    layout->addStretch();
}

// Puts a tool bar at the foot of the page. The button on it is checkable, so it works as an on/off
// setting that starts off, not as a command.
void FrmSettings::createUserDataTab()
{
    TSUserData = page("TSUserData", trSettings("User Data"));
    auto* layout = new QVBoxLayout(TSUserData);
    // The definitions' list joins above the tool bar with the User Data tab's own unit.
    auto* bar = named(new QToolBar(TSUserData), "ToolBarUserData");
    TBUserDataAlwaysShow = named(new QToolButton(bar), "TBUserDataAlwaysShow");
    TBUserDataAlwaysShow->setText(trSettings("Always Show"));
    TBUserDataAlwaysShow->setCheckable(true);
    bar->addWidget(TBUserDataAlwaysShow);
    // The stretch goes in before the bar and so pushes it to the bottom. Adding the bar first
    // would leave it at the top.
    layout->addStretch();
    layout->addWidget(bar);
}

// The bounds of the two reflectances do not overlap: RMin ends at 30 and RMax begins at 70. Within
// them RMax is at least 40 above RMin, and the start values 3 and 88 are 85 apart.
void FrmSettings::createCalibrationTab()
{
    TSCalibration = page("TSCalibration", trSettings("Calibration"));
    auto* layout = new QVBoxLayout(TSCalibration);

    auto* card = group(TSCalibration, "GBCalibCard", trSettings("Calibration card reflectance"));
    auto* cl = new QGridLayout(card);
    EdtCalibRMin = edit(card, "EdtCalibRMin", QStringLiteral("3"), 2, trSettings("0% - 30%"));
    UDCalibRMin = upDown(card, "UDCalibRMin", EdtCalibRMin, 0, 30);
    // Needs three characters for 100, while RMin manages with two because its range ends at 30.
    EdtCalibRMax = edit(card, "EdtCalibRMax", QStringLiteral("88"), 3, trSettings("70% - 100%"));
    UDCalibRMax = upDown(card, "UDCalibRMax", EdtCalibRMax, 70, 100);
    cl->addWidget(label(card, trSettings("RMin:"), EdtCalibRMin), 0, 0);
    cl->addWidget(numberRow(card, EdtCalibRMin, UDCalibRMin), 0, 1);
    cl->addWidget(label(card, trSettings("RMax:"), EdtCalibRMax), 1, 0);
    cl->addWidget(numberRow(card, EdtCalibRMax, UDCalibRMax), 1, 1);
    layout->addWidget(card);

    auto* expiry = group(TSCalibration, "GBCalibExpiry", trSettings("Expiry"));
    auto* el = new QGridLayout(expiry);
    EdtCalibRemindDays =
        edit(expiry, "EdtCalibRemindDays", QStringLiteral("28"), 2, trSettings("1-99, or 0 to disable"));
    // The lower bound is 0, not 1, because 0 is the value that turns the reminder off according to
    // the hint.
    UDCalibRemindDays = upDown(expiry, "UDCalibRemindDays", EdtCalibRemindDays, 0, 99);
    CBCalibAllowWhenExpired =
        checkBox(expiry, "CBCalibAllowWhenExpired", trSettings("Allow scanning when calibration expired"), true);
    el->addWidget(label(expiry, trSettings("Days until calibration reminder:"), EdtCalibRemindDays), 0, 0);
    el->addWidget(numberRow(expiry, EdtCalibRemindDays, UDCalibRemindDays), 0, 1);
    el->addWidget(CBCalibAllowWhenExpired, 1, 0, 1, 2);
    layout->addWidget(expiry);
    layout->addStretch();
}

// Lays the groups out in two columns. Row 0 holds the hidden template loader, row 1 the
// configuration files over both columns, and the remaining groups stand in pairs on rows 2 and 3.
void FrmSettings::createAdvancedTab()
{
    TSAdvanced = page("TSAdvanced", trSettings("Advanced"));
    auto* grid = new QGridLayout(TSAdvanced);

    // Hidden: a station may name another template loader in the settings file.
    auto* loaderLabel = label(TSAdvanced, trSettings("Template loader:"));
    FNETemplateLoader = named(new FileNameEdit(dialogs_, TSAdvanced), "FNETemplateLoader");
    FNETemplateLoader->initialDir = QStringLiteral("scripts/reports");
    // The label is created before its control, so the buddy can only be set now.
    loaderLabel->setBuddy(FNETemplateLoader);
    // Label and edit are hidden together, since a visible label alone would point at nothing. Both
    // stay in the grid and keep working for code; a hidden widget simply takes no space.
    loaderLabel->setVisible(false);
    FNETemplateLoader->setVisible(false);
    grid->addWidget(loaderLabel, 0, 0);
    grid->addWidget(FNETemplateLoader, 0, 1);

    // One translated text shared by the notes of two groups, so both always read the same.
    const QString restart = trSettings("Requires a software restart to take effect.");
    auto* files = group(TSAdvanced, "GBConfigFiles", trSettings("Configuration Files"));
    auto* fl = new QVBoxLayout(files);
    CBCommonConfig = checkBox(files, "CBCommonConfig", trSettings("Use common configuration"), false,
                              trSettings("Only the current user will be able to change settings"));
    fl->addWidget(CBCommonConfig);
    fl->addWidget(note(files, restart));
    PnlConfigFiles = named(new QWidget(files), "PnlConfigFiles");
    // Gives the panel an empty grid, which the panel owns and other code reaches through
    // PnlConfigFiles->layout(). Until something is added there the panel shows nothing.
    new QGridLayout(PnlConfigFiles);
    fl->addWidget(PnlConfigFiles);
    grid->addWidget(files, 1, 0, 1, 2);

    auto* login = group(TSAdvanced, "GBUserLogin", trSettings("User Login"));
    auto* ll = new QGridLayout(login);
    CBRequireUserLogin = checkBox(login, "CBRequireUserLogin", trSettings("Require user login"), false);
    // Connected before the session edit and its labels below exist. Do not toggle the box inside
    // this function ahead of them, or the handler would run with those members not yet created.
    connect(CBRequireUserLogin, &QCheckBox::toggled, this, [this] { CBRequireUserLoginClick(); });
    // This edit has no up-down; the limit of two characters is what keeps a number here at 99 or
    // less.
    EdtSessionLockMinutes =
        edit(login, "EdtSessionLockMinutes", QStringLiteral("0"), 2, trSettings("1-99, or 0 to disable"));
    LblSessionTimeout = label(login, trSettings("Session timeout:"), EdtSessionLockMinutes);
    // Has no buddy, so the edit is named by "Session timeout:" alone and not also by its unit.
    LblSessionMinutes = label(login, trSettings("minutes"));
    ll->addWidget(CBRequireUserLogin, 0, 0, 1, 3);
    ll->addWidget(note(login, restart), 1, 0, 1, 3);
    ll->addWidget(LblSessionTimeout, 2, 0);
    ll->addWidget(EdtSessionLockMinutes, 2, 1);
    ll->addWidget(LblSessionMinutes, 2, 2);
    grid->addWidget(login, 2, 0);

    auto* audit = group(TSAdvanced, "GBAuditLog", trSettings("Audit Log"));
    auto* aul = new QGridLayout(audit);
    CBAuditLogEnable = checkBox(audit, "CBAuditLogEnable", trSettings("Enable"), false);
    FNEAuditLogFile = named(new FileNameEdit(dialogs_, audit), "FNEAuditLogFile");
    FNEAuditLogFile->kind = FileNameEdit::Kind::Save;
    // Read-only stops typing in the edit but not setText from code, so a path can still be put
    // there when the settings are loaded.
    FNEAuditLogFile->lineEdit()->setReadOnly(true); // chosen through the dialog only
    connect(FNEAuditLogFile, &FileNameEdit::buttonClicked, this, [this] { FNEAuditLogFileButtonClick(); });
    BtnAuditExport = named(new QPushButton(trSettings("Export..."), audit), "BtnAuditExport");
    connect(BtnAuditExport, &QPushButton::clicked, this, [this] {
        // The callback is tested at the time of the click, not when the tab is built, so it can be
        // assigned later. While it is empty the button does nothing; calling an empty
        // std::function would throw.
        if (exportAuditLog)
            exportAuditLog(*this);
    });
    aul->addWidget(CBAuditLogEnable, 0, 0, 1, 2);
    aul->addWidget(label(audit, trSettings("File:"), FNEAuditLogFile), 1, 0);
    aul->addWidget(FNEAuditLogFile, 1, 1);
    // The alignment keeps the button at its own size on the right; without it the layout could
    // stretch it across the cell.
    aul->addWidget(BtnAuditExport, 2, 1, Qt::AlignRight);
    grid->addWidget(audit, 2, 1);

    auto* qr = group(TSAdvanced, "GBQRCode", trSettings("QR Code"));
    auto* ql = new QVBoxLayout(qr);
    CBQR1ModQZ = checkBox(qr, "CBQR1ModQZ", trSettings("One module quiet zone"), false);
    ql->addWidget(CBQR1ModQZ);
    ql->addWidget(
        note(qr, trSettings("Reduce the QR code quiet zone from 4 modules to 1 module which may affect some grades, "
                            "especially fixed pattern damage.  Does not conform to ISO/IEC 18004.")));
    grid->addWidget(qr, 3, 0);

    auto* dpm = group(TSAdvanced, "GBDPM", trSettings("Direct Part Marking"));
    auto* dl = new QVBoxLayout(dpm);
    CBDPMEnable = checkBox(dpm, "CBDPMEnable", trSettings("Enable at startup"), false,
                           trSettings("Enable DPM mode when software is started"));
    CBDPMEnableTB = checkBox(dpm, "CBDPMEnableTB", trSettings("Enable toolbar button"), false,
                             trSettings("Allow DPM mode to be enabled & disabled from the button in the main window"));
    dl->addWidget(CBDPMEnable);
    dl->addWidget(CBDPMEnableTB);
    dl->addWidget(
        note(dpm, trSettings("Modified analysis, according to ISO/IEC 29158, for directly marked parts by techniques "
                             "such as laser etching which generally produces low contrast symbols.  All symbologies "
                             "other than Data Matrix and QR Code will be disabled.")));
    grid->addWidget(dpm, 3, 1);
    // Row 4 is empty and takes the spare height, as row 2 does on the Appearance tab. A new row of
    // groups would have to move this stretch down by one.
    grid->setRowStretch(4, 1);
}

} // namespace hbx::ui

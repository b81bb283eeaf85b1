// The settings change audit on a small settings window built like the real one: keys from the captions
// the operator sees, value texts by control kind, and the sorted lines written to the audit log.
#include "../src/settings_audit.h"
#include "../src/settings_widgets.h"

#include "harness/station.h"

#include "hbx/app/user_datum.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace hbx;
using namespace hbx::ui;

namespace {

// Creates a control under the name that the audit looks it up by and puts it into its parent's
// layout. It suits widget types whose constructor takes the parent last, after the forwarded
// arguments, such as QCheckBox(text, parent). The parent owns the result, so callers need not
// delete it.
template <typename W, typename... Args>
W* make(QWidget* parent, const char* name, Args&&... args)
{
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QLatin1StringView(name));
    // Constructing a layout with a widget installs it there, so the pointer need not be kept. The
    // check is needed because a widget takes only one layout.
    if (parent->layout() == nullptr)
        new QVBoxLayout(parent);
    parent->layout()->addWidget(w);
    return w;
}

// Adds a captioned box. It gets no object name, since only its title matters: it becomes one step
// of the keys of the controls inside. Its layout is made at once, so make finds one when it adds
// controls to the box.
QGroupBox* group(QWidget* parent, const QString& title)
{
    auto* g = new QGroupBox(title, parent);
    new QVBoxLayout(g);
    if (parent->layout() == nullptr)
        new QVBoxLayout(parent);
    parent->layout()->addWidget(g);
    return g;
}

// Gives a caption to a control that has none of its own, such as a slider or an edit field. The
// buddy link is what ties the two together, so the label is not put into a layout. The control
// must already have its parent. A closing colon in the caption does not appear in the key: "Size:"
// gives "Size".
void labelFor(QWidget* control, const QString& caption)
{
    auto* label = new QLabel(caption, control->parentWidget());
    label->setBuddy(control);
}

// The settings window in small: a few controls of each tab, with their names and captions.
class SettingsWindow : public QWidget {
public:
    // Builds the pages so that the audit meets different ways to find a caption: the control's own
    // text, a buddy label, a group box title and a tab's caption.
    explicit SettingsWindow(Dialogs& dialogs)
    {
        setObjectName(QStringLiteral("FrmSettings"));
        auto* tabs = make<QTabWidget>(this, "PCSettings");
        // The page is made without a parent because addTab takes it over. Its caption becomes the
        // first step of the keys below it.
        const auto page = [&](const char* name, const QString& caption) {
            auto* p = new QWidget;
            p->setObjectName(QLatin1StringView(name));
            tabs->addTab(p, caption);
            return p;
        };

        QWidget* appearance = page("TSAppearance", QStringLiteral("Appearance"));
        QGroupBox* colours = group(appearance, QStringLiteral("Colours"));
        fail = make<ColorButton>(colours, "CBFail", dialogs, QStringLiteral("Fail"));
        // The lowest byte is red and the highest of the three is blue: 0x1717E6 has 0xE6 = 230 for
        // red and 0x17 = 23 for green and blue, which the audit writes as "R: 230, G: 23, B: 23".
        fail->SetButtonColor(0x1717E6);
        make<ColorButton>(colours, "CBPass", dialogs, QStringLiteral("Pass"))->SetButtonColor(0x17E617);
        // Stands directly on the page with its own title as caption, so its key has just two
        // steps, the tab and the title.
        measurement = make<RadioGroup>(appearance, "RGMeasurementSystem", QStringLiteral("Measurement System"));
        measurement->setItems({QStringLiteral("Metric"), QStringLiteral("Imperial")});
        measurement->SetItemIndex(0);
        QGroupBox* toolbar = group(appearance, QStringLiteral("Toolbar"));
        iconSize = make<QSlider>(toolbar, "TBToolBarIconSize", Qt::Horizontal);
        iconSize->setRange(16, 64);
        iconSize->setValue(24);
        labelFor(iconSize, QStringLiteral("Size:"));

        QWidget* saving = page("TSSaving", QStringLiteral("Saving"));
        // A panel without a caption adds nothing to the path.
        auto* panel = make<QWidget>(saving, "PnlAutoSave");
        QGroupBox* autoSave = group(panel, QStringLiteral("Auto Save"));
        autoSaveDir = make<DirectoryEdit>(autoSave, "DEAutoSaveDir", dialogs);
        labelFor(autoSaveDir, QStringLiteral("Directory:"));
        QGroupBox* fileName = group(saving, QStringLiteral("File Name"));
        // The doubled ampersand is Qt's way to show a single one. The audit keeps the caption as
        // written, so the key has both.
        useDateTime = make<QCheckBox>(fileName, "CBAutoSaveUseDateTime", QStringLiteral("Use Date && Time"));
        useDateTime->setChecked(true);

        QWidget* calibration = page("TSCalibration", QStringLiteral("Calibration"));
        QGroupBox* card = group(calibration, QStringLiteral("Calibration card reflectance"));
        rMin = make<QLineEdit>(card, "EdtCalibRMin", QStringLiteral("3"));
        labelFor(rMin, QStringLiteral("RMin:"));
        // Has neither a stored property in snapshot() nor a label. The number of entries is
        // checked in the test to show that it stays out.
        make<QLineEdit>(card, "EdtNotAudited", QStringLiteral("x"));

        QWidget* lookup = page("TSLookup", QStringLiteral("Lookup"));
        // Has the same caption as its tab, and the key repeats it: "Lookup->Lookup->Lookup field".
        QGroupBox* lookupGroup = group(lookup, QStringLiteral("Lookup"));
        // Missing from the stored bindings in snapshot() although its entry is expected, so the
        // audit has to include this control on its own.
        lookupField = make<QComboBox>(lookupGroup, "CmbLookupField");
        lookupField->addItems({QStringLiteral("GTIN"), QStringLiteral("Batch")});
        labelFor(lookupField, QStringLiteral("Lookup field:"));

        QWidget* userData = page("TSUserData", QStringLiteral("User Data"));
        alwaysShow = make<QToolButton>(userData, "TBUserDataAlwaysShow");
        alwaysShow->setText(QStringLiteral("Always Show"));
        alwaysShow->setCheckable(true);

        QWidget* advanced = page("TSAdvanced", QStringLiteral("Advanced"));
        auto* loader = make<FileNameEdit>(advanced, "FNETemplateLoader", dialogs);
        labelFor(loader, QStringLiteral("Template loader:"));
        loader->SetFileName(QStringLiteral("/opt/loader.lua"));
        // Hidden after it is set up, to show that the audit goes by the bindings and not by what
        // is visible.
        loader->hide();
    }

    // Reads the controls anew on each call, so a test takes one snapshot before and one after a
    // change and compares the two.
    SettingsSnapshot snapshot() const
    {
        // The first string of a binding must equal the object name given in the constructor. The
        // last one names the Qt property to read, which can differ from the stored name: the
        // slider stores "Position" but is read through "value".
        const std::vector<app::JEXIniPropStorage::Binding> stored{
            {QStringLiteral("CBFail"), QStringLiteral("ButtonColor"), "ButtonColor"},
            {QStringLiteral("CBPass"), QStringLiteral("ButtonColor"), "ButtonColor"},
            {QStringLiteral("RGMeasurementSystem"), QStringLiteral("ItemIndex"), "ItemIndex"},
            {QStringLiteral("TBToolBarIconSize"), QStringLiteral("Position"), "value"},
            {QStringLiteral("DEAutoSaveDir"), QStringLiteral("Directory"), "Directory"},
            {QStringLiteral("CBAutoSaveUseDateTime"), QStringLiteral("Checked"), "checked"},
            {QStringLiteral("EdtCalibRMin"), QStringLiteral("Text"), "text"},
            {QStringLiteral("TBUserDataAlwaysShow"), QStringLiteral("Down"), "checked"},
            {QStringLiteral("FNETemplateLoader"), QStringLiteral("FileName"), "FileName"},
        };
        return TakeSettingsSnapshot(this, AuditedControls(stored), ControlLabels(this));
    }

    // Only the controls that tests change or read are kept. They are children of the window and go
    // with it.
    ColorButton* fail;
    RadioGroup* measurement;
    QSlider* iconSize;
    DirectoryEdit* autoSaveDir;
    QCheckBox* useDateTime;
    QLineEdit* rMin;
    QComboBox* lookupField;
    QToolButton* alwaysShow;
};

// Sets nothing but the ID and title, so the other settings of the datum are audited with their
// defaults.
app::UserDatumTemplate datum(const QString& id, const QString& title)
{
    app::UserDatumTemplate d;
    d.Id = id;
    d.Title = title;
    return d;
}

} // namespace

TEST(SettingsAudit, KeysAndValuesByControlKind)
{
    test::ScriptedDialogs dialogs;
    SettingsWindow window(dialogs);
    window.autoSaveDir->SetDirectory(QStringLiteral("/srv/scans/"));
    window.lookupField->setCurrentIndex(1);

    const SettingsSnapshot snap = window.snapshot();
    // Colours are written as three numbers, check boxes and checkable buttons as True or False,
    // and lists and radio groups as the text of the chosen item, not its index.
    const std::pair<const char*, const char*> expected[] = {
        {"Appearance->Colours->Fail", "R: 230, G: 23, B: 23"},
        {"Appearance->Colours->Pass", "R: 23, G: 230, B: 23"},
        {"Appearance->Measurement System", "Metric"},
        {"Appearance->Toolbar->Size", "24"},
        {"Saving->Auto Save->Directory", "/srv/scans/"},
        {"Saving->File Name->Use Date && Time", "True"},
        {"Calibration->Calibration card reflectance->RMin", "3"},
        {"Lookup->Lookup->Lookup field", "Batch"},
        {"User Data->Always Show", "False"},
        {"Advanced->Template loader", "/opt/loader.lua"}, // hidden, yet audited
    };
    // The fallback text makes an absent key fail visibly, where an empty default could pass for an
    // empty value.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(snap.value(QString::fromUtf8(key), QStringLiteral("<missing>")), QString::fromUtf8(value)) << key;
    EXPECT_EQ(snap.size(), qsizetype(std::size(expected))); // nothing unaudited

    // An index of -1 means no button is chosen, and the value is then empty.
    window.measurement->SetItemIndex(-1);
    EXPECT_EQ(window.snapshot().value(QStringLiteral("Appearance->Measurement System")), QString());
}

TEST(SettingsAudit, ChangesWrittenSortedToTheAuditLog)
{
    test::Station station;
    station.seedAuditLog();
    app::ConfFiles& conf = station.open();
    SettingsWindow window(station.dialogs);
    // Reads the messages of the settings kind from the log again at each call, so the result grows
    // as the test goes on.
    const auto records = [&] { return station.auditMessages(app::asSettings); };

    // Nothing changed: nothing written.
    const SettingsSnapshot start = window.snapshot();
    // The window is unchanged between the two snapshots. This also makes sure the log starts
    // without settings messages, on which the exact lists below depend.
    AuditSettingChanges(conf, start, window.snapshot());
    EXPECT_TRUE(records().isEmpty());

    // With red in the lowest byte, 0x0000FF is pure red and gives "R: 255, G: 0, B: 0" in the
    // message.
    window.fail->SetButtonColor(0x0000FF);
    AuditSettingChanges(conf, start, window.snapshot());
    EXPECT_EQ(records(), QStringList{QStringLiteral(
                             "Appearance->Colours->Fail: changed from “R: 230, G: 23, B: 23” to “R: 255, G: 0, B: 0”")});

    // Several changes of every kind come in the messages' alphabetical order, whatever the case.
    SettingsSnapshot before = window.snapshot();
    // Result fields and plugins are no controls of this window, so they are added to the snapshot
    // by hand. The names "Batch" and "appendix" test the order: by character code the capital B
    // would come first, without regard to case the a does.
    AddLookupResultFields(before, QStringLiteral("Lookup"), QStringLiteral("Lookup"), QStringLiteral("Result fields:"),
                          {{QStringLiteral("Batch"), false}, {QStringLiteral("appendix"), false}});
    // A state of 0 follows the plugin's default, which the last argument gives as on, so the value
    // is written "Default (On)".
    AddPluginSetting(before, QStringLiteral("Plugins"), QStringLiteral("GS1 check"), 0, true);
    window.useDateTime->setChecked(false);
    window.rMin->setText(QStringLiteral("5"));
    window.iconSize->setValue(32);
    SettingsSnapshot after = window.snapshot();
    AddLookupResultFields(after, QStringLiteral("Lookup"), QStringLiteral("Lookup"), QStringLiteral("Result fields:"),
                          {{QStringLiteral("Batch"), true}, {QStringLiteral("appendix"), true}});
    // A state of -1 is plain "Off" although the default is on. The earlier plugin is not added
    // again, so the comparison sees one setting removed and one new.
    AddPluginSetting(after, QStringLiteral("Plugins"), QStringLiteral("Grade report"), -1, true);
    AuditSettingChanges(conf, before, after);
    // The log still holds the colour line from the first change, so these eight lines are that one
    // and seven new ones. The order follows the whole message, which is why "New setting" and
    // "Removed setting" stand between the Lookup and Saving lines.
    const QStringList expected{
        QStringLiteral("Appearance->Colours->Fail: changed from “R: 230, G: 23, B: 23” to “R: 255, G: 0, B: 0”"),
        QStringLiteral("Appearance->Toolbar->Size: changed from “24” to “32”"),
        QStringLiteral("Calibration->Calibration card reflectance->RMin: changed from “3” to “5”"),
        QStringLiteral("Lookup->Lookup->Result fields->appendix: changed from “False” to “True”"),
        QStringLiteral("Lookup->Lookup->Result fields->Batch: changed from “False” to “True”"),
        QStringLiteral("New setting Plugins->Grade report: Off"),
        QStringLiteral("Removed setting Plugins->GS1 check: Default (On)"),
        QStringLiteral("Saving->File Name->Use Date && Time: changed from “True” to “False”"),
    };
    EXPECT_EQ(records(), expected);
}

TEST(SettingsAudit, UserDataAddedAndRemovedGiveEightLinesEach)
{
    test::ScriptedDialogs dialogs;
    app::UserDatumTemplate lot = datum(QStringLiteral("LotNo"), QStringLiteral("Lot no."));
    // One value for each rule of the joined list: plain text stays bare, while a blank, the
    // separator or a quote puts the value in quotes. Quotes inside are doubled, so say "hi"
    // becomes "say ""hi""".
    lot.PresetValues = {QStringLiteral("A1"), QStringLiteral("B 2"), QStringLiteral("x;y"), QStringLiteral("say \"hi\"")};
    lot.AllowEdit = true;
    const app::UserDatumTemplate op = datum(QStringLiteral("Operator"), QStringLiteral("Operator"));

    // The second snapshot has the lot datum too, with equal values, so the difference between them
    // is the operator datum alone.
    SettingsSnapshot one, two;
    AddUserDataSettings(one, QStringLiteral("User Data"), {lot}, dialogs, nullptr);
    AddUserDataSettings(two, QStringLiteral("User Data"), {lot, op}, dialogs, nullptr);
    // Distinct IDs raise no message. The single one expected further down therefore comes from the
    // duplicate.
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(one.value(QStringLiteral("User Data->LotNo->Preset Values")),
              QStringLiteral("A1;\"B 2\";\"x;y\";\"say \"\"hi\"\"\""));
    EXPECT_EQ(one.value(QStringLiteral("User Data->LotNo->Allow Edit")), QStringLiteral("True"));

    const QStringList added = SettingChanges(one, two);
    // Empty values still give a line, which then ends in a blank after the colon.
    const QStringList expected{
        QStringLiteral("New setting User Data->Operator->Allow Blank Content: False"),
        QStringLiteral("New setting User Data->Operator->Allow Edit: False"),
        QStringLiteral("New setting User Data->Operator->Check value: False"),
        QStringLiteral("New setting User Data->Operator->Default: "),
        QStringLiteral("New setting User Data->Operator->Item Title: Operator"),
        QStringLiteral("New setting User Data->Operator->Pass Value: "),
        QStringLiteral("New setting User Data->Operator->Preset Values: "),
        QStringLiteral("New setting User Data->Operator->Reset to default value each scan: False"),
    };
    EXPECT_EQ(added, expected);
    // The same two snapshots the other way round turn the new settings into removed ones.
    const QStringList removed = SettingChanges(two, one);
    ASSERT_EQ(removed.size(), 8);
    for (const QString& line : removed)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Removed setting User Data->Operator->"))) << line.toStdString();

    // Two definitions with one ID: the second is told about and left out; the next one follows.
    SettingsSnapshot dup;
    app::UserDatumTemplate lot2 = datum(QStringLiteral("LotNo"), QStringLiteral("Lot"));
    AddUserDataSettings(dup, QStringLiteral("User Data"), {lot, lot2, op}, dialogs, nullptr);
    // Eight entries for the lot and eight for the operator. The duplicate adds none, and it does
    // not stop the datum after it from being added.
    EXPECT_EQ(dup.size(), 16);
    // The first definition wins: its title "Lot no." is not overwritten by "Lot".
    EXPECT_EQ(dup.value(QStringLiteral("User Data->LotNo->Item Title")), QStringLiteral("Lot no."));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(dialogs.asked[0].text.endsWith(QStringLiteral(": user data change not logged")))
        << dialogs.asked[0].text.toStdString();
}

// Checks the entries of one report type, first without and then with the ability to append to a
// file.
TEST(SettingsAudit, ReportTypeEntries)
{
    ReportTypeSettings r;
    r.name = QStringLiteral("Verification report");
    r.useDateTime = true;
    r.directory = QStringLiteral("/srv/reports/");
    SettingsSnapshot snap;
    AddReportTypeSettings(snap, QStringLiteral("Reports"), r);
    // Settings that were never assigned are written too, with their defaults, so the number does
    // not depend on what was filled in above.
    EXPECT_EQ(snap.size(), 10);
    EXPECT_EQ(snap.value(QStringLiteral("Reports->Verification report->File Name->Use Date && Time")),
              QStringLiteral("True"));
    EXPECT_EQ(snap.value(QStringLiteral("Reports->Verification report->File Name->Directory")),
              QStringLiteral("/srv/reports/"));
    EXPECT_EQ(snap.value(QStringLiteral("Reports->Verification report->Show In Menu")), QStringLiteral("False"));

    r.canAppend = true;
    r.appendFileName = QStringLiteral("/srv/reports/all.csv");
    // A new snapshot, so that the count below covers this call alone.
    SettingsSnapshot appending;
    AddReportTypeSettings(appending, QStringLiteral("Reports"), r);
    // The ability to append adds two entries to the ten, the file and the switch.
    EXPECT_EQ(appending.size(), 12);
    EXPECT_EQ(appending.value(QStringLiteral("Reports->Verification report->Append->File")),
              QStringLiteral("/srv/reports/all.csv"));
    // Naming a file does not turn appending on: the switch is a setting of its own and keeps its
    // default.
    EXPECT_EQ(appending.value(QStringLiteral("Reports->Verification report->Append->Enable")), QStringLiteral("False"));
}

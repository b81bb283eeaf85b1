// The settings controls: their stored properties go to the settings file and back as the file
// spells them, and their buttons ask the operator through the dialog service.
#include "../src/settings_widgets.h"

#include "harness/scripted_dialogs.h"
#include "harness/station.h"

#include "hbx/app/ini_prop_storage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace hbx;
using namespace hbx::ui;

namespace {

// A form holding one control of each kind, bound to a settings file as the settings dialog binds its own.
struct Form {
    // The window is the parent of the four controls and deletes them, so the raw pointers stay
    // valid for as long as the form lives.
    explicit Form(test::ScriptedDialogs& dialogs)
        : colour(new ColorButton(dialogs, QStringLiteral("Fail"), &window)),
          file(new FileNameEdit(dialogs, &window)),
          dir(new DirectoryEdit(dialogs, &window)),
          group(new RadioGroup(QStringLiteral("Measurement System"), &window))
    {
        // Object names matter here: the window's name ends up in the section,
        // [TApplication.FrmWidgets], and storage() finds each control by its own name.
        window.setObjectName(QStringLiteral("FrmWidgets"));
        colour->setObjectName(QStringLiteral("CBFail"));
        file->setObjectName(QStringLiteral("FNEAuditLogFile"));
        dir->setObjectName(QStringLiteral("DEAutoSaveDir"));
        group->setObjectName(QStringLiteral("RGMeasurementSystem"));
        // Items must exist before an index is restored, because an index outside the item list
        // selects nothing.
        group->setItems({QStringLiteral("Metric"), QStringLiteral("Imperial")});
        auto* column = new QVBoxLayout(&window);
        // The casts give the braced list one element type; four different pointer types would not
        // deduce.
        for (QWidget* w : {static_cast<QWidget*>(colour), static_cast<QWidget*>(file), static_cast<QWidget*>(dir),
                           static_cast<QWidget*>(group)})
            column->addWidget(w);
    }

    // Binds one property of each control under a key made of object name and property name, such
    // as CBFail_ButtonColor. The result holds a pointer to the window, so it must not outlive the
    // form.
    std::unique_ptr<app::JEXIniPropStorage> storage(const QString& iniFile)
    {
        auto s = std::make_unique<app::JEXIniPropStorage>(&window, iniFile);
        s->Bind(QStringLiteral("CBFail"), QStringLiteral("ButtonColor"), "ButtonColor");
        s->Bind(QStringLiteral("FNEAuditLogFile"), QStringLiteral("FileName"), "FileName");
        s->Bind(QStringLiteral("DEAutoSaveDir"), QStringLiteral("Directory"), "Directory");
        s->Bind(QStringLiteral("RGMeasurementSystem"), QStringLiteral("ItemIndex"), "ItemIndex");
        return s;
    }

    // Declared before the controls because members are initialised in declaration order and each
    // control takes the window's address.
    QWidget window;
    ColorButton* colour;
    FileNameEdit* file;
    DirectoryEdit* dir;
    RadioGroup* group;
};

// The values a signal carried, in order.
template <typename Sender, typename Signal>
std::shared_ptr<QVariantList> record(Sender* sender, Signal signal)
{
    // The list is shared between the caller and the connected lambda, so it lives as long as
    // either needs it. fromValue takes a single value, so this suits signals with one argument.
    auto seen = std::make_shared<QVariantList>();
    QObject::connect(sender, signal, sender, [seen](auto... args) { seen->append(QVariant::fromValue(args...)); });
    return seen;
}
// Counts emissions and ignores what they carry: the lambda takes no parameters, so it connects to
// a signal with any argument list.
template <typename Sender, typename Signal>
std::shared_ptr<int> count(Sender* sender, Signal signal)
{
    auto n = std::make_shared<int>(0);
    QObject::connect(sender, signal, sender, [n] { ++*n; });
    return n;
}

} // namespace

TEST(SettingsWidgets, StoredPropertiesRoundTripThroughTheSettingsFile)
{
    QTemporaryDir tmp;
    const QString ini = tmp.filePath(QStringLiteral("jexgui.ini"));
    test::ScriptedDialogs dialogs;
    {
        // This scope destroys the first form before the file is read, so the second form can get
        // its values from the file alone.
        Form form(dialogs);
        // Red is the low byte: 0xE6 is 230, and 0x17 is 23 for both green and blue. In decimal
        // that is 23*65536 + 23*256 + 230 = 1513446, the number expected in the file.
        form.colour->SetButtonColor(0x1717E6);
        form.file->SetFileName(QStringLiteral("/var/log/jex audit.log"));
        // The trailing slash has to survive both the save and the restore.
        form.dir->SetDirectory(QStringLiteral("/home/op/scans/"));
        form.group->SetItemIndex(1);
        form.storage(ini)->Save();
    }
    const QByteArray text = test::readFile(ini);
    EXPECT_TRUE(text.contains("[TApplication.FrmWidgets]")) << text.constData();
    EXPECT_TRUE(text.contains("CBFail_ButtonColor=1513446")) << text.constData(); // decimal $00BBGGRR
    EXPECT_TRUE(text.contains("FNEAuditLogFile_FileName=/var/log/jex audit.log")) << text.constData();
    EXPECT_TRUE(text.contains("DEAutoSaveDir_Directory=/home/op/scans/")) << text.constData();
    EXPECT_TRUE(text.contains("RGMeasurementSystem_ItemIndex=1")) << text.constData();

    Form again(dialogs);
    EXPECT_EQ(again.group->ItemIndex(), -1); // nothing selected before the restore
    // The form's constructor has already filled the radio group, so the stored index 1 has a
    // button to check.
    again.storage(ini)->Restore();
    EXPECT_EQ(again.colour->ButtonColor(), 0x1717E6u);
    EXPECT_EQ(again.colour->color(), QColor(230, 23, 23));
    EXPECT_EQ(again.file->FileName(), QStringLiteral("/var/log/jex audit.log"));
    EXPECT_EQ(again.dir->Directory(), QStringLiteral("/home/op/scans/"));
    EXPECT_EQ(again.group->ItemIndex(), 1);
    EXPECT_TRUE(again.group->button(1)->isChecked());
    EXPECT_FALSE(again.group->button(0)->isChecked());
}

TEST(SettingsWidgets, ColourChosenByTheOperator)
{
    test::ScriptedDialogs dialogs;
    Form form(dialogs);
    form.colour->SetButtonColor(0x1717E6);
    // Connected after the first colour is set, so the count covers the operator's choices and not
    // the setup.
    const auto changed = count(form.colour, &ColorButton::colorChanged);

    // Queues the answer for the next colour dialog. One answer is queued for two clicks, so the
    // second dialog returns without a choice.
    dialogs.colours.push_back(QColor(255, 0, 0));
    form.colour->click();
    // Stops the test here if no dialog was asked, since the next lines index the first entry.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, QStringLiteral("colour"));
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Select colour")); // one dialog for every button
    EXPECT_EQ(form.colour->ButtonColor(), 0x0000FFu);
    EXPECT_EQ(*changed, 1);
    // The swatch shows the new colour.
    const QImage swatch = form.colour->icon().pixmap(form.colour->iconSize()).toImage();
    // Sampled at the centre, away from any border the swatch may have.
    EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2), QColor(255, 0, 0));

    form.colour->click(); // cancelled: nothing changes
    EXPECT_EQ(form.colour->ButtonColor(), 0x0000FFu);
    EXPECT_EQ(*changed, 1);

    // The top byte 0xFF is dropped, which leaves 0x17E617.
    form.colour->SetButtonColor(0xFF17E617); // a top byte is not a colour
    EXPECT_EQ(form.colour->ButtonColor(), 0x17E617u);
}

TEST(SettingsWidgets, BrowseButtonsAskAndFillTheEdit)
{
    test::ScriptedDialogs dialogs;
    Form form(dialogs);
    form.file->kind = FileNameEdit::Kind::Save;
    form.file->dialogTitle = QStringLiteral("Export audit log");
    form.file->initialDir = QStringLiteral("/srv/exports");
    const auto clicked = count(form.file, &FileNameEdit::buttonClicked);
    const auto fileChanged = record(form.file, &FileNameEdit::fileNameChanged);

    dialogs.files.push_back(QStringLiteral("/srv/exports/a.csv"));
    form.file->button()->click();
    EXPECT_EQ(*clicked, 1);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Export audit log"));
    EXPECT_EQ(dialogs.asked[0].start, QStringLiteral("/srv/exports")); // empty edit: the initial folder
    EXPECT_EQ(form.file->FileName(), QStringLiteral("/srv/exports/a.csv"));
    // Choosing a file reports the new name once, not once for the dialog and again for the edit.
    EXPECT_EQ(fileChanged->size(), 1);

    // The kind is read at each click, so one control can change from a save dialog to an open
    // dialog. The edit now holds a path, which takes over from the initial folder as the starting
    // point.
    form.file->kind = FileNameEdit::Kind::Open;
    form.file->button()->click(); // cancelled
    EXPECT_EQ(dialogs.asked[1].kind, QStringLiteral("open"));
    EXPECT_EQ(dialogs.asked[1].start, QStringLiteral("/srv/exports/a.csv"));
    EXPECT_EQ(form.file->FileName(), QStringLiteral("/srv/exports/a.csv"));

    form.file->lineEdit()->setText(QStringLiteral("typed.csv")); // typing reports too
    // One report came from the chosen file and one from the typed text; the cancelled dialog added
    // none.
    ASSERT_EQ(fileChanged->size(), 2);
    EXPECT_EQ(fileChanged->at(1).toString(), QStringLiteral("typed.csv"));

    const auto dirChanged = record(form.dir, &DirectoryEdit::directoryChanged);
    dialogs.directories.push_back(QStringLiteral("/home/op/scans"));
    form.dir->button()->click();
    EXPECT_EQ(dialogs.asked[2].kind, QStringLiteral("directory"));
    // The directory edit is still empty, so browsing starts in the home folder.
    EXPECT_EQ(dialogs.asked[2].start, QDir::homePath());
    EXPECT_EQ(form.dir->Directory(), QStringLiteral("/home/op/scans"));
    EXPECT_EQ(dirChanged->size(), 1);
}

TEST(SettingsWidgets, RadioGroupSelection)
{
    RadioGroup group(QStringLiteral("When no plugins recommend an aperture (2D)"));
    const auto changed = record(&group, &RadioGroup::itemIndexChanged);
    group.setItems({QStringLiteral("Warn and use default"), QStringLiteral("Use default silently"),
                    QStringLiteral("Show prompt")});
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(group.itemText(2), QStringLiteral("Show prompt"));
    // Index 3 is one past the last of three items and gives an empty text.
    EXPECT_EQ(group.itemText(3), QString());

    group.SetItemIndex(2);
    EXPECT_EQ(group.ItemIndex(), 2);
    group.button(0)->click(); // the operator's choice
    EXPECT_EQ(group.ItemIndex(), 0);
    EXPECT_FALSE(group.button(2)->isChecked());
    // Setting the index from code reports just as a click does: first 2, then 0. Filling the empty
    // group reported nothing.
    ASSERT_EQ(changed->size(), 2);
    EXPECT_EQ(changed->at(1).toInt(), 0);

    group.SetItemIndex(7); // out of range: none
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(changed->last().toInt(), -1);

    // Selects a valid row again, so that the -1 seen next must come from setItems. Index 2 does
    // not exist in a list of two.
    group.SetItemIndex(2);
    group.setItems({QStringLiteral("Metric"), QStringLiteral("Imperial")}); // the selection is gone
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(changed->last().toInt(), -1);
    EXPECT_EQ(group.items().size(), 2);
    group.SetItemIndex(1);
    // The selection is kept by position, not by text: index 1 still exists although its caption
    // changed.
    group.setItems({QStringLiteral("Metric"), QStringLiteral("Imperial (in)")}); // kept
    EXPECT_EQ(group.ItemIndex(), 1);
}

TEST(SettingsWidgets, DateEditMayBeBlank)
{
    DateEdit edit;
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_FALSE(edit.optionalDate().isValid());
    // Trimmed, so a blank state displayed as spaces also passes.
    EXPECT_EQ(edit.text().trimmed(), QString());

    edit.setOptionalDate(QDate(2026, 3, 10));
    EXPECT_EQ(edit.text(), QStringLiteral("2026-03-10"));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // A single Delete clears the whole date, not just one section.
    QApplication::sendEvent(&edit, &del);
    EXPECT_TRUE(edit.isEmpty());

    // Stepping from blank starts at today (a year on: the year is the section stepped), not at the
    // blank state's date.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&edit, &up);
    EXPECT_FALSE(edit.isEmpty());
    EXPECT_EQ(edit.date(), QDate::currentDate().addYears(1));
}

// The user-data entry window: OK only while every datum that needs content has it, rows of the
// settings and of a loaded scan merged by Id, rows dropped by source, and drop-down lists that still
// offer the default.
#include "../src/frm_user_data.h"

#include "harness/widget_probes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace hbx;
using namespace hbx::ui;

namespace {

app::UserDatumTemplate datum(const QString& id, QStringList presets = {}, bool allowBlank = false, bool allowEdit = true)
{
    app::UserDatumTemplate t;
    t.Id = id;
    t.Title = id;
    t.PresetValues = std::move(presets);
    t.AllowBlank = allowBlank;
    t.AllowEdit = allowEdit;
    return t;
}

QStringList ids(const FrmUserData& f)
{
    QStringList out;
    for (int i = 0; i < f.Count(); ++i)
        out << f.GetDatum(i)->Id;
    return out;
}

} // namespace

// Whatever the value control, an empty required datum holds OK back until the operator gives it a
// value, and clearing it again disables OK again. A datum that may stay blank never holds it back.
TEST(UserDataEntry, RequiredDatumKeepsOkDisabledUntilGiven)
{
    struct Case {
        const char* name;
        QStringList presets;
        bool allowEdit;
        void (*give)(UserDatumEntry&);
        void (*clear)(UserDatumEntry&);
    };
    const Case cases[] = {
        {"edit box", {}, true, [](UserDatumEntry& e) { e.EBValue->setText(QStringLiteral("B42")); },
         [](UserDatumEntry& e) { e.EBValue->clear(); }},
        {"free-typing list", {QStringLiteral("B1")}, true,
         [](UserDatumEntry& e) { e.CBValue->setEditText(QStringLiteral("B42")); },
         [](UserDatumEntry& e) { e.CBValue->setEditText(QString()); }},
        {"drop-down list", {QStringLiteral("B1"), QStringLiteral("B2")}, false,
         [](UserDatumEntry& e) { e.CBValue->setCurrentIndex(1); },
         [](UserDatumEntry& e) { e.CBValue->setCurrentIndex(-1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrmUserData f;
        f.UpdateDatum(datum(QStringLiteral("Operator"), {}, true), true);
        f.UpdateDatum(datum(QStringLiteral("Batch"), c.presets, false, c.allowEdit), true);
        f.show();
        UserDatumEntry* e = f.FindEntry(QStringLiteral("Batch"));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->CBValue == nullptr, c.presets.isEmpty());
        EXPECT_EQ(e->EBValue == nullptr, !c.presets.isEmpty());
        EXPECT_EQ(e->LTitle->buddy(), e->CBValue != nullptr ? static_cast<QWidget*>(e->CBValue) : e->EBValue);
        EXPECT_FALSE(test::okEnabled(f.ButtonPanel1));
        c.give(*e);
        EXPECT_TRUE(test::okEnabled(f.ButtonPanel1));
        EXPECT_FALSE(e->Template.Value.isEmpty());
        c.clear(*e);
        EXPECT_FALSE(test::okEnabled(f.ButtonPanel1));
    }
}

// The settings are read at start-up, a scan is loaded later: its datum of the same Id joins the row,
// adds its preset values to the list and brings its value.
TEST(UserDataEntry, ScanAndSettingsRowsOfOneIdMerge)
{
    FrmUserData f;
    app::UserDatumTemplate s = datum(QStringLiteral("Batch"), {QStringLiteral("A"), QStringLiteral("B")});
    s.Default = QStringLiteral("A");
    EXPECT_TRUE(f.UpdateDatum(s, true));
    EXPECT_EQ(f.GetDatum(0)->Value, QStringLiteral("A"));

    app::UserDatumTemplate scan = datum(QStringLiteral("Batch"), {QStringLiteral("B"), QStringLiteral("C")});
    scan.Title = QStringLiteral("Batch no.");
    scan.Value = QStringLiteral("C");
    scan.AllowBlank = true; // the settings' rules stay
    EXPECT_FALSE(f.UpdateDatum(scan, false));

    ASSERT_EQ(f.Count(), 1);
    const UserDatumEntry* e = f.FindEntry(QStringLiteral("Batch"));
    EXPECT_EQ(e->Template.PresetValues, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(test::comboItems(e->CBValue), e->Template.PresetValues);
    EXPECT_EQ(e->CBValue->currentText(), QStringLiteral("C"));
    EXPECT_EQ(e->Template.Value, QStringLiteral("C"));
    EXPECT_EQ(e->LTitle->text(), QStringLiteral("Batch no."));
    EXPECT_FALSE(e->Template.AllowBlank);
    EXPECT_TRUE(e->Template.FromScan && e->Template.FromSettings);
    EXPECT_EQ(f.FindEntry(QStringLiteral("batch")), nullptr);
    EXPECT_EQ(f.GetDatum(1), nullptr);
    EXPECT_EQ(f.GetDatum(-1), nullptr);
}

// Rows by source: settings only, both, scan only.
TEST(UserDataEntry, RowsRemovedBySource)
{
    const auto fill = [](FrmUserData& f) {
        f.UpdateDatum(datum(QStringLiteral("S")), true);
        f.UpdateDatum(datum(QStringLiteral("M")), true);
        f.UpdateDatum(datum(QStringLiteral("M")), false);
        f.UpdateDatum(datum(QStringLiteral("C")), false);
    };
    {
        FrmUserData f;
        fill(f);
        f.RemoveSettingsEntries();
        EXPECT_EQ(ids(f), (QStringList{QStringLiteral("M"), QStringLiteral("C")}));
        EXPECT_TRUE(f.GetDatum(0)->FromScan);
        EXPECT_FALSE(f.GetDatum(0)->FromSettings);
        // Now a scan row only, it goes with the scan.
        f.RemoveScanEntries();
        EXPECT_EQ(f.Count(), 0);
    }
    {
        FrmUserData f;
        fill(f);
        f.RemoveScanEntries();
        EXPECT_EQ(ids(f), (QStringList{QStringLiteral("S"), QStringLiteral("M")}));
        EXPECT_FALSE(f.GetDatum(1)->FromScan);
    }
    {
        FrmUserData f;
        fill(f);
        EXPECT_TRUE(f.RemoveDatum(QStringLiteral("S"), false));
        EXPECT_FALSE(f.RemoveDatum(QStringLiteral("M"), false)); // the loaded scan still holds it
        EXPECT_FALSE(f.RemoveDatum(QStringLiteral("X"), false));
        EXPECT_EQ(ids(f), (QStringList{QStringLiteral("M"), QStringLiteral("C")}));
        // Its definition is gone: the scan's rows take it along.
        f.RemoveScanEntries();
        EXPECT_EQ(f.Count(), 0);
        fill(f);
        EXPECT_TRUE(f.RemoveDatum(QStringLiteral("M"), true));
        EXPECT_EQ(ids(f), (QStringList{QStringLiteral("S"), QStringLiteral("C")}));
    }
}

TEST(UserDataEntry, DropDownListOffersDefaultMissingFromPresets)
{
    FrmUserData f;
    app::UserDatumTemplate t = datum(QStringLiteral("Shift"), {QStringLiteral("Early"), QStringLiteral("Late")}, false,
                                     false);
    t.Default = QStringLiteral("Night");
    f.UpdateDatum(t, true);
    const UserDatumEntry* e = f.FindEntry(QStringLiteral("Shift"));
    ASSERT_NE(e->CBValue, nullptr);
    EXPECT_FALSE(e->CBValue->isEditable());
    EXPECT_EQ(test::comboItems(e->CBValue),
              (QStringList{QStringLiteral("Early"), QStringLiteral("Late"), QStringLiteral("Night")}));
    EXPECT_EQ(e->CBValue->currentText(), QStringLiteral("Night"));
    EXPECT_EQ(e->Template.Value, QStringLiteral("Night"));
    EXPECT_TRUE(test::okEnabled(f.ButtonPanel1));
    // The stored list stays the definition's.
    EXPECT_EQ(e->Template.PresetValues, (QStringList{QStringLiteral("Early"), QStringLiteral("Late")}));
}

// A definition that loses its presets becomes an edit box and one that gains them a list; the value
// carries over, and each new scan resets only the rows that ask for it.
TEST(UserDataEntry, ControlsFollowTheDefinitionAndDefaultsOnNew)
{
    FrmUserData f;
    app::UserDatumTemplate t = datum(QStringLiteral("Lot"));
    t.Default = QStringLiteral("L1");
    t.DefaultOnNew = true;
    f.UpdateDatum(t, true);
    f.UpdateDatum(datum(QStringLiteral("Line")), true);
    UserDatumEntry* lot = f.FindEntry(QStringLiteral("Lot"));
    UserDatumEntry* line = f.FindEntry(QStringLiteral("Line"));
    ASSERT_NE(lot->EBValue, nullptr);
    EXPECT_EQ(lot->EBValue->text(), QStringLiteral("L1"));

    t.PresetValues = QStringList{QStringLiteral("L1"), QStringLiteral("L2")};
    f.UpdateDatum(t, true);
    ASSERT_NE(lot->CBValue, nullptr);
    EXPECT_EQ(lot->EBValue, nullptr);
    EXPECT_EQ(lot->LTitle->buddy(), lot->CBValue);
    lot->CBValue->setCurrentIndex(1);
    line->EBValue->setText(QStringLiteral("7"));
    EXPECT_EQ(lot->Template.Value, QStringLiteral("L2"));

    f.ApplyDefaultsOnNew();
    EXPECT_EQ(lot->CBValue->currentText(), QStringLiteral("L1"));
    EXPECT_EQ(lot->Template.Value, QStringLiteral("L1"));
    EXPECT_EQ(line->Template.Value, QStringLiteral("7"));

    t.PresetValues.clear();
    f.UpdateDatum(t, true);
    ASSERT_NE(lot->EBValue, nullptr);
    EXPECT_EQ(lot->CBValue, nullptr);
    EXPECT_EQ(lot->EBValue->text(), QStringLiteral("L1"));
}

// The user-datum editor: which definitions can be confirmed, the preset values offered in the default
// and pass-value lists once the memo is left, and the definition read back with an identifier made
// from its (possibly new) title.
#include "../src/frm_edit_user_datum.h"

#include "harness/widget_probes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace hbx;
using namespace hbx::ui;

namespace {

void leaveMemo(FrmEditUserDatum& f)
{
    QFocusEvent e(QEvent::FocusOut);
    QCoreApplication::sendEvent(f.MPresetValues, &e);
}

} // namespace

// OK needs a title and some way for the operator to give a value: blank allowed, free typing, a
// default, or a preset value to choose.
TEST(EditUserDatum, ConfirmedOnlyWhenAValueCanBeGiven)
{
    struct Case {
        const char* name;
        QString title;
        bool allowBlank, allowEdit;
        QString defaultValue, memo;
        bool ok;
    };
    const Case cases[] = {
        {"no way to give a value", "Batch", false, false, "", "", false},
        {"memo of blank lines only", "Batch", false, false, "", "\n\n", false},
        {"blank allowed", "Batch", true, false, "", "", true},
        {"free typing", "Batch", false, true, "", "", true},
        {"a default", "Batch", false, false, "B1", "", true},
        {"a preset value", "Batch", false, false, "", "\nB1\n", true},
        {"no title", "", true, true, "B1", "B1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrmEditUserDatum f;
        f.ClearDatum();
        f.ETitle->setText(c.title);
        f.CBAllowBlank->setChecked(c.allowBlank);
        f.CBAllowEdit->setChecked(c.allowEdit);
        f.CBDefault->setEditText(c.defaultValue);
        f.MPresetValues->setPlainText(c.memo);
        EXPECT_EQ(test::okEnabled(f.ButtonPanel1), c.ok);
    }
}

TEST(EditUserDatum, OkWaitsForAChangeAfterShowing)
{
    FrmEditUserDatum f;
    app::UserDatumTemplate t;
    t.Id = QStringLiteral("Batch");
    t.Title = QStringLiteral("Batch");
    t.AllowEdit = true;
    f.SetDatum(t);
    f.show();
    EXPECT_FALSE(test::okEnabled(f.ButtonPanel1));
    f.ETitle->setText(QStringLiteral("Batch no"));
    EXPECT_TRUE(test::okEnabled(f.ButtonPanel1));
}

TEST(EditUserDatum, PassValueOnlyWithCheckValue)
{
    FrmEditUserDatum f;
    EXPECT_FALSE(f.CBPassValue->isEnabled());
    f.CBCheckValue->setChecked(true);
    EXPECT_TRUE(f.CBPassValue->isEnabled());
    f.CBCheckValue->setChecked(false);
    EXPECT_FALSE(f.CBPassValue->isEnabled());
}

// The lists follow the memo when it is left, and what was already typed in them stays.
TEST(EditUserDatum, PresetsOfferedInBothListsOnLeavingTheMemo)
{
    FrmEditUserDatum f;
    f.CBDefault->setEditText(QStringLiteral("B2"));
    f.MPresetValues->setPlainText(QStringLiteral("B1\nB2\n\nB 3\n"));
    EXPECT_TRUE(test::comboItems(f.CBDefault).isEmpty());
    leaveMemo(f);
    const QStringList expected{QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B 3")};
    EXPECT_EQ(test::comboItems(f.CBDefault), expected);
    EXPECT_EQ(test::comboItems(f.CBPassValue), expected);
    EXPECT_EQ(f.CBDefault->currentText(), QStringLiteral("B2"));
    EXPECT_EQ(f.CBPassValue->currentText(), QString());
    EXPECT_EQ(f.GetDatum().PresetValues, expected);
}

TEST(EditUserDatum, EditedDefinitionReadBackWithIdentifierFromTitle)
{
    app::UserDatumTemplate t;
    t.Id = QStringLiteral("LotNo2");
    t.Title = QStringLiteral("lot no. 2");
    t.Default = QStringLiteral("L7");
    t.PassValue = QStringLiteral("L8");
    t.DefaultOnNew = true;
    t.AllowBlank = false;
    t.AllowEdit = false;
    t.CheckValue = true;
    t.PresetValues = QStringList{QStringLiteral("L7"), QStringLiteral("L8")};

    FrmEditUserDatum f;
    f.SetDatum(t);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit User Datum [LotNo2]"));
    EXPECT_EQ(test::comboItems(f.CBDefault), t.PresetValues);
    EXPECT_EQ(test::comboItems(f.CBPassValue), t.PresetValues);

    app::UserDatumTemplate back = f.GetDatum();
    EXPECT_EQ(back.Id, t.Id);
    EXPECT_EQ(back.Title, t.Title);
    EXPECT_EQ(back.Default, t.Default);
    EXPECT_EQ(back.PassValue, t.PassValue);
    EXPECT_EQ(back.DefaultOnNew, t.DefaultOnNew);
    EXPECT_EQ(back.AllowBlank, t.AllowBlank);
    EXPECT_EQ(back.AllowEdit, t.AllowEdit);
    EXPECT_EQ(back.CheckValue, t.CheckValue);
    EXPECT_EQ(back.PresetValues, t.PresetValues);

    // A new title gives a new identifier; keeping the old one is the settings' business.
    f.ETitle->setText(QStringLiteral("batch number"));
    EXPECT_EQ(f.GetDatum().Id, QStringLiteral("BatchNumber"));
    EXPECT_EQ(f.GetDatumTitle(), QStringLiteral("batch number"));

    f.ClearDatum();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Create User Datum"));
    back = f.GetDatum();
    EXPECT_TRUE(back.Title.isEmpty() && back.Default.isEmpty() && back.PassValue.isEmpty());
    EXPECT_TRUE(back.AllowBlank && back.AllowEdit && !back.CheckValue && !back.DefaultOnNew);
    EXPECT_TRUE(back.PresetValues.isEmpty() && f.CBDefault->count() == 0 && f.CBPassValue->count() == 0);
}

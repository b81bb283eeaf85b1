// The choice of "Ask User" plug-ins: one in a radio group or several in a check list, written back as
// the plug-ins' AlwaysShow; the flags left by one choice pre-select the next; nothing to ask shows
// nothing.
#include "../src/frm_choose_plugin.h"
#include "../src/settings_widgets.h"
#include "harness/scripted_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace hbx;
using namespace hbx::ui;

namespace {

// Two plug-ins the settings run anyway (one showing its page always) around two set to "Ask User".
app::TEnabledPluginArray plugins(bool pharmaBefore = false, bool retailBefore = false)
{
    return {{QStringLiteral("grade"), QStringLiteral("Grade only"), true, false},
            {QStringLiteral("pharma"), QStringLiteral("Pharma"), pharmaBefore, true},
            {QStringLiteral("lot"), QStringLiteral("Lot check"), false, false},
            {QStringLiteral("retail"), QStringLiteral("Retail"), retailBefore, true}};
}

std::vector<bool> alwaysShow(const app::TEnabledPluginArray& list)
{
    std::vector<bool> out;
    for (const app::TEnabledPlugin& p : list)
        out.push_back(p.AlwaysShow);
    return out;
}

QPushButton* ok(const FrmChoosePlugin& form)
{
    return form.BPPluginChoice->button(QDialogButtonBox::Ok);
}

QStringList checkListItems(const FrmChoosePlugin& form)
{
    QStringList out;
    for (int row = 0; row < form.CLBChoosePlugins->count(); ++row)
        out << form.CLBChoosePlugins->item(row)->text() +
                   (form.CLBChoosePlugins->item(row)->checkState() == Qt::Checked ? QStringLiteral(" [x]") : QString());
    return out;
}

void check(const FrmChoosePlugin& form, int row, bool on)
{
    form.CLBChoosePlugins->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Execute with the operator's part played while the dialog is shown; whether it was shown is noted.
bool execute(FrmChoosePlugin& form, app::TEnabledPluginArray& list, const std::function<void()>& operatorActs,
             bool* shown = nullptr)
{
    bool visible = false;
    QTimer::singleShot(0, &form, [&] {
        visible = form.isVisible();
        if (visible)
            operatorActs();
    });
    hbx::ui::test::ScriptedDialogs dialogs;
    const bool result = form.Execute(list, dialogs);
    QApplication::processEvents();
    if (shown != nullptr)
        *shown = visible;
    return result;
}

} // namespace

// Each row: the mode, the flags before, what the operator does, and the answer and flags after.
TEST(FrmChoosePlugin, ChoicesBecomeTheFlags)
{
    enum class Act { ChooseRow1, ChooseNone, CheckRows0And1, Confirm, Cancel };
    struct Case {
        const char* name;
        bool multiple;
        bool allowNone;
        bool pharmaBefore;
        bool retailBefore;
        bool okAtStart;
        Act act;
        bool result;
        std::vector<bool> after; // grade, pharma, lot, retail
    };
    const Case cases[] = {
        {"radio: the second", false, false, false, false, false, Act::ChooseRow1, true, {true, false, false, true}},
        {"radio: None", false, true, false, false, false, Act::ChooseNone, true, {true, false, false, false}},
        {"radio: pre-selected kept", false, false, true, false, true, Act::Confirm, true, {true, true, false, false}},
        {"radio: cancel", false, true, true, false, true, Act::Cancel, false, {true, false, false, false}},
        {"check: two", true, false, false, false, false, Act::CheckRows0And1, true, {true, true, false, true}},
        {"check: none allowed", true, true, false, false, true, Act::Confirm, true, {true, false, false, false}},
        {"check: pre-checked kept", true, false, false, true, true, Act::Confirm, true, {true, false, false, true}},
        {"check: cancel", true, false, true, true, true, Act::Cancel, false, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrmChoosePlugin form;
        app::TEnabledPluginArray list = plugins(c.pharmaBefore, c.retailBefore);
        form.Prepare(list, c.multiple, c.allowNone);
        // Every "Ask User" plug-in is off until the operator chooses it; the others keep their flags.
        EXPECT_EQ(alwaysShow(list), (std::vector<bool>{true, false, false, false}));
        bool shown = false;
        const bool result = execute(
            form, list,
            [&] {
                EXPECT_EQ(ok(form)->isEnabled(), c.okAtStart);
                switch (c.act) {
                case Act::ChooseRow1:
                    form.RGChoosePlugin->button(1)->click();
                    break;
                case Act::ChooseNone:
                    form.RGChoosePlugin->button(int(form.RGChoosePlugin->items().size()) - 1)->click();
                    break;
                case Act::CheckRows0And1:
                    check(form, 0, true);
                    check(form, 1, true);
                    break;
                case Act::Confirm:
                case Act::Cancel:
                    break;
                }
                if (c.act == Act::Cancel)
                    form.BPPluginChoice->button(QDialogButtonBox::Cancel)->click();
                else
                    ok(form)->click();
            },
            &shown);
        EXPECT_TRUE(shown);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(alwaysShow(list), c.after);
    }
}

// The radio group lists the "Ask User" plug-ins in order, "None" last when allowed; the check list
// shows the earlier choice checked, and without "None" allowed OK follows the checks.
TEST(FrmChoosePlugin, ItemsAndOkState)
{
    FrmChoosePlugin form;
    app::TEnabledPluginArray list = plugins(false, true);
    form.Prepare(list, false, true);
    EXPECT_EQ(form.RGChoosePlugin->items(),
              (QStringList{QStringLiteral("Pharma"), QStringLiteral("Retail"), QStringLiteral("None")}));
    EXPECT_EQ(form.RGChoosePlugin->ItemIndex(), 1);
    EXPECT_EQ(form.LChoosePlugin->text(), QStringLiteral("Choose an application specification plugin to apply to this code."));
    EXPECT_TRUE(form.RGChoosePlugin->isVisibleTo(&form));
    EXPECT_FALSE(form.CLBChoosePlugins->isVisibleTo(&form));

    list = plugins(true, false);
    form.Prepare(list, true, false);
    EXPECT_EQ(checkListItems(form), (QStringList{QStringLiteral("Pharma [x]"), QStringLiteral("Retail")}));
    EXPECT_EQ(form.LChoosePlugin->text(), QStringLiteral("Choose application specification plugins to apply to this code."));
    EXPECT_FALSE(form.RGChoosePlugin->isVisibleTo(&form));
    EXPECT_TRUE(form.CLBChoosePlugins->isVisibleTo(&form));
    EXPECT_TRUE(ok(form)->isEnabled());
    check(form, 0, false);
    EXPECT_FALSE(ok(form)->isEnabled());
    check(form, 1, true);
    EXPECT_TRUE(ok(form)->isEnabled());

    // Radio mode without a pre-selection starts with no item chosen and OK disabled.
    list = plugins();
    form.Prepare(list, false, false);
    EXPECT_EQ(form.RGChoosePlugin->ItemIndex(), -1);
    EXPECT_FALSE(ok(form)->isEnabled());
    form.RGChoosePlugin->button(0)->click();
    EXPECT_TRUE(ok(form)->isEnabled());
}

// With no "Ask User" plug-in nothing is shown and the answer is yes, in both modes, also after a
// call that had something to ask.
TEST(FrmChoosePlugin, NothingToAskShowsNothing)
{
    FrmChoosePlugin form;
    app::TEnabledPluginArray asking = plugins();
    form.Prepare(asking, false, true);
    bool shown = false;
    EXPECT_FALSE(execute(form, asking, [&] { form.reject(); }, &shown));
    EXPECT_TRUE(shown);

    for (const bool multiple : {false, true}) {
        SCOPED_TRACE(multiple ? "check list" : "radio group");
        app::TEnabledPluginArray none = plugins();
        for (app::TEnabledPlugin& p : none)
            p.AskUser = false;
        form.Prepare(none, multiple, true);
        EXPECT_TRUE(execute(form, none, [&] { form.reject(); }, &shown));
        EXPECT_FALSE(shown);
        EXPECT_EQ(alwaysShow(none), (std::vector<bool>{true, false, false, false}));
    }
}

// The list the settings hold carries one code's choice to the next code as its pre-selection.
TEST(FrmChoosePlugin, ChoiceIsTheNextPreSelection)
{
    FrmChoosePlugin form;
    app::TEnabledPluginArray list = plugins();
    form.Prepare(list, false, false);
    ASSERT_TRUE(execute(form, list, [&] {
        form.RGChoosePlugin->button(1)->click();
        ok(form)->click();
    }));
    form.Prepare(list, false, false);
    EXPECT_EQ(form.RGChoosePlugin->ItemIndex(), 1);
    EXPECT_TRUE(ok(form)->isEnabled());
}

// The aperture choice: the list of the plug-ins' recommendations, and the fallback with its two
// typed values checked against the settings' bounds (never pulled to a bound), their unit labels,
// and the defaults taken from the settings.
#include "../src/frm_aperture.h"
#include "../src/settings_widgets.h"
#include "../src/up_down.h"

#include "harness/station.h"
#include "hbx/ui/frm_settings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

using namespace hbx;
using namespace hbx::ui;

namespace {

const QString kMicro = QStringLiteral("\u00B5m");

// Types text into the edit key by key, as the operator would; the edit's validator and length apply.
void type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

void pressKey(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

struct FrmApertureTest : ::testing::Test {
    void SetUp() override
    {
        station.open();
        settings = std::make_unique<FrmSettings>(station.conf(), station.dialogs);
        settings->RGMeasurementSystem->SetItemIndex(0); // metric
        form = std::make_unique<FrmAperture>(*settings);
    }
    bool okEnabled() const { return form->ButtonPanel1->button(QDialogButtonBox::Ok)->isEnabled(); }

    test::Station station;
    std::unique_ptr<FrmSettings> settings;
    std::unique_ptr<FrmAperture> form;
};

} // namespace

TEST_F(FrmApertureTest, PercentageOfModuleSizeIsCheckedAgainstItsBounds)
{
    settings->RBDefAperturePercMod->setChecked(true);
    struct Case {
        double moduleSize;
        const char* typed;
        int32_t aperture;
        QString units;
    };
    const Case cases[] = {
        {250, "60", 150, QStringLiteral("% = 150 ") + kMicro + QStringLiteral(" (06)")},
        {250, "50", 125, QStringLiteral("% = 125 ") + kMicro + QStringLiteral(" (05)")},
        {250, "80", 200, QStringLiteral("% = 200 ") + kMicro + QStringLiteral(" (08)")},
        {252.5, "60", 152, QStringLiteral("% = 152 ") + kMicro + QStringLiteral(" (06)")}, // 151.5 rounds up
        {250, "45", -1, QStringLiteral("%")},
        {250, "81", -1, QStringLiteral("%")},
        {250, "", -1, QStringLiteral("%")},
        {250, "6a0", 150, QStringLiteral("% = 150 ") + kMicro + QStringLiteral(" (06)")}, // the letter is refused
        {250, "0600", 150, QStringLiteral("% = 150 ") + kMicro + QStringLiteral(" (06)")}, // "060": three at most
        // No measured module size gives no aperture, rather than a 0 µm one.
        {0, "60", -1, QStringLiteral("%")},
        // 60 % of a 20 mm module is more than the decode manager grades with: its largest, 10 mm.
        {20000, "60", 10000, QStringLiteral("% = 10000 ") + kMicro + QStringLiteral(" (394)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moduleSize << " µm at '" << c.typed << "'");
        form->SetFallback(250, c.moduleSize);
        ASSERT_TRUE(form->RBUsePercMod->isChecked());
        ASSERT_TRUE(form->EdtPercMod->isEnabled());
        type(form->EdtPercMod, QString::fromLatin1(c.typed));
        EXPECT_EQ(form->GetAperture(), c.aperture);
        EXPECT_EQ(okEnabled(), c.aperture >= 0);
        EXPECT_EQ(form->LPercModUnits->text(), c.units);
    }
}

// A spin box would turn 3001 into 3000; here it disables OK and the dialog chooses nothing.
TEST_F(FrmApertureTest, FixedValueIsCheckedAgainstItsBounds)
{
    settings->RBDefApertureFixed->setChecked(true);
    struct Case {
        bool metric;
        const char* typed;
        int32_t aperture;
        QString units;
    };
    const Case cases[] = {
        {true, "", -1, kMicro},
        {true, "74", -1, kMicro},
        {true, "75", 75, kMicro + QStringLiteral(" (03)")},
        {true, "3000", 3000, kMicro + QStringLiteral(" (118)")},
        {true, "3001", -1, kMicro},
        {true, "30001", 3000, kMicro + QStringLiteral(" (118)")}, // four characters at most
        {false, "200", 200, kMicro + QStringLiteral(" = 7.9 mil (08)")},
        {false, "3001", -1, kMicro},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.metric ? "metric " : "imperial ") << "'" << c.typed << "'");
        settings->RGMeasurementSystem->SetItemIndex(c.metric ? 0 : 1);
        form->SetFallback(250, 250);
        ASSERT_TRUE(form->RBUseCustom->isChecked());
        type(form->EdtCustom, QString::fromLatin1(c.typed));
        EXPECT_EQ(form->GetAperture(), c.aperture);
        EXPECT_EQ(okEnabled(), c.aperture >= 0);
        EXPECT_EQ(form->LCustomUnits->text(), c.units);
    }
}

// The settings' default kind picks the radio button and their values fill the edits (80 % and 200 µm
// when a setting is invalid); only the chosen kind's edit can be typed into, and switching kinds
// sets OK by the chosen value.
TEST_F(FrmApertureTest, FallbackStartsFromTheSettings)
{
    settings->EdtDefAperturePerc->setText(QStringLiteral("90"));
    settings->EdtDefApertureFixed->setText(QStringLiteral("150"));
    settings->RBDefApertureISO->setChecked(true);
    form->SetFallback(254, 250);
    EXPECT_TRUE(form->GBFallback->isVisibleTo(form.get()));
    EXPECT_FALSE(form->LBApertures->isVisibleTo(form.get()));
    EXPECT_EQ(form->LPrompt->text(),
              QStringLiteral("No recommendations from plugins, please select which aperture should be used for verification:"));
    EXPECT_EQ(form->RBUseBackend->text(), QStringLiteral("ISO/IEC 15415: 254 ") + kMicro + QStringLiteral(" (10)"));
    EXPECT_TRUE(form->RBUseBackend->isChecked());
    EXPECT_EQ(form->EdtPercMod->text(), QStringLiteral("80"));
    EXPECT_EQ(form->EdtCustom->text(), QStringLiteral("150"));
    EXPECT_FALSE(form->EdtPercMod->isEnabled());
    EXPECT_FALSE(form->EdtCustom->isEnabled());
    EXPECT_EQ(form->GetAperture(), 254);
    EXPECT_TRUE(okEnabled());

    // An invalid percentage disables OK only while that kind is chosen.
    form->RBUsePercMod->setChecked(true);
    EXPECT_TRUE(form->EdtPercMod->isEnabled());
    EXPECT_EQ(form->GetAperture(), 200);
    type(form->EdtPercMod, QStringLiteral("45"));
    EXPECT_FALSE(okEnabled());
    form->RBUseCustom->setChecked(true);
    EXPECT_FALSE(form->EdtPercMod->isEnabled());
    EXPECT_TRUE(form->EdtCustom->isEnabled());
    EXPECT_TRUE(okEnabled());
    EXPECT_EQ(form->GetAperture(), 150);
    form->RBUsePercMod->setChecked(true);
    EXPECT_FALSE(okEnabled());
    EXPECT_EQ(form->GetAperture(), -1);

    // The up-down steps within the settings' bounds.
    form->UDPercMod->step(-1);
    EXPECT_EQ(form->EdtPercMod->text(), QStringLiteral("50"));
    EXPECT_TRUE(okEnabled());
    EXPECT_EQ(form->GetAperture(), 125);

    // The next code starts from the settings again, and a new module size counts.
    settings->EdtDefAperturePerc->setText(QStringLiteral("60"));
    settings->RBDefAperturePercMod->setChecked(true);
    form->SetFallback(254, 300);
    EXPECT_EQ(form->EdtPercMod->text(), QStringLiteral("60"));
    EXPECT_EQ(form->GetAperture(), 180);
    EXPECT_TRUE(okEnabled());
}

// Enter in the list without moving the selection takes the first line; Escape cancels; the selection
// decides the aperture.
TEST_F(FrmApertureTest, RecommendationsInAList)
{
    const app::TApertureRecArray recs{{QStringLiteral("GS1 General"), 250},
                                      {QStringLiteral("Pharma"), 127},
                                      {QStringLiteral("Retail"), 152}};
    form->SetRecommendations(recs);
    EXPECT_FALSE(form->GBFallback->isVisibleTo(form.get()));
    EXPECT_TRUE(form->LBApertures->isVisibleTo(form.get()));
    EXPECT_EQ(form->LPrompt->text(), QStringLiteral("Multiple recommendations from plugins, please select which "
                                                    "aperture should be used for verification:"));
    ASSERT_EQ(form->LBApertures->count(), 3);
    EXPECT_EQ(form->LBApertures->item(0)->text(), QStringLiteral("GS1 General: 250 ") + kMicro + QStringLiteral(" (10)"));
    EXPECT_EQ(form->LBApertures->item(1)->text(), QStringLiteral("Pharma: 127 ") + kMicro + QStringLiteral(" (05)"));

    pressKey(form->LBApertures, Qt::Key_Return);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->GetAperture(), 250);

    form->setResult(QDialog::Rejected);
    form->LBApertures->setCurrentRow(2);
    pressKey(form->LBApertures, Qt::Key_Enter);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->GetAperture(), 152);

    pressKey(form->LBApertures, Qt::Key_Escape);
    EXPECT_EQ(form->result(), QDialog::Rejected);

    // A double-click takes the line clicked.
    form->show();
    QWidget* viewport = form->LBApertures->viewport();
    const QPointF at = form->LBApertures->visualItemRect(form->LBApertures->item(1)).center();
    for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                 QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->GetAperture(), 127);

    // Imperial units in the lines.
    settings->RGMeasurementSystem->SetItemIndex(1);
    form->SetRecommendations(recs);
    EXPECT_EQ(form->LBApertures->item(1)->text(), QStringLiteral("Pharma: 5.0 mil (05)"));
    EXPECT_EQ(form->GetAperture(), 250);

    form->SetRecommendations({});
    EXPECT_EQ(form->GetAperture(), -1);
    EXPECT_FALSE(okEnabled());
}

// One dialog serves every code: a fallback left with OK disabled does not carry over to a list.
TEST_F(FrmApertureTest, ListAfterAnInvalidFallbackCanBeConfirmed)
{
    settings->RBDefApertureFixed->setChecked(true);
    form->SetFallback(250, 250);
    type(form->EdtCustom, QStringLiteral("3001"));
    ASSERT_FALSE(okEnabled());
    form->SetRecommendations({{QStringLiteral("Pharma"), 127}, {QStringLiteral("Retail"), 152}});
    EXPECT_TRUE(okEnabled());
    EXPECT_EQ(form->GetAperture(), 127);
    form->SetFallback(250, 250);
    EXPECT_TRUE(okEnabled());
    EXPECT_EQ(form->GetAperture(), 200);
}

// The colour helpers the result displays share.
#include "../src/colours.h"
#include "../src/settings_widgets.h"

#include "harness/station.h"
#include "hbx/ui/frm_settings.h"

#include <gtest/gtest.h>

using hbx::ui::GetContrastTextColour;
using hbx::ui::GetStatusColour;
using hbx::ui::ScaleColour;

namespace {

struct ContrastCase {
    QColor background;
    QColor text;
};

// The factor applies to each channel on its own, and scaled is the exact colour expected, with no
// tolerance.
struct ScaleCase {
    QColor colour;
    double factor;
    QColor scaled;
};

} // namespace

TEST(Colours, ContrastTextIsBlackOnLightAndWhiteOnDark)
{
    const ContrastCase cases[] = {
        {QColor(255, 255, 0), Qt::black}, // yellow
        {QColor(0, 0, 255), Qt::white},   // blue
        {QColor(255, 0, 0), Qt::black},   // red is just light enough
        {QColor(0, 0, 0), Qt::white},
        {QColor(255, 255, 255), Qt::black},
        {QColor(128, 128, 128), Qt::black},
        // Dark enough with the green weight 0.7151; 0.7152 would make it black.
        {QColor(18, 136, 0), Qt::white},
    };
    // The rows have no name, so a failure prints the background as #rrggbb to tell which one it
    // was.
    for (const ContrastCase& c : cases)
        EXPECT_EQ(GetContrastTextColour(c.background), c.text) << c.background.name().toStdString();
}

TEST(Colours, DefaultColourKeepsItsContrastColour)
{
    // An invalid colour stands for no colour chosen, and it must come back invalid rather than
    // turn into black or white.
    EXPECT_FALSE(GetContrastTextColour(QColor()).isValid());
}

TEST(Colours, ScaleRoundsHalvesToEvenAndStopsAt255)
{
    // In the second row 200 x 1.5 = 300 stops at 255, while the other channels still scale to 150
    // and 15.
    const ScaleCase cases[] = {
        {QColor(5, 7, 9), 0.5, QColor(2, 4, 4)},    // 2.5 -> 2, 3.5 -> 4, 4.5 -> 4
        {QColor(200, 100, 10), 1.5, QColor(255, 150, 15)},
        {QColor(3, 1, 255), 1.0, QColor(3, 1, 255)},
        {QColor(10, 20, 30), 0.0, QColor(0, 0, 0)},
        {QColor(101, 33, 1), 0.3, QColor(30, 10, 0)}, // 30.3, 9.9, 0.3
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(ScaleColour(c.colour, c.factor), c.scaled) << c.colour.name().toStdString() << " x " << c.factor;
}

TEST(Colours, StatusColoursComeFromTheSettings)
{
    // The form is built from the station's configuration and dialogs, so the station is declared
    // first and destroyed last.
    hbx::ui::test::Station station;
    station.open();
    hbx::ui::FrmSettings settings(station.conf(), station.dialogs);
    // The lowest byte is red: 0x00112233 reads as blue 0x11, green 0x22, red 0x33. Three different
    // bytes per button make a swapped order show.
    settings.CBPass->SetButtonColor(0x00112233); // $00BBGGRR
    settings.CBWarn->SetButtonColor(0x00445566);
    settings.CBFail->SetButtonColor(0x00778899);
    // Differs from all three button colours, so a fallback can't be mistaken for a setting. Status
    // 0 and 4 lie just outside 1 to 3 and return it.
    const QColor def(1, 2, 3);
    EXPECT_EQ(GetStatusColour(settings, 0, def), def);
    EXPECT_EQ(GetStatusColour(settings, 1, def), QColor(0x33, 0x22, 0x11));
    EXPECT_EQ(GetStatusColour(settings, 2, def), QColor(0x66, 0x55, 0x44));
    EXPECT_EQ(GetStatusColour(settings, 3, def), QColor(0x99, 0x88, 0x77));
    EXPECT_EQ(GetStatusColour(settings, 4, def), def);
}

// The reflectance profile in the real program on a virtual screen: the simulated reader shows an
// EAN-13; Ctrl+G, Ctrl+D verify it, F9 opens the profile window with the dark red profile, grey
// areas beyond the required quiet zones and "of N" scans; End, Home, Up and Down change the scan; a double click on a scan's profile in the main
// window's parameter tree shows that scan.
#include "gui_harness.h"
#include "../../ui/tests/harness/symbol_image.h"

#include <hbx/symbol_render.h>
#include <zint.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hbx::gui::Station;
using hbx::gui::VirtualDisplay;
namespace ht = hbx::test;

namespace {

const QColor kProfile(0x54, 0x15, 0x15);   // the profile line's dark red
const QColor kTreeChart(0xFF, 0xFB, 0xF0); // a profile row's cream in the parameter tree
const QColor kQuietZoneArea(128, 128, 128); // beyond the required quiet zones
// Screen colours of chart lines are anti-aliased: counted within this sum of channel differences.
constexpr int kNear = 12;

// The scene as a 16-bit grey PNG, values as reflectances: one EAN-13 in the middle.
bool writeScene(const QString& file)
{
    const ht::Symbol ean = ht::make_symbol(BARCODE_EANX, "501234567890");
    ht::Placement p = hbx::ui::test::cameraPlacement(640, 480, 6);
    p.quiet_zone = 12;
    p.dark = 5000;
    return hbx::ui::test::writeScene(file, hbx::ui::test::cameraScene(), {{&ean, p}});
}

// The first band of the area, at least minHeight rows tall, whose rows are a quarter or more of
// the colour; empty when there is none.
QRect bandOf(const QImage& shot, const QRect& area, const QColor& colour, int minHeight)
{
    const QRect r = area.intersected(shot.rect());
    int top = -1;
    for (int y = r.top(); y <= r.bottom() + 1; ++y) {
        if (y <= r.bottom() && hbx::gui::countColour(shot, QRect(r.left(), y, r.width(), 1), colour) * 4 >= r.width()) {
            top = top < 0 ? y : top;
            continue;
        }
        if (top >= 0 && y - top >= minHeight)
            return QRect(r.left(), top, r.width(), y - top);
        top = -1;
    }
    return {};
}

// The scan on show, from the window's caption ("Scan Reflectance Profile N"); -1 when it has none.
int shownScan(const VirtualDisplay& display, const QString& window)
{
    static const QRegularExpression re(QStringLiteral("Profile (\\d+)\\b"));
    const QRegularExpressionMatch m =
        re.match(display.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}).trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The scan count "of N" read from the window's top panel; -1 when it cannot be read.
int scanCount(const VirtualDisplay& display, const QRect& frame)
{
    const QString text = hbx::gui::ocr(display.grab(), QRect(frame.left(), frame.top(), 360, 48));
    static const QRegularExpression re(QStringLiteral("of\\s*(\\d+)"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class ProfileGui : public hbx::gui::ScreenTest {};

TEST_F(ProfileGui, F9ShowsTheProfileOfTheVerifiedEan13AndKeysChangeTheScan)
{
    QTemporaryDir images;
    ASSERT_TRUE(writeScene(images.filePath(QStringLiteral("a-ean13.png"))));

    QProcess program;
    const QString window = hbx::gui::startProgram(program, display, station, images.path());
    ASSERT_FALSE(window.isEmpty()) << "no window appeared";
    const QRect frame = display.geometry(window);
    const QRect status(frame.left(), frame.bottom() - 28, 360, 28);

    // The trigger starts the live image; Decode, once it is possible, finds and verifies the one code.
    QString text;
    display.key(window, QStringLiteral("ctrl+g"));
    hbx::gui::waitUntil(
        [&] {
            display.key(window, QStringLiteral("ctrl+d"));
            text = hbx::gui::ocr(display.grab(), status);
            return text.contains(QStringLiteral("Decoding")) || text.contains(QStringLiteral("Found codes")) ||
                   program.state() == QProcess::NotRunning;
        },
        60000);
    hbx::gui::waitUntil(
        [&] {
            text = hbx::gui::ocr(display.grab(), status);
            return text.contains(QStringLiteral("Found codes")) || program.state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(text.contains(QStringLiteral("Found codes: 1"))) << text.toStdString();

    // F9: the profile window of the shown code.
    QString profile;
    hbx::gui::waitUntil(
        [&] {
            display.key(window, QStringLiteral("F9"));
            profile = display.waitForWindow(QStringLiteral("Reflectance Profile"), 3000);
            return !profile.isEmpty() || program.state() == QProcess::NotRunning;
        },
        20000);
    ASSERT_FALSE(profile.isEmpty()) << "no profile window";
    const QRect pf = display.geometry(profile);
    ASSERT_FALSE(pf.isEmpty());
    QImage shot;
    // The chart below the top panel holds the profile line.
    const QRect chart(pf.left(), pf.top() + 50, pf.width(), pf.height() - 200);
    hbx::gui::waitUntil(
        [&] {
            shot = display.grab();
            return hbx::gui::countColour(shot, chart, kProfile, kNear) > 500;
        },
        10000);
    EXPECT_GT(hbx::gui::countColour(shot, chart, kProfile, kNear), 500);
    // The grey areas outside the required quiet zones: whole columns of the plot at both ends.
    const auto greyColumns = [&](int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x)
            n += hbx::gui::countColour(shot, QRect(x, chart.top(), 1, chart.height()), kQuietZoneArea, kNear) >
                 chart.height() / 3;
        return n;
    };
    EXPECT_GT(greyColumns(chart.left(), chart.center().x() - chart.width() / 4), 3);
    EXPECT_GT(greyColumns(chart.center().x() + chart.width() / 4, chart.right()), 3);
    EXPECT_EQ(shownScan(display, profile), 1);
    const int scans = scanCount(display, pf);
    EXPECT_GE(scans, 3);

    // End, Home, Up and Down move between the scans.
    // The caption follows the key once the window has handled it.
    const auto after = [&](const char* key, int expected) {
        display.key(profile, QString::fromLatin1(key));
        int n = -1;
        hbx::gui::waitUntil([&] { return (n = shownScan(display, profile)) == expected; }, 5000);
        return n;
    };
    EXPECT_EQ(after("End", scans), scans);
    EXPECT_EQ(after("Home", 1), 1);
    EXPECT_EQ(after("Up", 2), 2);
    EXPECT_EQ(after("Up", 3), 3);
    EXPECT_EQ(after("Down", 2), 2);
    EXPECT_EQ(after("End", scans), scans);
    EXPECT_EQ(after("Up", scans), scans); // the last stays
    EXPECT_EQ(after("Down", scans - 1), scans - 1);

    // The main window's parameter tree: Details page, Individual Scans, scan 2, down to its profile
    // row (cream, taller than a text row), double clicked. No window manager closes the profile
    // window: it moves off the screen, uncovering the result pages.
    EXPECT_EQ(after("Home", 1), 1);
    display.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), profile, QStringLiteral("1700"),
                                            QStringLiteral("0")});
    const QRect right(frame.left() + frame.width() / 2, frame.top() + 60, frame.width() / 2, frame.height() - 90);
    QRect tab;
    hbx::gui::waitUntil(
        [&] { return !(tab = hbx::gui::findWord(display.grab(), right, QStringLiteral("Details"))).isEmpty(); }, 10000);
    ASSERT_FALSE(tab.isEmpty()) << "no Details page";
    display.click(tab.center());
    const QRect page(right.left(), tab.bottom(), right.width(), right.bottom() - tab.bottom());
    // A click on the tree's empty part focuses it; Home chooses its first row, Individual Scans.
    display.click(QPoint(page.center().x(), page.bottom() - 40));
    for (const char* key : {"Home", "Right", "Down", "Down", "Right"})
        display.key(window, QString::fromLatin1(key));
    // The chart is drawn in the value column, the right half of the tree.
    const QRect values(page.center().x(), page.top(), page.width() / 2, page.height());
    QRect chartRow;
    for (int i = 0; i < 30 && chartRow.isEmpty(); ++i) {
        chartRow = bandOf(display.grab(), values, kTreeChart, 40);
        if (chartRow.isEmpty())
            display.key(window, QStringLiteral("Down"));
    }
    ASSERT_FALSE(chartRow.isEmpty()) << "no profile row of scan 2";
    // The right half of the band: inside the value column, where the chart is drawn.
    display.click(QPoint(chartRow.left() + chartRow.width() * 3 / 4, chartRow.center().y()), 2);
    int n = -1;
    hbx::gui::waitUntil([&] { return (n = shownScan(display, profile)) == 2; }, 5000);
    EXPECT_EQ(n, 2);

    if (HasFailure())
        display.grab().save(QDir::temp().filePath(QStringLiteral("jexgui-profile-gui.png")));
    EXPECT_EQ(hbx::gui::quitProgram(display, program, window), 0);
}

// Scanning and decoding in the real program on a virtual screen: the simulated reader shows two
// Data Matrix symbols; Ctrl+G (the trigger) brings the live image into the camera panel, Ctrl+D
// decodes, and the screenshot holds the two purple dashed outlines and the found-codes status. On its
// default scenes, the trigger alone shows one scene after another, each decoded and graded.
#include "gui_harness.h"

#include "../../ui/tests/harness/two_symbols.h"

#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using hbx::gui::Station;
using hbx::gui::VirtualDisplay;
namespace ht = hbx::test;

namespace {

const QColor kCameraBackground(64, 64, 64);
const QColor kPurple(128, 0, 128);

// The scene as a 16-bit grey PNG, values as reflectances: two symbols side by side.
bool writeScene(const QString& file)
{
    const ht::Rendered r = hbx::ui::test::twoDataMatrixScene("LEFT 51", 360, "RIGHT 51", 920);
    return hbx::ui::test::saveGreyPng(r.image.get()->data, 1280, 960, file);
}

// Grey pixels of the window that are neither the empty camera panel nor white or black: the image.
int greyImagePixels(const QImage& shot, const QRect& area)
{
    return hbx::gui::greyImagePixels(shot, area, kCameraBackground);
}

// The verification's status colours as the settings give them by default: pass, warning, fail.
const QColor kStatusColours[] = {QColor(23, 230, 23), QColor(230, 230, 23), QColor(230, 22, 22)};

// The pixels of the area in the status colour most of them have: the verified code's outline.
struct Coloured {
    QColor colour;
    int count = 0;
    QRect bounds;
};

Coloured statusPixels(const QImage& shot, const QRect& area)
{
    Coloured best;
    for (const QColor& colour : kStatusColours) {
        const hbx::gui::Found f = hbx::gui::find(shot, area, colour);
        if (f.count > best.count)
            best = {colour, f.count, f.bounds};
    }
    return best;
}

// The camera panel within area, which reaches down into the plug-ins panel: that one shows status
// colours of its own (a GS1 check's Status cells). The panel ends where its dark background right of
// the image ends, followed down from a row near the area's top.
QRect cameraPanel(const QImage& shot, const QRect& area)
{
    const auto dark = [&](int x, int y) { return shot.valid(x, y) && shot.pixelColor(x, y) == kCameraBackground; };
    const int y = area.top() + 10;
    int x = area.left();
    while (x < area.right() && !dark(x, y))
        ++x;
    int bottom = y;
    while (bottom < area.bottom() && dark(x, bottom + 1))
        ++bottom;
    return x < area.right() ? QRect(area.topLeft(), QPoint(area.right(), bottom)) : area;
}

// The columns holding purple, grouped where they lie apart by more than gap: one group per outline.
std::vector<int> purpleGroups(const QImage& shot, const QRect& area, int gap = 20)
{
    std::vector<int> groups;
    const QRect r = area.intersected(shot.rect());
    int last = -1000;
    for (int x = r.left(); x <= r.right(); ++x) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            n += shot.pixelColor(x, y) == kPurple ? 1 : 0;
        if (n == 0)
            continue;
        if (x - last > gap)
            groups.push_back(0);
        groups.back() += n;
        last = x;
    }
    return groups;
}

} // namespace

class DecodeGui : public hbx::gui::ScreenTest {};

TEST_F(DecodeGui, LiveImageThenPurpleOutlinesAndFoundCodes)
{
    QTemporaryDir images;
    ASSERT_TRUE(writeScene(images.filePath(QStringLiteral("a-two-symbols.png"))));

    QProcess program;
    const QString window = hbx::gui::startProgram(program, display, station, images.path());
    ASSERT_FALSE(window.isEmpty()) << "no window appeared";
    const QRect frame = display.geometry(window);
    ASSERT_FALSE(frame.isEmpty());
    // The camera panel is the left part of the window below the tool bar.
    const QRect camera(frame.left(), frame.top() + 90, frame.width() / 2, frame.height() / 2);
    const QRect status(frame.left(), frame.bottom() - 28, 360, 28);

    // The trigger: live frames, grey levels in the camera panel.
    QImage shot;
    const bool live = hbx::gui::waitUntil(
        [&] {
            display.key(window, QStringLiteral("ctrl+g"));
            shot = display.grab();
            return greyImagePixels(shot, camera) > 2000 || program.state() == QProcess::NotRunning;
        },
        20000);
    EXPECT_TRUE(live && program.state() == QProcess::Running);

    // Decode: the scan stops, both symbols are outlined in purple, dashed, and the status counts them.
    display.key(window, QStringLiteral("ctrl+d"));
    QString text;
    hbx::gui::waitUntil(
        [&] {
            shot = display.grab();
            return purpleGroups(shot, camera).size() >= 2 || program.state() == QProcess::NotRunning;
        },
        30000);
    const std::vector<int> groups = purpleGroups(shot, camera);
    EXPECT_EQ(groups.size(), 2u);
    hbx::gui::waitUntil(
        [&] {
            text = hbx::gui::ocr(display.grab(), status);
            return text.contains(QStringLiteral("Found codes: 2"));
        },
        20000);
    EXPECT_TRUE(text.contains(QStringLiteral("Found codes: 2"))) << text.toStdString();
    // Dashed: each outline's columns are not purple all the way (the fill is not drawn either).
    for (int n : groups)
        EXPECT_GT(n, 20);
    if (HasFailure())
        shot.save(QDir::temp().filePath(QStringLiteral("jexgui-decode-gui.png")));
    EXPECT_EQ(hbx::gui::quitProgram(display, program, window), 0);
}

// As `./dev run` starts it on a display: the simulated reader shows its default scenes, the
// calibration card and then the sample scenes staged beside the program. The trigger (Ctrl+G) starts
// a scan and, pressed again, decodes it; the next scan it starts shows the next scene. Two scans,
// two different symbols: each verified at once with its outline in a status colour and a grade in
// the grade panel, the second outline far smaller than the card's.
TEST_F(DecodeGui, TriggerShowsTheSampleScenesInTurn)
{
    // "Use default silently": no question before the verification.
    ASSERT_TRUE(station.seedSettings("[TApplication.FrmSettings]\nRGDefApertureAction_ItemIndex=1\n"));
    QProcess program;
    const QString window = hbx::gui::startProgram(program, display, station);
    ASSERT_FALSE(window.isEmpty()) << "no window appeared";
    const QRect frame = display.geometry(window);
    ASSERT_FALSE(frame.isEmpty());
    const QRect status(frame.left(), frame.bottom() - 28, 360, 28);
    QString text;
    hbx::gui::waitUntil(
        [&] {
            text = hbx::gui::ocr(display.grab(), status);
            return text.contains(QStringLiteral("Selected reader:")) || program.state() == QProcess::NotRunning;
        },
        20000);
    EXPECT_TRUE(text.contains(QStringLiteral("Selected reader:"))) << text.toStdString();
    const QRect camera(frame.left(), frame.top() + 60, frame.width() / 2, frame.height() - 90);
    const QRect right(frame.left() + frame.width() * 6 / 10, frame.top() + 60, frame.width() * 4 / 10,
                      frame.height() - 90);

    struct Decoded {
        QRect outline;
        QString grade;
    };
    // One press of the trigger starts the scan (live frames in the camera panel), the next decodes;
    // the code is verified by itself: its outline and the grade panel in its status colour.
    QImage shot;
    const auto scanAndDecode = [&]() -> Decoded {
        // Pressed again only when no scan came of a press: a second press on a running scan decodes.
        const auto live = [&] {
            shot = display.grab();
            return (greyImagePixels(shot, camera) > 2000 && statusPixels(shot, camera).count == 0) ||
                   program.state() == QProcess::NotRunning;
        };
        for (int press = 0; press < 3; ++press) {
            display.key(window, QStringLiteral("ctrl+g"));
            if (hbx::gui::waitUntil(live, 10000))
                break;
        }
        display.key(window, QStringLiteral("ctrl+g"));
        Coloured outline;
        hbx::gui::waitUntil(
            [&] {
                shot = display.grab();
                outline = statusPixels(shot, cameraPanel(shot, camera));
                return outline.count > 200 || program.state() == QProcess::NotRunning;
            },
            60000);
        if (outline.count <= 200)
            return {};
        // The grade panel: the first row of the right part mostly in that colour.
        int panelTop = -1;
        for (int y = right.top(); y <= right.bottom() && panelTop < 0; ++y) {
            int n = 0;
            for (int x = right.left(); x <= right.right(); ++x)
                n += shot.pixelColor(x, y) == outline.colour ? 1 : 0;
            if (n > right.width() / 2)
                panelTop = y;
        }
        if (panelTop < 0)
            return {outline.bounds, {}};
        return {outline.bounds, hbx::gui::ocr(shot, QRect(right.left(), panelTop, right.width(), 40)).simplified()};
    };
    const QRegularExpression graded(QStringLiteral("^\\d\\.\\d/\\d+/660 \\([A-F]\\)$"));

    const Decoded card = scanAndDecode();
    ASSERT_FALSE(card.outline.isEmpty()) << "the first scene was not decoded";
    EXPECT_TRUE(graded.match(card.grade).hasMatch()) << card.grade.toStdString();
    const Decoded next = scanAndDecode();
    ASSERT_FALSE(next.outline.isEmpty()) << "the second scene was not decoded";
    EXPECT_TRUE(graded.match(next.grade).hasMatch()) << next.grade.toStdString();
    // The card's symbol is 18 modules of 24 pixels; the next scene's, another symbol altogether.
    EXPECT_LT(next.outline.width(), card.outline.width() * 3 / 4)
        << card.outline.width() << " then " << next.outline.width();
    if (HasFailure())
        shot.save(QDir::temp().filePath(QStringLiteral("jexgui-sample-scenes-gui.png")));
    EXPECT_EQ(hbx::gui::quitProgram(display, program, window), 0);
}

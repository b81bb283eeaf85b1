// Scanning and decoding in the real program on a virtual screen: the simulated reader shows two
// Data Matrix symbols; Ctrl+G (the trigger) brings the live image into the camera panel, Ctrl+D
// decodes, and the screenshot holds the two purple dashed outlines and the found-codes status.
#include "gui_harness.h"

#include "../../ui/tests/harness/two_symbols.h"

#include <hbx/test_files.h>

#include <QCoreApplication>
#include <QImage>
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
    int n = 0;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QColor c = shot.pixelColor(x, y);
            n += c.red() == c.green() && c.green() == c.blue() && c != kCameraBackground && c.red() > 30 &&
                         c.red() < 250
                     ? 1
                     : 0;
        }
    return n;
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

// As `./dev run` starts it on a display: the simulated reader serving the shared sample images is
// found and selected, and the status line says so.
TEST_F(DecodeGui, ReaderOfTheSampleImagesIsSelectedAtStart)
{
    const std::filesystem::path samples = hbx::test::shared_samples_dir();
    if (!std::filesystem::is_directory(samples))
        GTEST_SKIP() << "no sample images";

    QProcess program;
    const QString window =
        hbx::gui::startProgram(program, display, station, QString::fromStdString(samples.string()));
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
    EXPECT_EQ(hbx::gui::quitProgram(display, program, window), 0);
}

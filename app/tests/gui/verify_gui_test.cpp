// Verification in the real program on a virtual screen: the simulated reader shows one Data Matrix
// symbol and the default aperture is used silently; after Ctrl+G and Ctrl+D the only code is
// verified at once: a solid outline in the pass colour on the symbol, the grade panel in that colour
// with the grade, aperture reference and wavelength, and pass-coloured value cells on the ISO page.
// A click on the symbol zooms to it, the next click shows the whole image again. The Details page's
// rows show the parameters' names in a column half the page wide.
#include "gui_harness.h"
#include "../../ui/tests/harness/symbol_image.h"

#include <hbx/symbol_render.h>
#include <zint.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hbx::gui::find;
using hbx::gui::Found;
using hbx::gui::Station;
using hbx::gui::VirtualDisplay;
namespace ht = hbx::test;

namespace {

// The settings' default pass colour.
const QColor kPass(23, 230, 23);
const QColor kCameraBackground(64, 64, 64);
constexpr int kSymbolX = 640, kSymbolY = 480;

// One clean symbol at the centre of the sensor, as a 16-bit PNG of reflectances.
bool writeScene(const QString& file)
{
    const ht::Symbol symbol = ht::make_symbol(BARCODE_DATAMATRIX, "VERIFY 52");
    return hbx::ui::test::writeScene(file, hbx::ui::test::cameraScene(),
                                     {{&symbol, hbx::ui::test::cameraPlacement(kSymbolX, kSymbolY, 17)}});
}

// The largest share of a row of the rectangle in the colour, over its top rows: near 1 for a solid
// edge, about a half for a dashed one.
double topEdgeCover(const QImage& shot, const QRect& bounds, const QColor& colour)
{
    double best = 0;
    for (int y = bounds.top(); y < bounds.top() + 6 && y <= bounds.bottom(); ++y) {
        int n = 0;
        for (int x = bounds.left(); x <= bounds.right(); ++x)
            n += shot.pixelColor(x, y) == colour ? 1 : 0;
        best = std::max(best, double(n) / bounds.width());
    }
    return best;
}

// The camera panel: its dark background on the outline's row right of the image, followed up, down
// and right; the panel starts at the window's left edge.
QRect panelBeside(const QImage& shot, QPoint from, const QRect& frame)
{
    const auto dark = [&](int x, int y) { return shot.valid(x, y) && shot.pixelColor(x, y) == kCameraBackground; };
    int x = from.x();
    while (x < frame.right() && !dark(x, from.y()))
        ++x;
    int top = from.y(), bottom = from.y(), right = x;
    while (dark(x, top - 1))
        --top;
    while (dark(x, bottom + 1))
        ++bottom;
    while (dark(right + 1, from.y()))
        ++right;
    return QRect(QPoint(frame.left(), top), QPoint(right, bottom));
}

} // namespace

class VerifyGui : public hbx::gui::ScreenTest {
protected:
    // The program started on the one symbol with the default aperture used silently ("Use default
    // silently": no question before the verification), live frames, then the decode; the one code
    // is verified by itself. Fails unless its outline shows in the pass colour.
    void startAndVerify()
    {
        ASSERT_TRUE(station.seedSettings("[TApplication.FrmSettings]\nRGDefApertureAction_ItemIndex=1\n"));
        ASSERT_TRUE(writeScene(images.filePath(QStringLiteral("a-one-symbol.png"))));
        window = hbx::gui::startProgram(program, display, station, images.path());
        ASSERT_FALSE(window.isEmpty()) << "no window appeared";
        frame = display.geometry(window);
        ASSERT_FALSE(frame.isEmpty());
        // The camera panel lies in the left half of the window below the tool bar, the results right of it.
        camera = QRect(frame.left(), frame.top() + 60, frame.width() / 2, frame.height() - 90);
        right = QRect(frame.left() + frame.width() * 6 / 10, frame.top() + 60, frame.width() * 4 / 10,
                      frame.height() - 90);
        hbx::gui::waitUntil(
            [&] {
                display.key(window, QStringLiteral("ctrl+g"));
                shot = display.grab();
                // The scene shown, not merely the background gone: a failed grab or a panel not yet
                // painted has neither, and a decode asked for then has no scan.
                return (find(shot, camera, kCameraBackground).count < camera.width() * camera.height() / 3 &&
                        hbx::gui::greyImagePixels(shot, camera, kCameraBackground) > 2000) ||
                       program.state() == QProcess::NotRunning;
            },
            20000);
        display.key(window, QStringLiteral("ctrl+d"));
        hbx::gui::waitUntil(
            [&] {
                shot = display.grab();
                outline = find(shot, camera, kPass);
                return outline.count > 200 || program.state() == QProcess::NotRunning;
            },
            40000);
        ASSERT_GT(outline.count, 200) << "no pass-coloured outline";
    }

    QTemporaryDir images;
    QProcess program;
    QString window;
    QRect frame;
    QRect camera;
    QRect right;
    QImage shot;
    Found outline;
};

TEST_F(VerifyGui, OnlyCodeVerifiedInThePassColourThenZoomed)
{
    ASSERT_NO_FATAL_FAILURE(startAndVerify());
    // On the symbol, and solid.
    const QRect image = outline.bounds;
    // The image is fitted into the panel, whose dark background shows beside it: the panel's place.
    camera = panelBeside(shot, image.center(), frame);
    ASSERT_TRUE(camera.contains(image)) << "outline outside the camera panel";
    EXPECT_LT(image.width(), camera.width() / 2);
    EXPECT_GT(topEdgeCover(shot, image, kPass), 0.9);

    // The grade panel: the widest pass-coloured band of the right part, its text the engine's
    // grade, aperture reference number and wavelength, grade A for a clean symbol.
    const Found panels = find(shot, right, kPass);
    ASSERT_GT(panels.count, 2000) << "no pass-coloured result panel";
    int panelTop = -1;
    for (int y = panels.bounds.top(); y <= panels.bounds.bottom() && panelTop < 0; ++y) {
        int n = 0;
        for (int x = right.left(); x <= right.right(); ++x)
            n += shot.pixelColor(x, y) == kPass ? 1 : 0;
        if (n > right.width() / 2)
            panelTop = y;
    }
    ASSERT_GE(panelTop, 0) << "no grade panel across the right part";
    const QRect gradePanel(right.left(), panelTop, right.width(), 40);
    const QString grade = hbx::gui::ocr(shot, gradePanel).simplified();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^4\\.0/\\d\\d/660 \\(A\\)$")).match(grade).hasMatch())
        << grade.toStdString();
    // The ISO page's value cells below it in the pass colour too.
    const QRect below(right.left(), gradePanel.bottom() + 60, right.width(), right.bottom() - gradePanel.bottom() - 60);
    EXPECT_GT(find(shot, below, kPass).count, 500);

    // A click on the symbol zooms: its outline spans most of the panel; the next click unzooms.
    display.click(image.center());
    Found zoomed;
    hbx::gui::waitUntil(
        [&] {
            shot = display.grab();
            zoomed = find(shot, camera, kPass);
            return zoomed.bounds.width() > camera.width() * 6 / 10 || zoomed.bounds.height() > camera.height() * 6 / 10;
        },
        10000);
    EXPECT_TRUE(zoomed.bounds.width() > camera.width() * 6 / 10 || zoomed.bounds.height() > camera.height() * 6 / 10)
        << zoomed.bounds.width() << "x" << zoomed.bounds.height();
    display.click(image.center());
    Found unzoomed;
    hbx::gui::waitUntil(
        [&] {
            shot = display.grab();
            unzoomed = find(shot, camera, kPass);
            return unzoomed.bounds.width() < camera.width() / 2 && unzoomed.count > 0;
        },
        10000);
    EXPECT_LT(unzoomed.bounds.width(), camera.width() / 2);
    EXPECT_GT(unzoomed.count, 0);
    if (HasFailure())
        shot.save(QDir::temp().filePath(QStringLiteral("jexgui-verify-gui.png")));
    EXPECT_EQ(hbx::gui::quitProgram(display, program, window), 0);
}

TEST_F(VerifyGui, DetailsPageShowsTheParametersNames)
{
    ASSERT_NO_FATAL_FAILURE(startAndVerify());
    const QRect tab = hbx::gui::findWord(shot, right, QStringLiteral("Details"));
    ASSERT_FALSE(tab.isEmpty()) << "no Details tab";
    display.click(tab.center());
    // The names' column: the left half of the page below the tab.
    const QRect page(right.left(), tab.bottom() + 8, right.width(), frame.bottom() - 40 - tab.bottom());
    const QRect names(page.left(), page.top(), page.width() / 2, std::min(page.height(), 160));
    // A Data Matrix code's details: its codewords and the encoded data, each a row with children.
    const auto named = [](const QString& text) {
        return text.contains(QStringLiteral("Codewords")) && text.contains(QStringLiteral("Encoded"));
    };
    QString text;
    hbx::gui::waitUntil(
        [&] {
            shot = display.grab();
            text = hbx::gui::ocr(shot, names);
            return named(text) || program.state() == QProcess::NotRunning;
        },
        15000);
    EXPECT_TRUE(named(text)) << text.toStdString();
    if (HasFailure())
        shot.save(QDir::temp().filePath(QStringLiteral("jexgui-details-gui.png")));
    EXPECT_EQ(hbx::gui::quitProgram(display, program, window), 0);
}

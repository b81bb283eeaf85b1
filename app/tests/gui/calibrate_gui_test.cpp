// The calibration in the real program on a virtual screen: the simulated reader looks at the Data
// Matrix card "@@@@@@@@@@@@@@" printed at 3 % and 88 %; F2 opens the calibration dialog, Return presses
// Start, and the screenshots read "Calibrating, please wait..." in the dialog, then the message
// "Calibration successful!".
#include "gui_harness.h"
#include "../../ui/tests/harness/symbol_image.h"

#include <hbx/symbol_render.h>
#include <zint.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using hbx::gui::Station;
using hbx::gui::VirtualDisplay;
namespace ht = hbx::test;

namespace {

// The card centred on the sensor as a 16-bit grey PNG, values as reflectances.
bool writeCard(const QString& file)
{
    const ht::Symbol symbol = ht::make_symbol(BARCODE_DATAMATRIX, "@@@@@@@@@@@@@@");
    ht::Placement p = hbx::ui::test::cameraPlacement(640, 480, 24);
    p.quiet_zone = 4;
    p.dark = uint16_t(std::lround(0.03 * 65535));
    p.light = uint16_t(std::lround(0.88 * 65535));
    ht::Scene scene = hbx::ui::test::cameraScene();
    scene.blur_sigma = 0.8;
    return hbx::ui::test::writeScene(file, scene, {{&symbol, p}});
}

// The visible windows with this title.
QStringList visibleWindows(const VirtualDisplay& display, const QString& title)
{
    return display
        .run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
        .split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class CalibrateGui : public hbx::gui::ScreenTest {};

TEST_F(CalibrateGui, F2ThenReturnCalibratesOnTheCard)
{
    QTemporaryDir images;
    ASSERT_TRUE(writeCard(images.filePath(QStringLiteral("a-card.png"))));

    QProcess program;
    const QString window = hbx::gui::startProgram(program, display, station, images.path());
    ASSERT_FALSE(window.isEmpty()) << "no window appeared";
    const QRect frame = display.geometry(window);

    // F2 once the reader is selected (Calibrate is enabled with it).
    QString dialog;
    hbx::gui::waitUntil(
        [&] {
            display.key(window, QStringLiteral("F2"));
            dialog = display.waitForWindow(QStringLiteral("^Calibrate$"), 1000);
            return !dialog.isEmpty() || program.state() == QProcess::NotRunning;
        },
        30000);
    ASSERT_FALSE(dialog.isEmpty()) << "no calibration dialog";

    // Return presses Start (again, until a live frame has come to decode). The dialog's area is
    // kept from every screenshot until it closes; texts are read afterwards, once per look.
    std::vector<QImage> looks;
    const QRect area = display.geometry(dialog);
    ASSERT_FALSE(area.isEmpty());
    hbx::gui::waitUntil(
        [&] {
            const QImage look = display.grab().copy(area);
            if (!look.isNull() && (looks.empty() || look != looks.back()))
                looks.push_back(look);
            // Until Start has taken (the first look may come before the dialog was painted). A Return
            // too many does nothing: Start is disabled then, and Cancel never takes Return.
            if (looks.size() <= 2)
                display.key(dialog, QStringLiteral("Return"));
            return visibleWindows(display, QStringLiteral("^Calibrate$")).isEmpty() ||
                   program.state() == QProcess::NotRunning;
        },
        60000);
    bool calibrating = false;
    for (const QImage& look : looks)
        if (!calibrating && hbx::gui::ocr(look, look.rect()).contains(QStringLiteral("Calibrating, please wait")))
            calibrating = true;
    EXPECT_TRUE(calibrating) << looks.size() << " looks";

    // The message box over the main window.
    const QRect box(frame.center().x() - 250, frame.center().y() - 120, 500, 240);
    QString text;
    hbx::gui::waitUntil(
        [&] {
            text = hbx::gui::ocr(display.grab(), box).simplified();
            return text.contains(QStringLiteral("Calibration successful!")) || program.state() == QProcess::NotRunning;
        },
        30000);
    EXPECT_TRUE(text.contains(QStringLiteral("Calibration successful!"))) << text.toStdString();
    if (HasFailure()) {
        display.grab().save(QDir::temp().filePath(QStringLiteral("jexgui-calibrate-gui.png")));
        for (size_t i = 0; i < looks.size(); ++i)
            looks[i].save(QDir::temp().filePath(QStringLiteral("jexgui-calibrate-look%1.png").arg(i)));
    }
    // The message box has the main window's title; Return closes it before the program is quit.
    const auto closeMessages = [&] {
        for (const QString& w : visibleWindows(display, hbx::gui::kMainWindowTitle))
            if (w.trimmed() != window)
                display.key(w.trimmed(), QStringLiteral("Return"));
    };
    EXPECT_EQ(hbx::gui::quitProgram(display, program, window, closeMessages), 0);
}

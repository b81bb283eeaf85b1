// A saved scan named on the command line of the real program: its stored, verified code is on show
// as soon as the window is: the solid pass-coloured outline on the symbol and the stored grade in
// the grade panel. (That no decode runs is the window tests' part: the reader's start takes the
// status line here.)
#include "gui_harness.h"

#include "../../ui/tests/harness/symbol_image.h"

#include <hbx/decmgr.h>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hbx::gui::Station;
using hbx::gui::VirtualDisplay;

namespace {

// The settings' default pass colour.
const QColor kPass(23, 230, 23);

// The scan file the program would save after a decode and a verification: the image decoded,
// its code graded and given the pass grade 1.5. The grade with one decimal; empty on failure.
QString saveVerifiedScan(const QString& image, const QString& scan)
{
    void* h = nullptr;
    if (hbx_dec_mgr_init(&h, nullptr) != 0)
        return {};
    QString grade;
    TDecMgrVerificationInfo info{};
    if (hbx_dec_mgr_load(h, image.toUtf8().constData(), 1) == 0 && hbx_dec_mgr_decode(h, 0) == 1 &&
        hbx_dec_mgr_verify(h, 0, 100) == 0 && hbx_dec_mgr_set_pass_grade(h, 0, 1.5) == 0 &&
        hbx_dec_mgr_get_verification_info(h, &info, 0) == 0 && info.Graded != 0 &&
        hbx_dec_mgr_save(h, scan.toUtf8().constData()) == 0)
        grade = QString::number(info.Grade, 'f', 1);
    hbx_dec_mgr_free(h);
    return grade;
}

} // namespace

class ScanFileGui : public hbx::gui::ScreenTest {};

TEST_F(ScanFileGui, SavedScanOnTheCommandLineShowsItsResultsWithoutDecoding)
{
    QTemporaryDir files;
    const QString image = files.filePath(QStringLiteral("symbol.png"));
    const QString scan = files.filePath(QStringLiteral("scan.png"));
    ASSERT_TRUE(hbx::ui::test::writeDataMatrixImage(image, "SCAN 54"));
    const QString grade = saveVerifiedScan(image, scan);
    ASSERT_FALSE(grade.isEmpty()) << "the scan file could not be made";

    QProcess program;
    program.setProcessEnvironment(station.environment(display));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    hbx::gui::startJexgui(program, {scan});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString window = display.waitForWindow(hbx::gui::kMainWindowTitle);
    ASSERT_FALSE(window.isEmpty()) << "no window appeared";
    const QRect frame = display.geometry(window);
    ASSERT_FALSE(frame.isEmpty());
    // The camera panel is the left part of the window below the tool bar, the grade panel the top of
    // the right column.
    const QRect camera(frame.left(), frame.top() + 90, frame.width() / 2, frame.height() / 2);
    const QRect gradePanel(frame.left() + frame.width() * 62 / 100, frame.top() + 60, frame.width() * 38 / 100, 70);

    QImage shot;
    QString gradeText;
    const bool shown = hbx::gui::waitUntil(
        [&] {
            shot = display.grab();
            if (hbx::gui::countColour(shot, camera, kPass) < 40)
                return program.state() == QProcess::NotRunning;
            gradeText = hbx::gui::ocr(shot, gradePanel);
            return gradeText.contains(grade + u'/') || program.state() == QProcess::NotRunning;
        },
        30000);
    EXPECT_TRUE(shown && program.state() == QProcess::Running);
    EXPECT_GE(hbx::gui::countColour(shot, camera, kPass), 40);
    EXPECT_TRUE(gradeText.contains(grade + u'/')) << gradeText.toStdString();
    EXPECT_TRUE(gradeText.contains(QStringLiteral("(A)"))) << gradeText.toStdString();
    if (HasFailure())
        shot.save(QDir::temp().filePath(QStringLiteral("jexgui-scan-file-gui.png")));
    EXPECT_EQ(hbx::gui::quitProgram(display, program, window), 0);
}

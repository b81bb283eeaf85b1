// Automatic saving and printing in the real program on a virtual screen: the simulated reader shows
// one Data Matrix symbol, the scan and the HTML report are seeded to be saved into folders after
// every decode, and "lp" is a stub first on the PATH that keeps what it is given. Ctrl+G, Ctrl+D
// save both; a second Ctrl+D writes the "-00001" names; Ctrl+P prints the HTML report as a PDF.
#include "gui_harness.h"
#include "../../ui/tests/harness/symbol_image.h"

#include "../../ui/tests/harness/pdf_ink.h"

#include <hbx/symbol_render.h>
#include <zint.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hbx::gui::Station;
using hbx::gui::VirtualDisplay;
namespace ht = hbx::test;

namespace {

// One Data Matrix symbol in the middle of the frame, as a 16-bit grey PNG of reflectances (named to
// come before the reader's calibration card, which it shows first otherwise).
bool writeScene(const QString& file)
{
    const ht::Symbol symbol = ht::make_symbol(BARCODE_DATAMATRIX, "REPORT 54");
    return hbx::ui::test::writeScene(file, hbx::ui::test::cameraScene(),
                                     {{&symbol, hbx::ui::test::cameraPlacement(640, 480, 17)}});
}

} // namespace

class ReportsGui : public hbx::gui::ScreenTest {};

TEST_F(ReportsGui, DecodesSaveTheScanAndTheReportAndCtrlPPrintsAPdf)
{
    QTemporaryDir work;
    const QString scans = work.filePath(QStringLiteral("scans"));
    const QString reports = work.filePath(QStringLiteral("reports"));
    const QString printed = work.filePath(QStringLiteral("printed"));
    QDir().mkpath(work.filePath(QStringLiteral("images")));
    QDir().mkpath(work.filePath(QStringLiteral("bin")));
    QDir().mkpath(printed);
    ASSERT_TRUE(writeScene(work.filePath(QStringLiteral("images/a-one-symbol.png"))));
    {
        QFile lp(work.filePath(QStringLiteral("bin/lp")));
        ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
        lp.write("#!/bin/sh\ncp \"$2\" '" + QFile::encodeName(printed) + "/'\n");
        lp.close();
        lp.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    const QString htmlReport =
        QFileInfo(QStringLiteral(JEXGUI)).absolutePath() + QStringLiteral("/scripts/reports/html-report.lua");
    ASSERT_TRUE(station.seedSettings(QStringLiteral("[TApplication.FrmSettings]\n"
                                                    "RGDefApertureAction_ItemIndex=1\n"
                                                    "CBAutoSave_Checked=1\n"
                                                    "DEAutoSaveDir_Directory=%1\n"
                                                    "CBAutoSaveUseTemplate_Checked=1\n"
                                                    "EdtAutoSaveTemplate_Text=scan\n"
                                                    "CBAutoSaveUseDecode_Checked=0\n"
                                                    "CBAutoSaveUseDateTime_Checked=0\n"
                                                    "[report.html-report.lua]\n"
                                                    "Save=1\nPrint=0\nFileNameUseTemplate=1\nFileNameTemplate=report\n"
                                                    "FileNameUseDecode=0\nFileNameUseDateTime=0\n"
                                                    "FileNameDirectory=%2\nFileNameSaveAs=0\nShowInMenu=1\n"
                                                    "[reports]\nLastPrintedReport=%3\n")
                                         .arg(scans, reports, htmlReport)
                                         .toUtf8()));

    QProcess program;
    QProcessEnvironment env = station.environment(display);
    env.insert(QStringLiteral("HBX_READER"), QStringLiteral("sim:") + work.filePath(QStringLiteral("images")));
    env.insert(QStringLiteral("PATH"), work.filePath(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    hbx::gui::startJexgui(program);
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString window = display.waitForWindow(hbx::gui::kMainWindowTitle);
    ASSERT_FALSE(window.isEmpty()) << "no window appeared";

    const QString report = reports + QStringLiteral("/report.html");
    const QString scan = scans + QStringLiteral("/scan.png");
    // The trigger starts the scan, Ctrl+D decodes; each key again only when nothing came of it (without
    // a window manager a key may arrive before the focus does).
    for (int i = 0; i < 4 && !QFileInfo::exists(report) && program.state() == QProcess::Running; ++i) {
        display.key(window, QStringLiteral("ctrl+g"));
        display.key(window, QStringLiteral("ctrl+d"));
        hbx::gui::waitUntil([&] { return QFileInfo::exists(report); }, 15000);
    }
    ASSERT_TRUE(hbx::gui::waitUntil([&] { return hbx::gui::readFile(report).contains("</html>"); }, 20000));
    const QByteArray html = hbx::gui::readFile(report);
    EXPECT_TRUE(html.contains("REPORT")) << html.toStdString();
    EXPECT_TRUE(html.contains("4.0 (A)")) << html.toStdString();
    EXPECT_TRUE(hbx::gui::waitUntil([&] { return QFileInfo(scan).size() > 1000; }, 20000));

    // Decoded again: the next numbers, nothing replaced. The key again only when nothing came of it:
    // a key that arrives while the first decode's saving still holds the action is dropped.
    const auto numbered = [&] {
        return QFileInfo::exists(reports + QStringLiteral("/report-00001.html")) &&
               QFileInfo::exists(scans + QStringLiteral("/scan-00001.png"));
    };
    for (int i = 0; i < 3 && !numbered() && program.state() == QProcess::Running; ++i) {
        display.key(window, QStringLiteral("ctrl+d"));
        hbx::gui::waitUntil(numbered, 20000);
    }
    EXPECT_TRUE(hbx::gui::waitUntil(numbered, 30000));

    // Ctrl+P: the last printed report type, as a PDF from the private temporary folder.
    QStringList pdfs;
    for (int i = 0; i < 4 && pdfs.isEmpty() && program.state() == QProcess::Running; ++i) {
        display.key(window, QStringLiteral("ctrl+p"));
        hbx::gui::waitUntil(
            [&] {
                pdfs = QDir(printed).entryList({QStringLiteral("*.pdf")}, QDir::Files);
                return !pdfs.isEmpty();
            },
            10000);
    }
    ASSERT_FALSE(pdfs.isEmpty()) << QDir(printed).entryList().join(u',').toStdString();
    EXPECT_TRUE(pdfs[0].startsWith(QStringLiteral("jex-print-report"))) << pdfs[0].toStdString();
    const QString pdf = printed + u'/' + pdfs[0];
    EXPECT_TRUE(hbx::gui::waitUntil([&] { return hbx::ui::test::inkOnFirstPage(pdf) > 20; }, 10000));
    EXPECT_EQ(hbx::gui::quitProgram(display, program, window), 0);
}

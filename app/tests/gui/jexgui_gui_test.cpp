// jexgui itself on a virtual screen of 1600 x 900: the window and its panels where the settings file
// put them, the file written back at Ctrl+Q, the same layout at the next start, and the audit log's
// records of both runs.
#include "gui_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "hbx/app/ini_file.h"

#include <gtest/gtest.h>

using hbx::gui::Station;
using hbx::gui::VirtualDisplay;

namespace {

const QColor kCameraBackground(64, 64, 64);

// The settings file's value as the program's own INI reader reads it.
QString iniValue(const QString& file, const QString& section, const QString& key)
{
    return hbx::app::IniFile(file).readString(section, key);
}

bool isCamera(const QImage& shot, int x, int y)
{
    return shot.valid(x, y) && shot.pixelColor(x, y) == kCameraBackground;
}

// The camera panel's edges as the screenshot shows them, looked for from a point inside it.
struct Edges {
    int left = -1, right = -1, top = -1, bottom = -1; // inclusive
};

Edges cameraEdges(const QImage& shot, QPoint inside)
{
    Edges e;
    if (!isCamera(shot, inside.x(), inside.y()))
        return e;
    e.left = e.right = inside.x();
    e.top = e.bottom = inside.y();
    while (isCamera(shot, e.left - 1, inside.y()))
        --e.left;
    while (isCamera(shot, e.right + 1, inside.y()))
        ++e.right;
    while (isCamera(shot, inside.x(), e.top - 1))
        --e.top;
    while (isCamera(shot, inside.x(), e.bottom + 1))
        ++e.bottom;
    return e;
}

struct ProgramRun {
    QImage shot;
    Edges camera;
    int exitCode = -1;
};

// Starts the program, waits until its camera panel is on the screen, takes the screenshot, and
// ends it with Ctrl+Q.
ProgramRun runOnce(const VirtualDisplay& display, const Station& station, QPoint insideCamera)
{
    ProgramRun r;
    QProcess program;
    program.setProcessEnvironment(station.environment(display));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    hbx::gui::startJexgui(program);
    if (!program.waitForStarted(10000))
        return r;
    const QString window = display.waitForWindow(hbx::gui::kMainWindowTitle);
    EXPECT_FALSE(window.isEmpty()) << "no window appeared";
    hbx::gui::waitUntil(
        [&] {
            r.shot = display.grab();
            return isCamera(r.shot, insideCamera.x(), insideCamera.y()) || program.state() == QProcess::NotRunning;
        },
        15000);
    r.camera = cameraEdges(r.shot, insideCamera);
    r.exitCode = hbx::gui::quitProgram(display, program, window);
    return r;
}

} // namespace

class Jexgui : public hbx::gui::ScreenTest {};

TEST_F(Jexgui, KeepsItsWindowAndPanelsWhereStored)
{

    const int left = 100, top = 60, vert = 700, horiz = 420, right = 300;
    ASSERT_TRUE(station.seedSettings(QStringLiteral("[TApplication.FrmMain]\nMIOpenReport_Checked=1\nSplitterMainHoriz_Top=%1\n"
                              "SplitterMainVert_Left=%2\nSplitterRightHoriz_Top=%3\n\n"
                              "[FrmMain.Geometry.1600x900]\nLeft=%4\nTop=%5\nWidth=1200\nHeight=760\n"
                              "WindowState=wsNormal\n\n"
                              "[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=1\nFNEAuditLogFile_FileName=%6\n"
                              // Captions under the tool bar's icons and the DPM button allowed, so that
                              // its caption can be read.
                              "CBToolBarShowText_Checked=1\nCBDPMEnableTB_Checked=1\n")
                   .arg(horiz)
                   .arg(vert)
                   .arg(right)
                   .arg(left)
                   .arg(top)
                   .arg(station.auditLog())
                   .toUtf8()));
    const QPoint insideCamera(left + vert / 2, top + horiz / 2);

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start == 1 ? "first start" : "second start");
        const ProgramRun run = runOnce(display, station, insideCamera);
        ASSERT_FALSE(run.shot.isNull());
        if (start == 1)
            run.shot.save(QDir::temp().filePath(QStringLiteral("jexgui-gui-first.png")));
        // The camera panel starts at the window's left edge and ends at the vertical splitter; its
        // bottom is the horizontal splitter's place below the menu bar.
        EXPECT_EQ(run.camera.left, left);
        EXPECT_EQ(run.camera.right + 1, left + vert);
        const int menuBar = run.camera.bottom + 1 - top - horiz;
        EXPECT_GT(menuBar, 10);
        EXPECT_LT(menuBar, 50);
        EXPECT_GT(run.camera.top, top + menuBar); // the tool bar above it
        // The DPM button is on the tool bar, off (read once: reading takes its time).
        if (start == 1) {
            const QRect toolBar(left, top + menuBar, 800, run.camera.top - top - menuBar);
            // Blanks as read: tesseract may join the two words.
            const QString text = hbx::gui::ocr(run.shot, toolBar);
            EXPECT_TRUE(QString(text).remove(u' ').contains(QStringLiteral("EnableDPM"))) << text.toStdString();
        }
        EXPECT_EQ(run.exitCode, 0);

        const QString ini = station.settingsFile();
        const QString form = QStringLiteral("TApplication.FrmMain");
        EXPECT_EQ(iniValue(ini, form, QStringLiteral("SplitterMainVert_Left")), QString::number(vert));
        EXPECT_EQ(iniValue(ini, form, QStringLiteral("SplitterMainHoriz_Top")), QString::number(horiz));
        EXPECT_EQ(iniValue(ini, form, QStringLiteral("SplitterRightHoriz_Top")), QString::number(right));
        EXPECT_EQ(iniValue(ini, form, QStringLiteral("MIOpenReport_Checked")), QStringLiteral("1"));
        const QString geometry = QStringLiteral("FrmMain.Geometry.1600x900");
        EXPECT_EQ(iniValue(ini, geometry, QStringLiteral("Left")), QString::number(left));
        EXPECT_EQ(iniValue(ini, geometry, QStringLiteral("Top")), QString::number(top));
        EXPECT_EQ(iniValue(ini, geometry, QStringLiteral("Width")), QStringLiteral("1200"));
        EXPECT_EQ(iniValue(ini, geometry, QStringLiteral("Height")), QStringLiteral("760"));
        EXPECT_EQ(iniValue(ini, geometry, QStringLiteral("WindowState")), QStringLiteral("wsNormal"));
    }

    // Each run wrote its start, the decode manager's version and its end, in that order.
    QStringList messages;
    for (const QByteArray& line : hbx::gui::readFile(station.auditLog()).split('\n'))
        if (!line.trimmed().isEmpty())
            messages << QJsonDocument::fromJson(line).object().value(QStringLiteral("message")).toString();
    ASSERT_EQ(messages.size(), 6) << messages.join(u'|').toStdString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(messages[3 * i], QStringLiteral("Application start"));
        EXPECT_TRUE(messages[3 * i + 1].startsWith(QStringLiteral("Version: "))) << messages[3 * i + 1].toStdString();
        EXPECT_EQ(messages[3 * i + 2], QStringLiteral("Application end"));
    }
}

int main(int argc, char** argv)
{
    // The program prints and saves through fixed temporary file names, and ctest runs several
    // test programs at once: each test process (and the programs it starts) keeps its own folder.
    const QTemporaryDir temp;
    if (temp.isValid())
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

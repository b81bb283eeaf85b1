// The settings dialog of the real program on a virtual screen: F5 opens it on the Appearance tab with
// the status colours on their buttons (the stored ones when the settings file has them), and a
// read-only settings file is said so before the dialog opens with its tabs disabled.
#include "gui_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using hbx::gui::countColour;
using hbx::gui::countDark;
using hbx::gui::Station;
using hbx::gui::VirtualDisplay;

namespace {

const QString kMainTitle = hbx::gui::kMainWindowTitle;
const QString kSettingsTitle = QStringLiteral("^Settings");

// jexgui on the display; ended at destruction (Escape for a dialog, then Ctrl+Q).
class Program {
public:
    Program(const VirtualDisplay& display, const Station& station) : display_(display)
    {
        process_.setProcessEnvironment(station.environment(display));
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        hbx::gui::startJexgui(process_);
        if (process_.waitForStarted(10000))
            main_ = display.waitForWindow(kMainTitle);
    }
    ~Program()
    {
        hbx::gui::quitProgram(display_, process_, main_, [&] {
            if (const QString top = display_.waitForWindow(kSettingsTitle, 300); !top.isEmpty())
                display_.key(top, QStringLiteral("Escape"));
        });
    }
    const QString& mainWindow() const { return main_; }

    // Presses F5 until a window titled "Settings" shows (a message box or the dialog).
    QString pressSettings()
    {
        QString window;
        hbx::gui::waitUntil(
            [&] {
                display_.key(main_, QStringLiteral("F5"));
                window = display_.waitForWindow(kSettingsTitle, 2000);
                return !window.isEmpty() || process_.state() == QProcess::NotRunning;
            },
            20000);
        return window;
    }

private:
    const VirtualDisplay& display_;
    QProcess process_;
    QString main_;
};

// The dialog's screenshot once the colour shows in it (or the last one after the deadline).
QImage shotWith(const VirtualDisplay& display, const QRect& area, QColor colour)
{
    QImage shot;
    hbx::gui::waitUntil(
        [&] {
            shot = display.grab();
            return countColour(shot, area, colour) > 0;
        },
        10000);
    return shot;
}

} // namespace

class SettingsGui : public hbx::gui::ScreenTest {};

// F5 opens the dialog on the Appearance tab: the default Fail, Warning and Pass colours are on the
// screen, on their buttons.
TEST_F(SettingsGui, F5ShowsTheDefaultColours)
{
    Program program(display, station);
    ASSERT_FALSE(program.mainWindow().isEmpty()) << "no main window";
    const QString dialog = program.pressSettings();
    ASSERT_FALSE(dialog.isEmpty()) << "F5 opened no settings window";
    const QRect area = display.geometry(dialog);
    const QImage shot = shotWith(display, area, QColor(23, 230, 23));
    shot.save(QDir::temp().filePath(QStringLiteral("jexgui-settings-default.png")));
    EXPECT_GT(countColour(shot, area, QColor(230, 23, 23)), 50);  // $1717E6
    EXPECT_GT(countColour(shot, area, QColor(230, 230, 23)), 50); // $17E6E6
    EXPECT_GT(countColour(shot, area, QColor(23, 230, 23)), 50);  // $17E617
}

TEST_F(SettingsGui, StoredFailColourIsShown)
{
    ASSERT_TRUE(station.seedSettings("[TApplication.FrmSettings]\nCBFail_ButtonColor=255\n"));
    Program program(display, station);
    const QString dialog = program.pressSettings();
    ASSERT_FALSE(dialog.isEmpty()) << "F5 opened no settings window";
    const QRect area = display.geometry(dialog);
    const QImage shot = shotWith(display, area, QColor(255, 0, 0));
    EXPECT_GT(countColour(shot, area, QColor(255, 0, 0)), 50);
    EXPECT_EQ(countColour(shot, area, QColor(230, 23, 23)), 0);
    EXPECT_GT(countColour(shot, area, QColor(23, 230, 23)), 50);
}

// A settings file that may be read but not written: F5 says so first, then the dialog opens with its
// tabs disabled, so the colour buttons show no colour.
TEST_F(SettingsGui, ReadOnlySettingsFileIsSaidAndDisablesTheTabs)
{
    ASSERT_TRUE(station.seedSettings("[TApplication.FrmSettings]\nCBQR1ModQZ_Checked=0\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(station.settingsFile()).constData(), 0444), 0);
    Program program(display, station);
    const QString message = program.pressSettings();
    ASSERT_FALSE(message.isEmpty()) << "F5 showed nothing";
    // The whole message is read: a grab taken while the box is still being drawn shows only part of
    // it, so the box is looked at again until both its lines are there.
    // The file's name is read inside a path of random letters, where the OCR now and then takes its
    // "i" for an "l" or splits it at the dot: the name is looked for with those folded away.
    const auto folded = [](QString s) {
        s.remove(u' ');
        for (const QChar like : {u'l', u'1', u'|'})
            s.replace(like, u'i');
        return s;
    };
    QString text;
    hbx::gui::waitUntil(
        [&] {
            text = hbx::gui::ocr(display.grab(), display.geometry(message)).simplified();
            return text.contains(QStringLiteral("Cannot write to settings file")) &&
                   folded(text).contains(QStringLiteral("jexgui.ini"));
        },
        15000);
    EXPECT_TRUE(text.contains(QStringLiteral("Cannot write to settings file"))) << text.toStdString();
    EXPECT_TRUE(folded(text).contains(QStringLiteral("jexgui.ini"))) << text.toStdString();

    QString dialog;
    hbx::gui::waitUntil(
        [&] {
            display.key(message, QStringLiteral("Return"));
            dialog = display.waitForWindow(kSettingsTitle, 1000);
            return !dialog.isEmpty() && dialog != message;
        },
        15000);
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_NE(dialog, message);
    // The window is drawn once its tab captions (enabled, dark) are; the disabled colour buttons are grey.
    QRect area;
    QImage shot;
    hbx::gui::waitUntil(
        [&] {
            area = display.geometry(dialog);
            shot = display.grab();
            return countDark(shot, area) > 200;
        },
        10000);
    EXPECT_GT(countDark(shot, area), 200);
    shot.save(QDir::temp().filePath(QStringLiteral("jexgui-settings-readonly.png")));
    EXPECT_EQ(countColour(shot, area, QColor(230, 23, 23)), 0);
    EXPECT_EQ(countColour(shot, area, QColor(23, 230, 23)), 0);
}

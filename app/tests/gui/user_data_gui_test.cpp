// The user-data window of the real program on a virtual screen: with the definition "Batch", which may
// not stay blank, Alt+V, Down, Return opens "User Data" from the View menu with the row "Batch" and OK
// disabled; typing "B42" enables OK, and Return closes the window.
#include "gui_harness.h"

#include <QDir>

#include <gtest/gtest.h>

using hbx::gui::countDark;
using hbx::gui::Station;
using hbx::gui::VirtualDisplay;

namespace {

const QString kMainTitle = hbx::gui::kMainWindowTitle;
const QString kUserDataTitle = QStringLiteral("^User Data$");

} // namespace

class UserDataGui : public hbx::gui::ScreenTest {};

TEST_F(UserDataGui, ViewMenuOpensTheWindowAndOkFollowsTheRequiredValue)
{
    ASSERT_TRUE(station.seedSettings("[UserData]\nCount=1\nID1=Batch\n"
                                     "[UserData.Batch]\nID=Batch\nTitle=Batch\nAllowBlank=0\nDefaultOnNew=0\n"));

    QProcess program;
    program.setProcessEnvironment(station.environment(display));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    hbx::gui::startJexgui(program);
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString main = display.waitForWindow(kMainTitle);
    ASSERT_FALSE(main.isEmpty()) << "no window appeared";

    // The View menu by keyboard: its first item is Settings, the next one User Data. One xdotool call,
    // so that the keys reach the menu once it is open.
    QString window;
    hbx::gui::waitUntil(
        [&] {
            display.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), main});
            display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                                    QStringLiteral("--delay"), QStringLiteral("150"),
                                                    QStringLiteral("alt+v"), QStringLiteral("Down"),
                                                    QStringLiteral("Return")});
            window = display.waitForWindow(kUserDataTitle, 2000);
            return !window.isEmpty() || program.state() == QProcess::NotRunning;
        },
        30000);
    ASSERT_FALSE(window.isEmpty()) << "Alt+V, Down, Return opened no user-data window";
    const QRect area = display.geometry(window);
    ASSERT_FALSE(area.isEmpty());
    // The buttons lie in the window's bottom strip; the first row's title inside the rows' frame.
    const QRect buttons(area.left(), area.bottom() - 50, area.width(), 51);
    const QRect title(area.left() + 14, area.top() + 14, 190, 36);

    QString text;
    QImage before;
    hbx::gui::waitUntil(
        [&] {
            before = display.grab();
            text = hbx::gui::ocr(before, title);
            return text.contains(QStringLiteral("Batch"));
        },
        15000);
    EXPECT_TRUE(text.contains(QStringLiteral("Batch"))) << text.toStdString();
    const int darkBefore = countDark(before, buttons);

    // The value takes the typing at once; OK's text turns dark when it is enabled.
    display.key(window, QStringLiteral("B"));
    display.key(window, QStringLiteral("4"));
    display.key(window, QStringLiteral("2"));
    QImage after;
    hbx::gui::waitUntil(
        [&] {
            after = display.grab();
            return countDark(after, buttons) > darkBefore + 20;
        },
        10000);
    EXPECT_GT(countDark(after, buttons), darkBefore + 20) << "OK does not look enabled";
    if (HasFailure()) {
        before.save(QDir::temp().filePath(QStringLiteral("jexgui-user-data-before.png")));
        after.save(QDir::temp().filePath(QStringLiteral("jexgui-user-data-after.png")));
    }

    // Return is OK: the window closes.
    display.key(window, QStringLiteral("Return"));
    const bool closed =
        hbx::gui::waitUntil([&] { return display.waitForWindow(kUserDataTitle, 500).isEmpty(); }, 10000);
    EXPECT_TRUE(closed) << "Return did not close the user-data window";

    EXPECT_EQ(hbx::gui::quitProgram(display, program, main, [&] {
                  if (const QString top = display.waitForWindow(kUserDataTitle, 300); !top.isEmpty())
                      display.key(top, QStringLiteral("Escape"));
              }),
              0);
}

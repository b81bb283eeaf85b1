// A jexgui open elsewhere on the machine (another checkout's tests, an operator's session) holds the
// machine's instance lock and listens on the instance socket; the tests' own program starts all the
// same, apart from it, and ends as usual.
#include "apart.h"
#include "gui_harness.h"

#include "hbx/app/instance_manager.h"
#include "hbx/app/startup.h"

#include <gtest/gtest.h>

class Apart : public hbx::gui::ScreenTest {};

TEST_F(Apart, AJexguiOpenOnTheMachineKeepsNoTestProgramOut)
{
    if (!hbx::gui::apartFailure().isEmpty())
        GTEST_SKIP() << "programs cannot run apart here: " << hbx::gui::apartFailure().toStdString();
    // What the start of a jexgui in another session does, done by this test process on the machine
    // itself, outside the programs' namespaces.
    using hbx::app::InstanceManager;
    InstanceManager other(hbx::app::StartupOptions{}.instanceId);
    other.Unattended = true;
    const InstanceManager::StartResult started = other.Start();
    // OtherRunning: a jexgui is open on the machine already, which serves as well.
    ASSERT_TRUE(started == InstanceManager::StartResult::Running ||
                started == InstanceManager::StartResult::OtherRunning);

    QProcess program;
    const QString window = hbx::gui::startProgram(program, display, station);
    EXPECT_FALSE(window.isEmpty()) << "no window appeared";
    EXPECT_EQ(hbx::gui::quitProgram(display, program, window), 0);
}

// The reader driver installation: which rules file pkexec is given, the udev rule the build
// writes, and the install script, run against a scratch rules folder with a stub udevadm.
#include "hbx/app/reader_driver.h"
#include "hbx/platform/process.h"

#include "capture_stdout.h"
#include "test_util.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace hbx::app;

namespace {

const QString kDriverDir = QStringLiteral(HBX_DRIVER_DIR);

// A folder of stand-ins for system programs, first on PATH while the object lives.
class StubPath {
public:
    StubPath() : path_("PATH", dir_.path() + u':' + qEnvironmentVariable("PATH")) {}
    // A stub that prints its arguments one a line.
    void add(const QString& name)
    {
        const QString p = dir_.path(name);
        ASSERT_TRUE(test::writeFile(p, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\"\n"));
        ::chmod(p.toLocal8Bit().constData(), 0755);
    }

private:
    test::ScratchDir dir_;
    test::EnvVar path_;
};

QStringList lines(const std::string& out)
{
    return QString::fromStdString(out).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Of two rules files in subfolders the first in name order goes to pkexec, with absolute paths.
TEST(ReaderDriver, FirstRulesFileInNameOrderGoesToPkexec)
{
    StubPath stubs;
    stubs.add(QStringLiteral("pkexec"));
    test::ScratchDir prog;
    const QString drivers = prog.path(QStringLiteral("drivers/cyusb3/"));
    for (const char* sub : {"x64/b", "x64/a", "arm"})
        ASSERT_TRUE(test::writeFile(drivers + QString::fromUtf8(sub) + QStringLiteral("/brelix_cyusb3.rules"), "rule"));
    ASSERT_TRUE(test::writeFile(drivers + QStringLiteral("x64/a/other.rules"), "rule"));
    ASSERT_TRUE(test::writeFile(drivers + QStringLiteral("install-udev-rule"), "#!/bin/sh\n"));

    // A relative program folder still gives pkexec absolute paths.
    const QString relative = QDir::current().relativeFilePath(prog.path());
    const test::Captured c = test::captureStdout([&] { return InstallReaderDriver(relative) ? 1 : 0; });
    EXPECT_EQ(c.result, 1);
    ASSERT_TRUE(c.closed);
    const QStringList args = lines(c.output);
    ASSERT_EQ(args.size(), 3);
    EXPECT_TRUE(args[0].endsWith(QStringLiteral("/pkexec")));
    EXPECT_EQ(args[1], QDir::cleanPath(drivers + QStringLiteral("install-udev-rule")));
    EXPECT_EQ(args[2], QDir::cleanPath(drivers + QStringLiteral("arm/brelix_cyusb3.rules")));
}

TEST(ReaderDriver, NothingStartsWithoutFolderRulesOrScript)
{
    StubPath stubs;
    stubs.add(QStringLiteral("pkexec"));
    test::ScratchDir noFolder, noRules, noScript;
    ASSERT_TRUE(QDir().mkpath(noRules.path(QStringLiteral("drivers/cyusb3/x64"))));
    ASSERT_TRUE(test::writeFile(noRules.path(QStringLiteral("drivers/cyusb3/install-udev-rule")), ""));
    ASSERT_TRUE(test::writeFile(noScript.path(QStringLiteral("drivers/cyusb3/brelix_cyusb3.rules")), "rule"));
    for (const test::ScratchDir* d : {&noFolder, &noRules, &noScript}) {
        const test::Captured c = test::captureStdout([&] { return InstallReaderDriver(d->path()) ? 1 : 0; });
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(c.output, "");
    }
}

// The rule lets the station's users open the maker's readers and blank controllers, and the
// processor latency request the reader driver holds while scanning.
TEST(ReaderDriver, BuiltRuleNamesBothIdentitiesAndTheLatencyRequest)
{
    const QStringList rules = QString::fromUtf8(test::readFile(kDriverDir + QStringLiteral("/brelix_cyusb3.rules")))
                                  .split(u'\n', Qt::SkipEmptyParts)
                                  .filter(QRegularExpression(QStringLiteral("^[^#]")));
    const QString tail = QStringLiteral(", TAG+=\"uaccess\", GROUP=\"plugdev\", MODE=\"0660\"");
    const QString head = QStringLiteral("SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ");
    EXPECT_EQ(rules, (QStringList{head + QStringLiteral("ATTR{idVendor}==\"" HBX_READER_VID_HEX
                                                        "\", ATTR{idProduct}==\"200[0-3]\"") + tail,
                                  head + QStringLiteral("ATTR{idVendor}==\"04b4\", ATTR{idProduct}==\"8613\"") + tail,
                                  QStringLiteral("SUBSYSTEM==\"misc\", KERNEL==\"cpu_dma_latency\", GROUP=\"plugdev\", "
                                                 "MODE=\"0660\"")}));
}

// The script copies the rule under the name udev reads before it applies "uaccess", then reloads
// and replays; a rules file from elsewhere is refused and nothing happens.
TEST(ReaderDriver, ScriptInstallsTheRuleAndReloadsUdev)
{
    StubPath stubs;
    stubs.add(QStringLiteral("udevadm"));
    test::ScratchDir scratch;
    const QString dest = scratch.path(QStringLiteral("rules.d"));
    test::EnvVar target("HBX_UDEV_RULES_DIR", dest);
    const std::string script = (kDriverDir + QStringLiteral("/install-udev-rule")).toStdString();
    const QString rules = kDriverDir + QStringLiteral("/brelix_cyusb3.rules");

    const QString foreign = scratch.path(QStringLiteral("brelix_cyusb3.rules"));
    ASSERT_TRUE(test::writeFile(foreign, "SUBSYSTEM==\"usb\", RUN+=\"/bin/sh -c id\"\n"));
    const hbx::platform::ProcessResult refused = hbx::platform::runProcess({script, foreign.toStdString()});
    EXPECT_EQ(refused.exitStatus, 2) << refused.output;
    EXPECT_FALSE(QFileInfo::exists(dest));
    EXPECT_EQ(refused.output.find("udevadm"), std::string::npos);

    const hbx::platform::ProcessResult r = hbx::platform::runProcess({script, rules.toStdString()});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const QString installed = dest + QStringLiteral("/70-brelix_cyusb3.rules");
    EXPECT_EQ(test::readFile(installed), test::readFile(rules));
    EXPECT_EQ(test::modeOf(installed), 0644u);
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("70-brelix_cyusb3.rules")});
    const QStringList calls = lines(r.output);
    const int reload = calls.indexOf(QStringLiteral("--reload-rules"));
    const int trigger = calls.indexOf(QStringLiteral("trigger"));
    EXPECT_GT(reload, 0);
    EXPECT_GT(trigger, reload);
    EXPECT_TRUE(calls.contains(QStringLiteral("--subsystem-match=usb")));
    EXPECT_TRUE(calls.contains(QStringLiteral("--sysname-match=cpu_dma_latency")));
}

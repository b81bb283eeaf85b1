// The software update window on the offscreen platform: what a check reads, when it starts the update
// helper and opens the window, and what closing it keeps; and the main window's update command.
#include "../src/frm_about.h"
#include "../src/frm_update.h"

#include "harness/station.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/ui/windows.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace hbx::ui {
namespace {

using test::Station;

// Versions are four dotted parts: major, minor, build and build time. Here that is major 0, minor
// 1, build 100, built at Unix time 1700000000. The latest version is higher in every part, so the
// tests do not depend on which part decides the comparison.
constexpr const char* kRunning = "0.1.100.1700000000";
constexpr const char* kLatest = "1.5.600.1734200000";

class UpdateTest : public ::testing::Test {
protected:
    // The settings file's section of the window, the audit log on.
    void seedSettings(const QString& updateSection)
    {
        // The argument is pasted as raw lines under the window's section header, so it is either
        // empty or whole key=value lines that end in a newline. The two-argument form of arg()
        // fills both places in one pass, so a percent sign in the log's path is not taken for a
        // placeholder.
        station.seedSettings(QStringLiteral("[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=1\nFNEAuditLogFile_FileName=%1\n"
                                            "[TApplication.FrmSoftwareUpdate]\n%2")
                                 .arg(station.auditLog(), updateSection)
                                 .toUtf8());
    }
    void seedUpdateIni(const char* version) const
    {
        // Splits the dotted form into the four keys of update.ini: 1.5.600.1734200000 becomes
        // Major=1, Minor=5, BuildID=600 and BuildTime=1734200000.
        update::TSoftwareVersion v;
        update::ParseVersion(QString::fromLatin1(version), v);
        station.seed(station.global() + QStringLiteral("update.ini"),
                     QStringLiteral("[Version]\nMajor=%1\nMinor=%2\nBuildID=%3\nBuildTime=%4\n")
                         .arg(v.Major)
                         .arg(v.Minor)
                         .arg(v.BuildID)
                         .arg(v.BuildTime)
                         .toUtf8());
    }
    // Builds the window on the first call and returns the same one afterwards, so a test can run
    // several checks on one window.
    FrmSoftwareUpdate& window()
    {
        if (!window_) {
            SoftwareUpdateOptions o;
            // Copied here once; a later change of versionFolder does not reach the window.
            o.versionFolderUrl = versionFolder;
            o.installerFolderUrl = QStringLiteral("https://updates.example/dl");
            o.programFolder = QStringLiteral(HBX_STAGE_DIR);
            // Records the call, and by default reports success without running anything, so
            // update.ini keeps what the test seeded.
            o.startHelper = [this](const QString& program, const QStringList& arguments) {
                started.push_back(arguments);
                helperProgram = program;
                // With runHelper set, execute() blocks until the helper ends. A non-zero exit code
                // counts as failure, and so do the negative results for a helper that crashed or
                // could not be started.
                return !runHelper || QProcess::execute(program, arguments) == 0;
            };
            o.openUrl = [this](const QUrl& url) {
                opened << url.toString();
                return openSucceeds;
            };
            window_ = std::make_unique<FrmSoftwareUpdate>(station.open(), station.dialogs, std::move(o));
            window_->VersionString = [] { return QString::fromLatin1(kRunning); };
            window_->NewVersionFound = [this] { ++newVersionCalls; };
        }
        return *window_;
    }
    // Reads the settings file itself, so it tells what closing the window wrote and not what its
    // labels show.
    QString storedIgnore() const
    {
        return app::IniFile(station.settingsFile())
            .readString(QStringLiteral("TApplication.FrmSoftwareUpdate"), QStringLiteral("LIgnoreVersion_Caption"));
    }

    Station station;
    QString versionFolder = QStringLiteral("file:///srv/updates");
    std::vector<QStringList> started;
    QString helperProgram;
    bool runHelper = false;
    QStringList opened;
    bool openSucceeds = true;
    int newVersionCalls = 0;
    // Declared last and so destroyed first, while the station and the members its callbacks write
    // to still exist.
    std::unique_ptr<FrmSoftwareUpdate> window_;
};

TEST_F(UpdateTest, NewerVersionAtStartupOpensTheWindowAndCanBeIgnored)
{
    seedSettings({});
    seedUpdateIni(kLatest);
    FrmSoftwareUpdate& w = window();
    // The argument true marks a start-up check, which obeys the window's start-up box; false is a
    // check made at another time.
    w.CheckForUpdates(true);

    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.NewVersionAvailable());
    EXPECT_EQ(newVersionCalls, 1);
    EXPECT_EQ(w.LMessage->text(), QStringLiteral("A newer version of this software is available for download"));
    EXPECT_TRUE(w.CBDontRemindAgain->isVisible());
    EXPECT_FALSE(w.CBDontRemindAgain->isChecked());
    EXPECT_TRUE(w.BBDownload->isEnabled());
    EXPECT_EQ(w.LCurrentVersion->text(), QString::fromLatin1(kRunning));
    // The expected build time goes through the same conversion as the window's text, so the test
    // does not depend on how dates are written.
    EXPECT_EQ(w.LLatestVersionDisp->text(),
              QStringLiteral("1.5 (600), built %1").arg(app::HbxVerifier::UnixTimeToText(1734200000, false)));
    EXPECT_EQ(w.LIgnoreVersionDisp->text(), QStringLiteral("(unknown)"));

    w.BBDownload->click();
    EXPECT_EQ(opened, QStringList{update::InstallerLink(QStringLiteral("https://updates.example/dl"), w.latestVersion())});

    // Ticking the box stores nothing by itself; the click on Close below writes the ignored
    // version.
    w.CBDontRemindAgain->setChecked(true);
    w.BBClose->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(storedIgnore(), QString::fromLatin1(kLatest));
    // The settings keep the dotted form while the audit log names the version as the window
    // displays it. Comparing the whole list also shows that closing wrote no second settings
    // record.
    EXPECT_EQ(station.auditMessages(app::asSettings),
              QStringList{QStringLiteral("Software Update->Ignoring version “%1”").arg(w.LLatestVersionDisp->text())});
}

TEST_F(UpdateTest, LatestEqualToIgnoredOpensNoWindowButEnablesDownload)
{
    seedSettings(QStringLiteral("LIgnoreVersion_Caption=%1\n").arg(QString::fromLatin1(kLatest)));
    seedUpdateIni(kLatest);
    FrmSoftwareUpdate& w = window();
    w.CheckForUpdates(true);

    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.NewVersionAvailable());
    // The callback runs although the window stays closed, so the main window can still show that
    // an update exists.
    EXPECT_EQ(newVersionCalls, 1);
    EXPECT_TRUE(w.BBDownload->isEnabled());
    EXPECT_TRUE(w.LMessage->text().contains(QStringLiteral("you have chosen not to be reminded")));

    // Looking at the window again does not undo the operator's choice.
    w.show();
    w.BBClose->click();
    EXPECT_EQ(storedIgnore(), QString::fromLatin1(kLatest));

    // A version newer than the ignored one is shown again.
    seedUpdateIni("1.5.601.1734300000");
    // The ignored version is still 1.5.600, and 1.5.601 is above it in the build, so the reminder
    // returns.
    w.CheckForUpdates(true);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.CBDontRemindAgain->isVisible());
    // Closing without ticking the box forgets the ignored version.
    w.BBClose->click();
    // The placeholder text itself is stored, not an empty value.
    EXPECT_EQ(storedIgnore(), QStringLiteral("(unknown)"));
}

TEST_F(UpdateTest, WithTheStartupCheckOffOnlyCheckNowStartsTheHelper)
{
    seedSettings(QStringLiteral("CBCheckAtStartup_Checked=0\n"));
    seedUpdateIni(kLatest);
    FrmSoftwareUpdate& w = window();
    // With the box off the helper is not started, but the update.ini left from before is still
    // read.
    w.CheckForUpdates(true);
    EXPECT_TRUE(started.empty());
    // The newer version is known (icon), but the window stays closed.
    EXPECT_TRUE(w.NewVersionAvailable());
    EXPECT_FALSE(w.isVisible());

    // click() works on a button of a hidden window as long as the button is enabled.
    w.BBCheckNow->click();
    // An assertion that ends the test, because started[0] is read below.
    ASSERT_EQ(started.size(), 1U);
    EXPECT_EQ(helperProgram, QDir(QStringLiteral(HBX_STAGE_DIR)).filePath(QStringLiteral("get_version")));
    // The helper gets the file to write its answer to, then the version folder's address with the
    // file name added after a slash.
    EXPECT_EQ(started[0], (QStringList{QStringLiteral("--ini=") + station.global() + QStringLiteral("update.ini"),
                                       QStringLiteral("file:///srv/updates/jex_version.txt")}));
    EXPECT_TRUE(w.isVisible());

    // With the check on, start-up starts it too; without an address nothing is started.
    w.CBCheckAtStartup->setChecked(true);
    w.CheckForUpdates(true);
    // One start from Check Now and one from this start-up check.
    EXPECT_EQ(started.size(), 2U);
}

TEST_F(UpdateTest, NoAddressNoHelper)
{
    seedSettings({});
    // Must come before window(), which copies the address.
    versionFolder.clear();
    FrmSoftwareUpdate& w = window();
    w.CheckForUpdates(false);
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(w.NewVersionAvailable());
    EXPECT_EQ(w.LLatestVersionDisp->text(), QStringLiteral("(unknown)"));
    // Without an answer nothing is known either way, and without an address none can arrive: the
    // window says so, and Check Now, which could ask nobody, is disabled. With an answer that is not
    // newer, up-to-date.
    EXPECT_EQ(w.LMessage->text(),
              QStringLiteral("Whether a newer version is available is not known: no update address is set."));
    EXPECT_FALSE(w.BBCheckNow->isEnabled());
    // An answer equal to the running version is not newer, so the message changes from not known
    // to up-to-date.
    seedUpdateIni(kRunning);
    w.CheckForUpdates(false);
    EXPECT_EQ(w.LMessage->text(), QStringLiteral("This software is up-to-date."));
}

TEST_F(UpdateTest, CheckNowRunsTheHelperOnAFileAddressAndTheNextCheckReadsIt)
{
    QTemporaryDir server;
    ASSERT_TRUE(server.isValid());
    // The server's file is a single line with the dotted version, which the helper turns into the
    // keys of update.ini.
    station.seed(server.filePath(QStringLiteral("jex_version.txt")), QByteArray(kLatest) + "\n");
    versionFolder = QUrl::fromLocalFile(server.path()).toString();
    runHelper = true;
    seedSettings(QStringLiteral("CBCheckAtStartup_Checked=0\n"));
    FrmSoftwareUpdate& w = window();
    w.CheckForUpdates(true);
    // No update.ini has been seeded and the start-up check is off, so nothing is known yet.
    EXPECT_FALSE(w.NewVersionAvailable());
    EXPECT_TRUE(w.LMessage->text().endsWith(QStringLiteral("no answer from the update server has arrived yet.")))
        << w.LMessage->text().toStdString();

    w.BBCheckNow->click();
    ASSERT_EQ(started.size(), 1U);
    EXPECT_EQ(app::IniFile(station.global() + QStringLiteral("update.ini"))
                  .readString(QStringLiteral("Version"), QStringLiteral("BuildID")),
              QStringLiteral("600"));
    w.CheckForUpdates(false);
    EXPECT_TRUE(w.NewVersionAvailable());
    EXPECT_EQ(w.latestVersion().BuildTime, 1734200000);
}

TEST_F(UpdateTest, LastKnownLatestFromTheSettingsWhenUpdateIniHoldsNone)
{
    // With no update.ini seeded, the version kept in the settings is the only source for the
    // latest one.
    seedSettings(QStringLiteral("LLatestVersion_Caption=%1\n").arg(QString::fromLatin1(kLatest)));
    FrmSoftwareUpdate& w = window();
    w.CheckForUpdates(false);
    EXPECT_TRUE(w.NewVersionAvailable());
    EXPECT_EQ(update::VersionText(w.latestVersion()), QString::fromLatin1(kLatest));
}

TEST_F(UpdateTest, StartupChoiceStoredAndAudited)
{
    seedSettings({});
    FrmSoftwareUpdate& w = window();
    w.show();
    w.CBCheckAtStartup->setChecked(false);
    w.BBClose->click();
    EXPECT_TRUE(station.settingsText().contains("CBCheckAtStartup_Checked=0"));
    // No value was seeded for the box, so the old value “True” shows that it is ticked by default.
    EXPECT_EQ(station.auditMessages(app::asSettings),
              QStringList{QStringLiteral("Software Update->Check for updates at startup: changed from “True” to “False”")});
}

TEST_F(UpdateTest, ReadOnlySettingsKeepTheWindowClosedAndTheBoxesDisabled)
{
    seedSettings({});
    seedUpdateIni(kLatest);
    // Comes after the seeding, which needs to write the file, and before window(), so that the
    // window meets a read-only file from the start.
    QFile::setPermissions(station.settingsFile(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    FrmSoftwareUpdate& w = window();
    EXPECT_FALSE(w.CBCheckAtStartup->isEnabled());
    EXPECT_FALSE(w.CBDontRemindAgain->isEnabled());
    w.CheckForUpdates(false);
    EXPECT_TRUE(w.NewVersionAvailable());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(UpdateTest, DownloadThatCannotBeOpenedSaysSo)
{
    seedSettings({});
    seedUpdateIni(kLatest);
    openSucceeds = false;
    FrmSoftwareUpdate& w = window();
    w.CheckForUpdates(false);
    w.BBDownload->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(station.dialogs.texts(), QStringList{QStringLiteral("Unable to open \"%1\"").arg(opened[0])});
}

TEST(MainWindowUpdate, VersionTextAndTheUpdateIconFollowTheCheck)
{
    Station station;
    station.seedSettings("[TApplication.FrmSoftwareUpdate]\nCBCheckAtStartup_Checked=0\n");
    // Major 99 is meant to exceed whatever version the engine in use reports, so the check finds a
    // newer one.
    station.seed(station.global() + QStringLiteral("update.ini"),
                 "[Version]\nMajor=99\nMinor=0\nBuildID=1\nBuildTime=1734200000\n");
    auto windows = CreateWindows(station.open(), station.dialogs, test::stageOptions());
    FrmMain& main = *windows->mainWindow;
    const app::HbxVerifier& engine = main.verifier();
    EXPECT_EQ(main.GetVersionString(), QStringLiteral("%1.%2.%3.%4")
                                           .arg(engine.DecMgrMajor())
                                           .arg(engine.DecMgrMinor())
                                           .arg(engine.DecMgrBuild())
                                           .arg(engine.DecMgrBuildTime()));
    EXPECT_EQ(main.ActCheckforUpdates->property("ImageIndex").toInt(), main.IconCheckForUpdates);

    windows->softwareUpdate->CheckForUpdates(true);
    EXPECT_EQ(main.ActCheckforUpdates->property("ImageIndex").toInt(), main.IconUpdateAvailable);
    // If both icons had the same index, the two comparisons above could not tell them apart.
    EXPECT_NE(main.IconUpdateAvailable, main.IconCheckForUpdates);
    EXPECT_FALSE(windows->softwareUpdate->isVisible());
    // The start-up check left the window closed because its box is off; the command opens it
    // regardless.
    main.ActCheckforUpdates->trigger();
    EXPECT_TRUE(windows->softwareUpdate->isVisible());
    EXPECT_EQ(windows->softwareUpdate->LCurrentVersion->text(), main.GetVersionString());
}

// A build's commit is no third number of its release: wherever the version is shown or written for
// a reader (the about box, the audit log's start record, the update window), the commit stands apart
// in brackets; only the update check's own stored form, which it parses, keeps it dotted.
TEST(MainWindowUpdate, TheVersionReadsTheSameEverywhere)
{
    Station station;
    station.seedAuditLog();
    FrmMain::Options options = test::stageOptions();
    constexpr int64_t kBuilt = 1734200000;
    // Replaces the engine's version query, so the build is a commit and not a number. The lambda
    // can use kBuilt without capturing it because kBuilt is constexpr.
    options.decMgr.get_version = [](void*, TDecMgrVersion* v) {
        *v = TDecMgrVersion{0, 1, "14b305e", kBuilt};
        return 0;
    };
    auto windows = CreateWindows(station.open(), station.dialogs, options);
    FrmMain& main = *windows->mainWindow;
    const QString built = app::HbxVerifier::UnixTimeToText(kBuilt, false);

    main.ActHelpAbout->trigger();
    EXPECT_EQ(windows->about->LblVersionVal->text(), QStringLiteral("0.1 (14b305e)"));
    EXPECT_EQ(windows->about->LblBuildDateVal->text(), built);
    // contains() on a list compares whole entries, so the audit record must match this text
    // exactly.
    EXPECT_TRUE(station.auditMessages(app::asGeneral).contains(QStringLiteral("Version: 0.1 (14b305e), built %1").arg(built)))
        << station.auditMessages(app::asGeneral).join(u'|').toStdString();

    FrmSoftwareUpdate& update = *windows->softwareUpdate;
    update.CheckForUpdates(false);
    EXPECT_EQ(update.LCurrentVersionDisp->text(), QStringLiteral("0.1 (14b305e), built %1").arg(built));
    EXPECT_EQ(update.LCurrentVersion->text(), QStringLiteral("0.1.14b305e.1734200000"));
    update::TSoftwareVersion parsed;
    // All four parts are read from 0.1.14b305e.1734200000; the build is kept as text, so a commit
    // with letters in it survives.
    EXPECT_EQ(update::ParseVersion(main.GetVersionString(), parsed), 4);
    EXPECT_EQ(parsed.BuildID, QStringLiteral("14b305e"));
}

} // namespace
} // namespace hbx::ui

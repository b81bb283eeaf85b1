// The about box on the offscreen platform: version texts, and the licence texts found beside the
// program whatever the current folder.
#include "../src/frm_about.h"

#include "harness/station.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/ui/windows.h"

#include <QAction>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QUrl>

#include <gtest/gtest.h>

namespace hbx::ui {
namespace {

using test::Station;

// Restores the current folder when the test ends.
class CurrentFolder {
public:
    // The member is initialised before the body runs, so saved_ holds the folder from before the
    // change.
    explicit CurrentFolder(const QString& folder) : saved_(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

TEST(AboutForm, LicenceLinksOpenTheTextsBesideTheProgram)
{
    Station station;
    QTemporaryDir elsewhere;
    // Declared after the temporary folder, so it is destroyed first: the old folder is current
    // again before the temporary one is removed. A licence path relative to the current folder
    // would find nothing here.
    const CurrentFolder current(elsewhere.path());
    AboutForm about(station.dialogs, QStringLiteral(HBX_STAGE_DIR));
    QStringList opened;
    // Replaces the opening of a document: the path is recorded, and true reports success, so no
    // message should appear.
    about.OpenDocument = [&](const QUrl& url) {
        opened << url.toLocalFile();
        return true;
    };
    ASSERT_FALSE(about.LicenceLinks.empty());
    QStringList captions;
    for (QLabel* link : about.LicenceLinks) {
        captions << link->text();
        const QPointF at(link->rect().center());
        QMouseEvent press(QEvent::MouseButtonPress, at, link->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The last button argument is the state after the event: the left button is down after the
        // press, and none is down after the release. Both events go straight to the label, so the
        // form need not be shown.
        QMouseEvent release(QEvent::MouseButtonRelease, at, link->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(link, &press);
        QCoreApplication::sendEvent(link, &release);
    }
    EXPECT_TRUE(captions.contains(QStringLiteral("Qt")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Lua")));
    // Ends the test on a mismatch, since the loop below would pass without checking anything if no
    // link had opened a file.
    ASSERT_EQ(opened.size(), qsizetype(about.LicenceLinks.size()));
    for (const QString& file : opened) {
        // Compares folders as QDir objects, not as strings, so a different spelling of the same
        // path still matches.
        EXPECT_EQ(QFileInfo(file).dir(), QDir(QStringLiteral(HBX_STAGE_DIR "/licences"))) << file.toStdString();
        EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString();
    }
    EXPECT_TRUE(station.dialogs.asked.empty());
    // The acknowledgements name every library.
    for (const QString& caption : {QStringLiteral("SQLite"), QStringLiteral("libusb")})
        EXPECT_TRUE(about.MemThanks->toPlainText().contains(caption));
}

TEST(AboutForm, MissingLicenceTextIsReported)
{
    Station station;
    QTemporaryDir program;
    AboutForm about(station.dialogs, program.path());
    // The program folder is an empty temporary one, so even the first licence has no text to open.
    // Only the start of the message is compared, up to where the file name follows.
    about.OpenLicence(0);
    ASSERT_EQ(station.dialogs.texts().size(), 1);
    EXPECT_TRUE(station.dialogs.texts()[0].startsWith(QStringLiteral("Cannot open the licence text “%1/licences/").arg(program.path())));
}

TEST(AboutForm, MainWindowCommandShowsTheDecodeManagersVersionAndEscapeCloses)
{
    Station station;
    // The windows are built on the station's dialogs, so the station is declared first and
    // outlives them.
    auto windows = CreateWindows(station.open(), station.dialogs, test::stageOptions());
    FrmMain& main = *windows->mainWindow;
    main.ActHelpAbout->trigger();
    AboutForm& about = *windows->about;
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.LblVersionVal->text(), main.verifier().DecMgrVersion());
    // The expected date goes through the same conversion as the reader calibration date, so the
    // check does not depend on the time zone.
    EXPECT_EQ(about.LblBuildDateVal->text(), app::HbxVerifier::UnixTimeToText(main.verifier().DecMgrBuildTime(), false));
    EXPECT_TRUE(about.LblCopyright->text().contains(QStringLiteral("Brelix")));
    EXPECT_EQ(about.PCAbout->count(), 3);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&about, &escape);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
} // namespace hbx::ui

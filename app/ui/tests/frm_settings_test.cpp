// The settings dialog on the offscreen platform: the settings file a fresh OK writes, the getters,
// the migration of old calibration keys, Cancel, a read-only settings file, the configuration files
// and login in users.ini with their access modes, and the audit log's switch.
#include "hbx/ui/frm_settings.h"
#include "hbx/ui/windows.h"

#include "harness/station.h"
#include "hbx/app/ini_file.h"
#include "../src/frm_audit_log_export.h"
#include "../src/settings_widgets.h"
#include "../src/up_down.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QLocale>
#include <QRadioButton>
#include <QAction>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using hbx::ui::FrmSettings;
using hbx::ui::test::Station;

namespace {

using hbx::ui::test::readFile;

QString iniValue(const QString& file, const QString& section, const QString& key)
{
    return hbx::app::IniFile(file).readString(section, key);
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

// The messages of the audit log's records, in order.
QStringList auditMessages(const QString& log)
{
    QStringList out;
    for (const QByteArray& line : readFile(log).split('\n'))
        if (!line.trimmed().isEmpty())
            out << QJsonDocument::fromJson(line).object().value(QStringLiteral("message")).toString();
    return out;
}

// The user's language is the C locale's unless a test says otherwise.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", "C.UTF-8");
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    std::unique_ptr<FrmSettings> dialog()
    {
        if (!opened_) {
            station.open();
            opened_ = true;
        }
        return std::make_unique<FrmSettings>(station.conf(), station.dialogs);
    }
    // Shows the dialog and presses OK; whether it closed with OK.
    static bool showAndOk(FrmSettings& d)
    {
        d.FormShow();
        d.setResult(QDialog::Rejected);
        d.accept();
        return d.result() == QDialog::Accepted;
    }
    QStringList messagesAsked() const
    {
        QStringList out;
        for (const auto& a : station.dialogs.asked)
            out << a.text;
        return out;
    }

    Station station;
    bool opened_ = false;
};

} // namespace

// A fresh settings file gets every key of the dialog's section with its default, the language and
// the pass grade, and nothing else; the audit log's file is the common folder's.
TEST_F(SettingsTest, FreshOkWritesEveryDefault)
{
    auto d = dialog();
    ASSERT_TRUE(showAndOk(*d));
    QString text = QString::fromUtf8(station.settingsText());
    text.replace(station.conf().folders().global, QStringLiteral("<common>/"));
    EXPECT_EQ(text, QString::fromUtf8(readFile(QStringLiteral(HBX_APPUI_TEST_DATA "/settings_fresh_ok.ini"))));
    EXPECT_TRUE(station.dialogs.asked.empty());
}

// The getters hold before the first show and read the controls, not the file.
TEST_F(SettingsTest, GettersOfAFreshFile)
{
    auto d = dialog();
    EXPECT_TRUE(d->IsMetric());
    EXPECT_EQ(d->GetFailColour(), 0x1717E6u);
    EXPECT_EQ(d->GetWarnColour(), 0x17E6E6u);
    EXPECT_EQ(d->GetPassColour(), 0x17E617u);
    EXPECT_EQ(d->GetPassGradeMode(), 1);
    EXPECT_DOUBLE_EQ(d->GetPassGrade(), 1.5);
    EXPECT_EQ(d->GetDefApertureKind(), 0);
    EXPECT_EQ(d->GetDefApertureAction(), 0);
    int perc = 0, microns = 0, rmin = 0, rmax = 0, days = 0;
    EXPECT_TRUE(d->GetDefAperturePerc(perc));
    EXPECT_EQ(perc, 80);
    EXPECT_TRUE(d->GetDefApertureFixed(microns));
    EXPECT_EQ(microns, 200);
    EXPECT_TRUE(d->GetCalibReflectance(rmin, rmax));
    EXPECT_EQ(rmin, 3);
    EXPECT_EQ(rmax, 88);
    EXPECT_TRUE(d->GetCalibRemindDays(days));
    EXPECT_EQ(days, 28);
    EXPECT_EQ(d->GetAutoSaveDir(), QString());
    EXPECT_FALSE(d->UserDataAlwaysShow());
    EXPECT_EQ(d->GetTemplateLoader(), QCoreApplication::applicationDirPath() + "/scripts/common/template-report.lua");
    EXPECT_EQ(d->languages()[d->CmbLanguage->currentIndex()].Code, QString());

    d->RGMeasurementSystem->SetItemIndex(1);
    EXPECT_FALSE(d->IsMetric());
    d->RBNever->setChecked(true);
    EXPECT_EQ(d->GetPassGradeMode(), 0);
    EXPECT_FALSE(d->CmbMinPassGrade->isEnabled());
    d->RBAllPluginRecommend->setChecked(true);
    EXPECT_EQ(d->GetPassGradeMode(), 3);
    EXPECT_TRUE(d->CmbMinPassGrade->isEnabled());
    d->DEAutoSaveDir->SetDirectory(QStringLiteral("/data/scans"));
    EXPECT_EQ(d->GetAutoSaveDir(), QStringLiteral("/data/scans/"));
    // The bounds the aperture dialog reads; the arrows stay within them.
    EXPECT_EQ(d->UDDefAperturePerc->minimum(), 50);
    EXPECT_EQ(d->UDDefAperturePerc->maximum(), 80);
    EXPECT_EQ(d->UDDefApertureFixed->minimum(), 75);
    EXPECT_EQ(d->UDDefApertureFixed->maximum(), 3000);
    d->UDCalibRMin->step(1);
    EXPECT_EQ(d->EdtCalibRMin->text(), QStringLiteral("4"));
    d->UDDefAperturePerc->step(1);
    EXPECT_EQ(d->EdtDefAperturePerc->text(), QStringLiteral("80"));
    d->EdtCalibRemindDays->setText(QStringLiteral("x"));
    d->UDCalibRemindDays->step(-1);
    EXPECT_EQ(d->EdtCalibRemindDays->text(), QStringLiteral("0"));
    d->EdtDefAperturePerc->setText(QStringLiteral("49"));
    EXPECT_FALSE(d->GetDefAperturePerc(perc));
    EXPECT_EQ(perc, 80);
    d->EdtDefApertureFixed->setText(QStringLiteral("3001"));
    EXPECT_FALSE(d->GetDefApertureFixed(microns));
    EXPECT_EQ(microns, 200);
}

// The pass grade: shown in the locale's format and limited to 0..4 (the grades a scan keeps) where
// it is typed and where a file of an earlier version holds more, written with "."; a text that is no
// number returns 1.5 and leaves the file alone.
TEST_F(SettingsTest, PassGrade)
{
    struct Case {
        const char* name;
        const char* stored;
        QLocale locale;
        const char* typed; // null: keep what is shown
        const char* shown;
        double got;
        const char* written;
        const char* left; // the text once the edit is left
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    const Case cases[] = {
        {"above 4", "7.2", QLocale::c(), nullptr, "4.0", 4.0, "4", "4.0"},
        {"no number", "2.5", QLocale::c(), "abc", "2.5", 1.5, "2.5", "abc"},
        {"German", "1.5", german, nullptr, "1,5", 1.5, "1.5", "1,5"},
        {"German typed", "1.5", german, "2,5", "1,5", 2.5, "2.5", "2,5"},
        {"below 0", "1.5", QLocale::c(), "-1", "1.5", 0.0, "0", "0.0"},
        {"typed above 4", "1.5", german, "9,5", "1,5", 4.0, "4", "4,0"},
        {"not a number", "nan", QLocale::c(), nullptr, "1.5", 1.5, "1.5", "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsTest::SetUp();
        Station station;
        station.seedSettings(QByteArray("[PassGrade]\nPassGrade=") + c.stored + "\n");
        station.open();
        QLocale::setDefault(c.locale);
        FrmSettings d(station.conf(), station.dialogs);
        d.FormShow();
        EXPECT_EQ(d.CmbMinPassGrade->currentText(), QString::fromLatin1(c.shown));
        if (c.typed != nullptr)
            d.CmbMinPassGrade->setEditText(QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(d.GetPassGrade(), c.got);
        emit d.CmbMinPassGrade->lineEdit()->editingFinished();
        EXPECT_EQ(d.CmbMinPassGrade->currentText(), QString::fromLatin1(c.left));
        EXPECT_EQ(d.CmbMinPassGrade->itemText(1), c.locale.toString(1.5, 'f', 1));
        d.accept();
        EXPECT_EQ(iniValue(station.settingsFile(), "PassGrade", "PassGrade"), QString::fromLatin1(c.written));
        EXPECT_DOUBLE_EQ(d.GetPassGrade(), c.got);
    }
}

// The language list: the stored code selects its row whatever its case; a code with a region or an
// unknown one selects "Default", which OK writes as an empty value.
TEST_F(SettingsTest, Language)
{
    struct Case {
        const char* stored;
        const char* lang; // LANG
        int row;
        const char* display;
        const char* written;
    };
    const Case cases[] = {
        {"DE", "C.UTF-8", 8, "Deutsch - German", "de"},
        {"xx", "C.UTF-8", 0, "Default", ""},
        {"", "de_DE.UTF-8", 0, "Default", ""},
        {"", "de.UTF-8", 8, "Deutsch - German", "de"},
        {"", "en_GB", 0, "Default", ""},
        {"en", "C", 6, "English", "en"},
        {"zh_tw", "C", 2, "繁體中文 - Chinese (Traditional)", "zh_TW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored + std::string(" / ") + c.lang);
        qputenv("LANG", c.lang);
        Station station;
        station.seedSettings(QByteArray("[i18n]\nLanguage=") + c.stored + "\n");
        station.open();
        FrmSettings d(station.conf(), station.dialogs);
        d.FormShow();
        EXPECT_EQ(d.CmbLanguage->currentIndex(), c.row);
        EXPECT_EQ(d.CmbLanguage->currentText(), QString::fromUtf8(c.display));
        d.accept();
        EXPECT_EQ(iniValue(station.settingsFile(), "i18n", "Language"), QString::fromLatin1(c.written));
    }
}

TEST(SettingsLanguage, DefaultFromTheEnvironment)
{
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* id;
    };
    const Case cases[] = {
        {"", "", "de_DE.UTF-8", "de_DE"},
        {"", "fr_FR@euro", "de_DE.UTF-8", "fr_FR"},
        {"it_IT.UTF-8", "fr_FR", "de_DE", "it_IT"},
        {"", "", "C.UTF-8", ""},
        {"", "", "POSIX", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.all) + "|" + c.messages + "|" + c.lang);
        qputenv("LC_ALL", c.all);
        qputenv("LC_MESSAGES", c.messages);
        qputenv("LANG", c.lang);
        EXPECT_EQ(hbx::ui::GetDefaultLanguageID(), QString::fromLatin1(c.id));
    }
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "C.UTF-8");
}

// A failed check names what is wrong, keeps the dialog open and writes nothing.
TEST_F(SettingsTest, InvalidValuesRefuseOk)
{
    struct Case {
        const char* name;
        std::function<void(FrmSettings&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"RMin 31", [](FrmSettings& d) { d.EdtCalibRMin->setText("31"); }, "Invalid RMin/RMax"},
        {"RMax 69", [](FrmSettings& d) { d.EdtCalibRMax->setText("69"); }, "Invalid RMin/RMax"},
        {"RMin empty", [](FrmSettings& d) { d.EdtCalibRMin->setText(""); }, "Invalid RMin/RMax"},
        {"reminder -1", [](FrmSettings& d) { d.EdtCalibRemindDays->setText("-1"); }, "Invalid reminder interval"},
        {"percentage with ISO chosen",
         [](FrmSettings& d) {
             d.RBDefApertureISO->setChecked(true);
             d.EdtDefAperturePerc->setText("81");
         },
         "Invalid default aperture"},
        {"fixed value not a number", [](FrmSettings& d) { d.EdtDefApertureFixed->setText("2x"); },
         "Invalid default aperture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station station;
        station.open();
        const QByteArray before = station.settingsText();
        FrmSettings d(station.conf(), station.dialogs);
        d.FormShow();
        c.edit(d);
        d.setResult(QDialog::Rejected);
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        ASSERT_EQ(station.dialogs.asked.size(), 1u);
        EXPECT_EQ(station.dialogs.asked[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(station.dialogs.asked[0].icon, QMessageBox::Critical);
        EXPECT_EQ(station.settingsText(), before);
    }
}

// Old calibration keys are taken over at creation and removed from a writable file; keys of the
// dialog's own section win.
TEST_F(SettingsTest, MigratesOldCalibrationKeys)
{
    station.seedSettings("[TApplication.FrmCalib]\nEdtRMin_Text=5\nEdtRMax_Text=90\nEdtRemindDays_Text=7\n\n"
                         "[TApplication.FrmSettings]\nEdtCalibRMax_Text=95\n");
    auto d = dialog();
    EXPECT_EQ(d->EdtCalibRMin->text(), QStringLiteral("5"));
    EXPECT_EQ(d->EdtCalibRMax->text(), QStringLiteral("95"));
    EXPECT_EQ(d->EdtCalibRemindDays->text(), QStringLiteral("7"));
    EXPECT_FALSE(station.settingsText().contains("FrmCalib"));
    EXPECT_FALSE(station.settingsText().contains("EdtRMin_Text"));
}

TEST_F(SettingsTest, ReadOnlySettingsFileKeepsOldKeysAndDisablesTheTabs)
{
    station.seedSettings("[TApplication.FrmCalib]\nEdtRMin_Text=5\n");
    ASSERT_EQ(::chmod(QFile::encodeName(station.settingsFile()).constData(), 0444), 0);
    const QByteArray before = station.settingsText();
    auto d = dialog();
    EXPECT_EQ(d->EdtCalibRMin->text(), QStringLiteral("5"));
    EXPECT_FALSE(d->BtnOK->isEnabled());
    d->FormShow();
    ASSERT_EQ(station.dialogs.asked.size(), 1u);
    EXPECT_EQ(station.dialogs.asked[0].text,
              QStringLiteral("Cannot write to settings file: “%1”, saving of settings disabled.  Do you have write "
                             "permission?")
                  .arg(station.settingsFile()));
    for (int i = 0; i < d->PCSettings->count(); ++i)
        EXPECT_FALSE(d->PCSettings->widget(i)->isEnabled()) << i;
    d->accept();
    EXPECT_EQ(station.settingsText(), before);
}

TEST_F(SettingsTest, UnreadableSettingsFileRunsOnDefaults)
{
    station.seedSettings("[PassGrade]\nPassGrade=2.5\n");
    station.open().Settings.Readable = false; // as for a file nobody may read, root included
    opened_ = true;
    auto d = dialog();
    EXPECT_EQ(d->propStorage(), nullptr);
    ASSERT_EQ(station.dialogs.asked.size(), 1u);
    EXPECT_EQ(station.dialogs.asked[0].text,
              QStringLiteral("Failed to read or create settings file, settings will not be saved to file."));
    EXPECT_EQ(d->CmbMinPassGrade->currentText(), QString());
    EXPECT_DOUBLE_EQ(d->GetPassGrade(), 1.5);
    EXPECT_FALSE(d->BtnOK->isEnabled());
    const QByteArray before = station.settingsText();
    d->FormShow();
    d->CBQR1ModQZ->setChecked(true);
    d->accept();
    EXPECT_EQ(station.settingsText(), before);
}

// Cancel brings the stored controls back from the file; the pass grade keeps its edit until the
// next show reloads it.
TEST_F(SettingsTest, CancelRestoresStoredControls)
{
    station.seedSettings("[TApplication.FrmSettings]\nCBFail_ButtonColor=255\nCBQR1ModQZ_Checked=1\n");
    auto d = dialog();
    d->FormShow();
    d->CBFail->SetButtonColor(0x00FF00);
    d->CBQR1ModQZ->setChecked(false);
    d->EdtCalibRMin->setText(QStringLiteral("31")); // a bad value is no reason to refuse Cancel
    d->CmbMinPassGrade->setEditText(QStringLiteral("3.5"));
    const QByteArray before = station.settingsText();
    d->reject();
    EXPECT_EQ(d->GetFailColour(), 255u);
    EXPECT_TRUE(d->CBQR1ModQZ->isChecked());
    EXPECT_EQ(d->EdtCalibRMin->text(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(d->GetPassGrade(), 3.5);
    EXPECT_EQ(station.settingsText(), before);
    d->FormShow();
    EXPECT_DOUBLE_EQ(d->GetPassGrade(), 1.5);
}

// users.ini: a read-only file disables both boxes and stays as it was.
TEST_F(SettingsTest, ReadOnlyUsersIniIsLeftAlone)
{
    const QString users = station.global() + "users.ini";
    station.seed(users, "[global]\nlogin=1\n");
    ASSERT_EQ(::chmod(QFile::encodeName(users).constData(), 0444), 0);
    auto d = dialog();
    d->FormShow();
    EXPECT_FALSE(d->CBCommonConfig->isEnabled());
    EXPECT_FALSE(d->CBRequireUserLogin->isEnabled());
    EXPECT_TRUE(d->CBRequireUserLogin->isChecked());
    EXPECT_TRUE(d->EdtSessionLockMinutes->isEnabled());
    d->CBRequireUserLogin->setChecked(false);
    d->CBCommonConfig->setChecked(true);
    d->accept();
    EXPECT_EQ(readFile(users), QByteArray("[global]\nlogin=1\n"));
    EXPECT_EQ(modeOf(users), mode_t(0444));
}

// Common configuration on, then off again while the login stays required: users.ini keeps its
// protection (it says who must log in); the settings and decode files are opened to the group,
// never to everyone.
TEST_F(SettingsTest, CommonConfigurationOffKeepsUsersIniProtected)
{
    const QString users = station.global() + "users.ini";
    station.seed(users, "[global]\nlogin=1\n");
    auto d = dialog();
    d->FormShow();
    EXPECT_TRUE(d->CBCommonConfig->isEnabled());
    EXPECT_FALSE(d->CBCommonConfig->isChecked());
    d->CBCommonConfig->setChecked(true);
    d->accept();
    const QString common = station.conf().folders().global;
    EXPECT_EQ(iniValue(users, "global", "settings"), common + "jexgui.ini");
    EXPECT_EQ(iniValue(users, "global", "decode"), common + "decode.ini");
    EXPECT_TRUE(QFile::exists(common + "jexgui.ini"));
    EXPECT_EQ(modeOf(users) & 0222, mode_t(0200));
    EXPECT_EQ(modeOf(common + "jexgui.ini") & 0222, mode_t(0200));

    const mode_t protectedMode = modeOf(users);
    d->FormShow();
    EXPECT_TRUE(d->CBCommonConfig->isChecked());
    EXPECT_TRUE(d->CBRequireUserLogin->isChecked());
    d->CBCommonConfig->setChecked(false);
    d->accept();
    EXPECT_EQ(modeOf(users), protectedMode);
    EXPECT_EQ(iniValue(users, "global", "settings"), QString());
    EXPECT_EQ(iniValue(users, "global", "login"), QStringLiteral("1"));
    EXPECT_EQ(modeOf(users) & 0222, mode_t(0200)) << std::oct << modeOf(users);
    for (const QString& f : {station.conf().Settings.FileName, station.conf().Decode.FileName, common, users})
        EXPECT_EQ(modeOf(f) & S_IWOTH, mode_t(0)) << f.toStdString();
    EXPECT_NE(modeOf(station.conf().Settings.FileName) & S_IWGRP, mode_t(0));
}

// Switching the box on and off again before OK writes nothing; the login box unprotects users.ini
// only when the login is no longer required.
TEST_F(SettingsTest, LoginSettingInUsersIni)
{
    const QString users = station.global() + "users.ini";
    station.seed(users, "[global]\n");
    auto d = dialog();
    d->FormShow();
    EXPECT_FALSE(d->EdtSessionLockMinutes->isEnabled());
    d->CBCommonConfig->setChecked(true);
    d->CBCommonConfig->setChecked(false);
    d->CBRequireUserLogin->setChecked(true);
    EXPECT_TRUE(d->EdtSessionLockMinutes->isEnabled());
    d->accept();
    EXPECT_EQ(iniValue(users, "global", "login"), QStringLiteral("1"));
    EXPECT_EQ(iniValue(users, "global", "settings"), QString());
    EXPECT_EQ(modeOf(users) & 0222, mode_t(0200));

    d->FormShow();
    d->CBRequireUserLogin->setChecked(false);
    d->accept();
    EXPECT_FALSE(hbx::app::IniFile(users).value("global", "login").has_value());
    EXPECT_NE(modeOf(users) & S_IWGRP, mode_t(0));
    EXPECT_EQ(modeOf(users) & S_IWOTH, mode_t(0));
}

// A new audit log file: the old log records the change, the new one what follows.
TEST_F(SettingsTest, AuditLogMovesToANewFile)
{
    station.seedAuditLog();
    auto d = dialog();
    d->FormShow();
    const QString next = QFileInfo(station.auditLog()).absolutePath() + "/moved/audit.log";
    QDir().mkpath(QFileInfo(next).absolutePath());
    d->FNEAuditLogFile->SetFileName(next);
    d->accept();
    station.conf().Audit(hbx::app::asGeneral, "after the move");
    const QStringList old = auditMessages(station.auditLog());
    ASSERT_FALSE(old.isEmpty());
    EXPECT_EQ(old.last(), QStringLiteral("Changing audit log to “%1”").arg(next));
    EXPECT_TRUE(auditMessages(next).contains("after the move"));
    EXPECT_FALSE(old.contains("after the move"));
    EXPECT_EQ(iniValue(station.settingsFile(), "TApplication.FrmSettings", "FNEAuditLogFile_FileName"), next);

    d->FormShow();
    d->CBAuditLogEnable->setChecked(false);
    d->accept();
    EXPECT_EQ(auditMessages(next).last(), QStringLiteral("Disabling audit log"));
    EXPECT_FALSE(station.conf().auditEnabled());
}

TEST_F(SettingsTest, AuditLogThatCannotBeOpenedKeepsTheDialogOpen)
{
    station.seedAuditLog();
    auto d = dialog();
    d->FormShow();
    // A folder cannot be a log, for root neither.
    const QString bad = station.global() + "folder.log";
    QDir().mkpath(bad);
    d->FNEAuditLogFile->SetFileName(bad);
    const QByteArray before = station.settingsText();
    d->setResult(QDialog::Rejected);
    d->accept();
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(station.settingsText(), before);
    EXPECT_TRUE(station.conf().auditEnabled());
    EXPECT_EQ(station.conf().auditFileName(), station.auditLog());
    const QStringList log = auditMessages(station.auditLog());
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[log.size() - 2], QStringLiteral("Changing audit log to “%1”").arg(bad));
    EXPECT_EQ(log.last(), QStringLiteral("Failed to change audit log to “%1”").arg(bad));
    EXPECT_TRUE(messagesAsked().contains(QStringLiteral("Failed to change audit log to “%1”").arg(bad)));
}

// Every audited control has a key of its own, named by the captions the operator sees.
TEST_F(SettingsTest, SnapshotNamesEverySetting)
{
    auto d = dialog();
    EXPECT_TRUE(d->TakeSettingsSnapshot().isEmpty()); // nothing audited before the first show
    d->FormShow();
    const QHash<QString, QString> snapshot = d->TakeSettingsSnapshot();
    // The stored properties and the five settings kept elsewhere.
    EXPECT_EQ(snapshot.size(), qsizetype(FrmSettings::StoredProperties().size() + 5))
        << snapshot.keys().join(" | ").toStdString();
    const QByteArray auditLog = (station.conf().folders().global + "audit.log").toUtf8();
    const std::pair<const char*, const char*> expected[] = {
        {"Appearance->Colours->Fail", "R: 230, G: 23, B: 23"},
        {"Appearance->Measurement System", "Metric"},
        {"Appearance->Pass Grade", "1.5"},
        {"Appearance->Pass Grade->Override all plugin recommendations", "False"},
        {"Appearance->Toolbar->Size", "24"},
        {"Calibration->Calibration card reflectance->RMin", "3"},
        {"Saving->Auto Save->Directory", ""},
        {"Saving->Auto Save->File Name->Use Date && Time", "True"},
        {"Lookup->Lookup->Lookup field", ""},
        {"Plugins->Default aperture (2D)->%", "80"},
        {"Advanced->Audit Log->File", auditLog.constData()},
        {"Advanced->Template loader", ""},
        {"User Data->Always Show", "False"},
    };
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(snapshot.contains(QString::fromUtf8(key)));
        EXPECT_EQ(snapshot.value(QString::fromUtf8(key)), QString::fromUtf8(value));
    }
}

// The Plugins tab's settings are named in the audit by the captions the operator sees there; the
// 'Ask User' boxes are captioned by labels beside them that toggle them.
TEST_F(SettingsTest, PluginsTabSettingsAreAuditedByTheirCaptions)
{
    station.seedAuditLog();
    auto d = dialog();
    d->FormShow();
    const QHash<QString, QString> snapshot = d->TakeSettingsSnapshot();
    const std::pair<const char*, const char*> expected[] = {
        {"Plugins->Default aperture (2D)->ISO/IEC 15415", "True"},
        {"Plugins->Default aperture (2D)->Percentage of module size", "False"},
        {"Plugins->Default aperture (2D)->Fixed value", "False"},
        {"Plugins->Default aperture (2D)->µm", "200"},
        {"Plugins->When no plugins recommend an aperture (2D)", "Warn and use default"},
        {"Plugins->‘Ask User’ plugins->Allow multiple ‘Ask User’ plugins for each scan", "False"},
        {"Plugins->‘Ask User’ plugins->Allow to not apply any ‘Ask User’ plugin", "False"},
    };
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(snapshot.contains(QString::fromUtf8(key))) << snapshot.keys().join(" | ").toStdString();
        EXPECT_EQ(snapshot.value(QString::fromUtf8(key)), QString::fromUtf8(value));
    }

    for (const char* name : {"LblPluginAskUserMultiple", "LblPluginAskUserNone"}) {
        auto* label = d->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        auto* box = qobject_cast<QCheckBox*>(label->buddy());
        ASSERT_NE(box, nullptr) << name;
        EXPECT_FALSE(box->toolTip().isEmpty());
        EXPECT_EQ(label->toolTip(), box->toolTip());
        const QPointF at(label->rect().center());
        QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(label, &press);
        QApplication::sendEvent(label, &release);
        EXPECT_TRUE(box->isChecked()) << name;
    }
    d->accept();
    EXPECT_EQ(auditMessages(station.auditLog()).filter(QStringLiteral("‘Ask User’ plugins->")),
              (QStringList{"Plugins->‘Ask User’ plugins->Allow multiple ‘Ask User’ plugins for each scan: changed from "
                           "“False” to “True”",
                           "Plugins->‘Ask User’ plugins->Allow to not apply any ‘Ask User’ plugin: changed from "
                           "“False” to “True”"}));
}

// OK writes one line per changed setting, sorted; OK without a change and Cancel write none.
TEST_F(SettingsTest, AuditsConfirmedChanges)
{
    station.seedAuditLog();
    auto d = dialog();
    const auto linesAfter = [&](const std::function<void()>& edit, bool ok) {
        const qsizetype before = auditMessages(station.auditLog()).size();
        d->FormShow();
        edit();
        ok ? d->accept() : d->reject();
        return auditMessages(station.auditLog()).mid(before);
    };
    EXPECT_EQ(linesAfter([&] { d->CBFail->SetButtonColor(0x0000FF); }, true),
              QStringList{"Appearance->Colours->Fail: changed from “R: 230, G: 23, B: 23” to “R: 255, G: 0, B: 0”"});
    EXPECT_EQ(linesAfter([] {}, true), QStringList());
    EXPECT_EQ(linesAfter(
                  [&] {
                      d->CBQR1ModQZ->setChecked(true);
                      d->EdtCalibRMin->setText("5");
                      d->RGMeasurementSystem->SetItemIndex(1);
                      d->CmbMinPassGrade->setEditText("2.5");
                  },
                  true),
              (QStringList{"Advanced->QR Code->One module quiet zone: changed from “False” to “True”",
                           "Appearance->Measurement System: changed from “Metric” to “Imperial”",
                           "Appearance->Pass Grade: changed from “1.5” to “2.5”",
                           "Calibration->Calibration card reflectance->RMin: changed from “3” to “5”"}));
    EXPECT_EQ(linesAfter([&] { d->CBPass->SetButtonColor(0); }, false), QStringList());
    EXPECT_EQ(d->GetPassColour(), 0x17E617u);
    EXPECT_EQ(iniValue(station.settingsFile(), "TApplication.FrmSettings", "CBFail_ButtonColor"),
              QStringLiteral("255"));
}

// The windows as the program makes them: F5 shows the dialog modally with the Settings action off
// meanwhile; the Export button asks with the export window and exports the tab's log.
TEST_F(SettingsTest, MadeWithTheWindows)
{
    station.seedAuditLog();
    station.open();
    const auto windows = hbx::ui::CreateWindows(station.conf(), station.dialogs, {QStringLiteral(HBX_STAGE_DIR)});
    FrmSettings& d = *windows->settings;
    QAction* act = windows->mainWindow->ActSettings;
    bool offWhileShown = false;
    QTimer::singleShot(0, &d, [&] {
        offWhileShown = d.isVisible() && d.isModal() && !act->isEnabled();
        d.CBDPMEnableTB->setChecked(false);
        d.accept();
    });
    act->trigger();
    EXPECT_TRUE(offWhileShown);
    EXPECT_TRUE(act->isEnabled());
    EXPECT_FALSE(windows->mainWindow->ActEnableDPM->isEnabled()); // applied after OK

    const QString target = QFileInfo(station.auditLog()).absolutePath() + "/export.csv";
    hbx::ui::FrmAuditLogExport& form = *windows->auditLogExport;
    QTimer::singleShot(0, &form, [&] {
        form.FNECSVFileName->SetFileName(target);
        form.accept();
    });
    d.BtnAuditExport->click();
    EXPECT_TRUE(readFile(target).contains("Version: "));
    EXPECT_EQ(station.auditMessages(hbx::app::asSettings).last(), QStringLiteral("Audit log export: “%1”").arg(target));
}

// Opening the export window changes no setting: its empty CSV options are filled when it is made, so
// that the settings' OK after it records only what the operator changed. (Before, the first opening
// filled them, and that OK recorded "CSV Options->Separator" and "->Quote" as changed from empty.)
TEST_F(SettingsTest, TheExportWindowChangesNoSetting)
{
    station.seedAuditLog();
    station.open();
    const auto windows = hbx::ui::CreateWindows(station.conf(), station.dialogs, {QStringLiteral(HBX_STAGE_DIR)});
    FrmSettings& d = *windows->settings;
    hbx::ui::FrmAuditLogExport& form = *windows->auditLogExport;
    const qsizetype before = station.auditMessages(hbx::app::asSettings).size();
    bool exportShown = false;
    QTimer::singleShot(0, &d, [&] {
        QTimer::singleShot(0, &form, [&] {
            exportShown = form.isVisible();
            form.reject();
        });
        d.BtnAuditExport->click();
        d.accept();
    });
    windows->mainWindow->ActSettings->trigger();
    EXPECT_TRUE(exportShown);
    EXPECT_EQ(station.auditMessages(hbx::app::asSettings).mid(before), QStringList());
}

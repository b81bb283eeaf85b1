// The Appearance settings: status colours, measurement system, the language list and the pass grade.
#include "hbx/ui/frm_settings.h"

#include "frm_settings_text.h"
#include "settings_widgets.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/ini_prop_storage.h"
#include "hbx/app/shared_ini.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace hbx::ui {

namespace {

const QString kI18nSection = QStringLiteral("i18n");
const QString kLanguageKey = QStringLiteral("Language");
const QString kPassGradeSection = QStringLiteral("PassGrade");
const QString kPassGradeKey = QStringLiteral("PassGrade");
constexpr double kDefaultPassGrade = 1.5;

QString passGradeText(double grade)
{
    return QLocale().toString(grade, 'f', 1);
}

// A pass grade as a grade is kept: 0 to 4 (a scan stores no other); NaN is no number.
std::optional<double> passGradeInRange(double grade)
{
    if (std::isnan(grade))
        return std::nullopt;
    return std::clamp(grade, 0.0, 4.0);
}

// The combo's text as a pass grade in range; none when it is no number.
std::optional<double> typedPassGrade(const QComboBox& combo)
{
    bool ok = false;
    const double grade = QLocale().toDouble(combo.currentText().trimmed(), &ok);
    return ok ? passGradeInRange(grade) : std::nullopt;
}

} // namespace

std::vector<LanguageEntry> InitLanguages()
{
    struct Row {
        const char* native;
        const char* english;
        const char* code;
    };
    // The English names are translated, the native names never.
    static constexpr Row kRows[] = {
        {"中文", QT_TRANSLATE_NOOP("FrmSettings", "Chinese"), "zh"},
        {"繁體中文", QT_TRANSLATE_NOOP("FrmSettings", "Chinese (Traditional)"), "zh_TW"},
        {"Čeština", QT_TRANSLATE_NOOP("FrmSettings", "Czech"), "cs"},
        {"Dansk", QT_TRANSLATE_NOOP("FrmSettings", "Danish"), "da"},
        {"Nederlands", QT_TRANSLATE_NOOP("FrmSettings", "Dutch"), "nl"},
        {"English", QT_TRANSLATE_NOOP("FrmSettings", "English"), "en"},
        {"Français", QT_TRANSLATE_NOOP("FrmSettings", "French"), "fr"},
        {"Deutsch", QT_TRANSLATE_NOOP("FrmSettings", "German"), "de"},
        {"Italiano", QT_TRANSLATE_NOOP("FrmSettings", "Italian"), "it"},
        {"日本語", QT_TRANSLATE_NOOP("FrmSettings", "Japanese"), "ja"},
        {"한국어", QT_TRANSLATE_NOOP("FrmSettings", "Korean"), "ko"},
        {"Polski", QT_TRANSLATE_NOOP("FrmSettings", "Polish"), "pl"},
        {"Português", QT_TRANSLATE_NOOP("FrmSettings", "Portuguese"), "pt"},
        {"Русский", QT_TRANSLATE_NOOP("FrmSettings", "Russian"), "ru"},
        {"Slovenščina", QT_TRANSLATE_NOOP("FrmSettings", "Slovenian"), "sl"},
        {"Español", QT_TRANSLATE_NOOP("FrmSettings", "Spanish"), "es"},
    };
    std::vector<LanguageEntry> list;
    list.push_back({trSettings("Default"), QString()});
    for (const Row& r : kRows) {
        const QString native = QString::fromUtf8(r.native);
        const QString english = trSettings(r.english);
        const QString display =
            !english.isEmpty() && english != native ? native + QStringLiteral(" - ") + english : native;
        list.push_back({display, QString::fromLatin1(r.code)});
    }
    return list;
}

QString GetDefaultLanguageID()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        // language[_territory][.codeset][@modifier]
        value = value.section(u'@', 0, 0).section(u'.', 0, 0);
        if (value == QLatin1String("C") || value == QLatin1String("POSIX"))
            return {};
        return value;
    }
    return {};
}

QString GetLanguageID(const QString& settingsFile, bool readable)
{
    if (readable && !settingsFile.isEmpty()) {
        const QString code = app::SharedIniFile(settingsFile)->readString(kI18nSection, kLanguageKey);
        if (!code.isEmpty())
            return code;
    }
    return GetDefaultLanguageID();
}

void FrmSettings::LoadLanguage()
{
    const QString id = GetLanguageID(conf_.Settings.FileName, conf_.Settings.Readable);
    CmbLanguage->clear();
    int row = 0;
    for (int i = 0; i < int(Languages.size()); ++i) {
        CmbLanguage->addItem(Languages[i].Display);
        // A code with a region ("de_DE") matches no row and selects "Default".
        if (i > 0 && Languages[i].Code.compare(id, Qt::CaseInsensitive) == 0)
            row = i;
    }
    CmbLanguage->setCurrentIndex(row);
}

void FrmSettings::SaveLanguage()
{
    if (!PropStorage || !conf_.Settings.Writable)
        return;
    const int row = std::max(0, CmbLanguage->currentIndex());
    PropStorage->DoWriteString(kI18nSection, kLanguageKey, Languages[row].Code);
}

void FrmSettings::FillPassGrades()
{
    CmbMinPassGrade->clear();
    for (const double g : {0.5, 1.5, 2.5, 3.5})
        CmbMinPassGrade->addItem(passGradeText(g));
    // The text comes from the file alone; without one the combo stays empty.
    CmbMinPassGrade->setCurrentIndex(-1);
}

void FrmSettings::LoadPassGrade()
{
    if (!PropStorage)
        return;
    // A file of an earlier version may hold any number: shown as the grade it stands for.
    const double grade = PropStorage->ReadFloat(kPassGradeSection, kPassGradeKey, kDefaultPassGrade);
    CmbMinPassGrade->setEditText(passGradeText(passGradeInRange(grade).value_or(kDefaultPassGrade)));
}

void FrmSettings::SavePassGrade()
{
    if (!PropStorage)
        return;
    if (const std::optional<double> grade = typedPassGrade(*CmbMinPassGrade))
        PropStorage->WriteFloat(kPassGradeSection, kPassGradeKey, *grade);
}

double FrmSettings::GetPassGrade() const
{
    return typedPassGrade(*CmbMinPassGrade).value_or(kDefaultPassGrade);
}

void FrmSettings::CmbMinPassGradeExit()
{
    // A number typed beyond the grades shows as the grade it is taken for.
    bool ok = false;
    const double typed = QLocale().toDouble(CmbMinPassGrade->currentText().trimmed(), &ok);
    if (!ok)
        return;
    if (const std::optional<double> grade = passGradeInRange(typed); grade && *grade != typed)
        CmbMinPassGrade->setEditText(passGradeText(*grade));
}

int FrmSettings::GetPassGradeMode() const
{
    if (RBNever->isChecked())
        return 0;
    if (RBNoPluginRecommend->isChecked())
        return 1;
    if (RBLowerPluginRecommend->isChecked())
        return 2;
    if (RBAllPluginRecommend->isChecked())
        return 3;
    return 1; // none checked (an edited file): the default mode
}

void FrmSettings::GBPassGradeChange()
{
    CmbMinPassGrade->setEnabled(!RBNever->isChecked());
}

void FrmSettings::TBToolBarIconSizeChange()
{
    LToolBarIconSizePosition->setText(QString::number(TBToolBarIconSize->value()));
}

void FrmSettings::BtnColourResetClick()
{
    // The reset Fail colour differs from the initial one by one in red; kept as the settings know it.
    CBFail->SetButtonColor(0x1616E6);
    CBWarn->SetButtonColor(0x17E6E6);
    CBPass->SetButtonColor(0x17E617);
}

quint32 FrmSettings::GetPassColour() const
{
    return CBPass->ButtonColor();
}

quint32 FrmSettings::GetWarnColour() const
{
    return CBWarn->ButtonColor();
}

quint32 FrmSettings::GetFailColour() const
{
    return CBFail->ButtonColor();
}

bool FrmSettings::IsMetric() const
{
    return RGMeasurementSystem->ItemIndex() == 0;
}

void FrmSettings::DefaultMeasurementSystem()
{
    if (RGMeasurementSystem->ItemIndex() < 0)
        RGMeasurementSystem->SetItemIndex(0);
}

} // namespace hbx::ui

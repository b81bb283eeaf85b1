/*
 * Turns a settings window into a map from caption path to value text and tells how two such maps
 * differ. TakeSettingsSnapshot walks the widget tree, taking each key from CaptionPath and each
 * value from ValueText, while the Add functions put in entries that come from plain data.
 * SettingChanges compares two maps key by key, and AuditSettingChanges hands the resulting lines
 * to ConfFiles. Keys and many values are translated text, so two maps compare well only when both
 * were taken with the same captions and language. No state is kept between calls.
 */
#include "settings_audit.h"

#include "settings_widgets.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/user_datum.h"
#include "hbx/ui/dialogs.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace hbx::ui {

namespace {

// The context name is part of the lookup in the translation catalogue, so the entries there must
// carry it too. A text without a translation comes back as it is.
QString tr(const char* s)
{
    return QCoreApplication::translate("SettingsAudit", s);
}

const char* const kArrow = "->";

QString withoutColons(QString caption)
{
    // Takes off a whole run of colons: "Field::" gives "Field", and ":" gives an empty caption,
    // which append then skips.
    while (caption.endsWith(u':'))
        caption.chop(1);
    return caption;
}

// The caption of a tab page as its tab shows it; empty for any other widget.
QString tabCaption(const QWidget* w)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the grandparent
    // of a page. A stack used on its own fails the second cast and adds no caption.
    const auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget());
    const auto* tabs = stack != nullptr ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs == nullptr)
        return {};
    // The const is cast away because indexOf takes a plain pointer; the widget is merely looked
    // up. The result is -1 for a widget that is not a page.
    const int index = tabs->indexOf(const_cast<QWidget*>(w));
    return index >= 0 ? tabs->tabText(index) : QString();
}

// What an ancestor contributes to a path: tab pages and group boxes have captions, panels have none.
QString containerCaption(const QWidget* w)
{
    if (const auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    return tabCaption(w);
}

// A control's own caption where the path ends with it.
QString ownCaption(const QWidget* w)
{
    if (qobject_cast<const QCheckBox*>(w) != nullptr || qobject_cast<const QRadioButton*>(w) != nullptr ||
        qobject_cast<const ColorButton*>(w) != nullptr || qobject_cast<const QToolButton*>(w) != nullptr)
        return static_cast<const QAbstractButton*>(w)->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    return {};
}

void append(QString& path, const QString& part)
{
    // Skipping empty parts keeps the path free of leading, doubled and trailing arrows: "A", ""
    // and "B" give "A->B".
    if (part.isEmpty())
        return;
    if (!path.isEmpty())
        path += QLatin1StringView(kArrow);
    path += part;
}

QString join(std::initializer_list<QString> parts)
{
    QString path;
    for (const QString& p : parts)
        append(path, p);
    return path;
}

// Keys are unique; the first value stays.
void addEntry(SettingsSnapshot& snapshot, const QString& key, const QString& value)
{
    if (!snapshot.contains(key))
        snapshot.insert(key, value);
}

// Items joined by ";", an item holding a space, a quote or ";" quoted (its quotes doubled).
QString delimitedText(const QStringList& items)
{
    QStringList out;
    for (QString item : items) {
        // Quoting keeps the separator unambiguous: the items a, b c and x"y become a;"b c";"x""y".
        // An empty item is written as nothing between two semicolons.
        if (item.contains(u' ') || item.contains(u'"') || item.contains(u';'))
            item = u'"' + item.replace(u'"', QStringLiteral("\"\"")) + u'"';
        out << item;
    }
    return out.join(u';');
}

} // namespace

QString BoolToText(bool value)
{
    return value ? tr("True") : tr("False");
}

QSet<QString> AuditedControls(const std::vector<app::JEXIniPropStorage::Binding>& stored)
{
    // These names are audited whatever the bindings say. A binding without a control name adds
    // nothing, and a name that is listed twice counts once in the set.
    QSet<QString> names{QStringLiteral("CmbMinPassGrade"), QStringLiteral("CmbLanguage"),
                        QStringLiteral("CBCommonConfig"), QStringLiteral("CBRequireUserLogin"),
                        QStringLiteral("CmbLookupField")};
    for (const auto& b : stored)
        if (!b.control.isEmpty())
            names.insert(b.control);
    return names;
}

QHash<QString, QString> ControlLabels(const QWidget* root)
{
    QHash<QString, QString> labels;
    // Labels are matched to controls through the buddy's object name, so an unnamed buddy is
    // passed over. Where two labels lead to the same name, the one visited later replaces the
    // earlier.
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (const QWidget* buddy = label->buddy(); buddy != nullptr && !buddy->objectName().isEmpty())
            labels.insert(buddy->objectName(), withoutColons(label->text()));
    return labels;
}

QString CaptionPath(const QWidget* control, const QWidget* root, const QHash<QString, QString>& labels)
{
    QStringList outward;
    // The walk goes from the inside out and prepends, which puts the outermost caption first; root
    // itself adds nothing. A control labelled "Fail" in the group "Colours" on the page
    // "Appearance" gets "Appearance->Colours->Fail". The path is empty if neither the control nor
    // its ancestors have a caption.
    for (const QWidget* w = control->parentWidget(); w != nullptr && w != root; w = w->parentWidget())
        if (const QString c = containerCaption(w); !c.isEmpty())
            outward.prepend(withoutColons(c));
    QString path = outward.join(QLatin1StringView(kArrow));
    if (const auto label = labels.constFind(control->objectName()); label != labels.cend())
        append(path, *label);
    append(path, withoutColons(ownCaption(control)));
    return path;
}

QString ValueText(const QWidget* control)
{
    // The first cast that succeeds decides, so a class derived from another kind tested here has
    // to be tested before its base.
    if (const auto* b = qobject_cast<const QCheckBox*>(control))
        return BoolToText(b->isChecked());
    if (const auto* b = qobject_cast<const QRadioButton*>(control))
        return BoolToText(b->isChecked());
    if (const auto* e = qobject_cast<const FileNameEdit*>(control))
        return e->FileName();
    if (const auto* e = qobject_cast<const DirectoryEdit*>(control))
        return e->Directory();
    if (const auto* b = qobject_cast<const ColorButton*>(control)) {
        const QColor c = b->color();
        // Alpha is not part of the text, so two colours that differ in nothing else compare as
        // equal. Pure red reads "R: 255, G: 0, B: 0".
        return QStringLiteral("R: %1, G: %2, B: %3").arg(c.red()).arg(c.green()).arg(c.blue());
    }
    if (const auto* g = qobject_cast<const RadioGroup*>(control))
        return g->itemText(g->ItemIndex());
    if (const auto* c = qobject_cast<const QComboBox*>(control))
        return c->currentText();
    if (const auto* e = qobject_cast<const QLineEdit*>(control))
        return e->text();
    if (const auto* e = qobject_cast<const QAbstractSpinBox*>(control))
        return e->text();
    if (const auto* b = qobject_cast<const QToolButton*>(control))
        return BoolToText(b->isChecked());
    if (const auto* s = qobject_cast<const QAbstractSlider*>(control))
        return QString::number(s->value());
    // The name is the same in both snapshots, so a control of such a kind does not show up as
    // changed.
    return control->objectName();
}

SettingsSnapshot TakeSettingsSnapshot(const QWidget* root, const QSet<QString>& audited,
                                      const QHash<QString, QString>& labels)
{
    SettingsSnapshot snapshot;
    // The search goes down through all levels but leaves out root. If two controls come to the
    // same key, addEntry keeps the value of the one met first.
    for (const QWidget* w : root->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && audited.contains(w->objectName()))
            addEntry(snapshot, CaptionPath(w, root, labels), ValueText(w));
    return snapshot;
}

void AddPluginSetting(SettingsSnapshot& snapshot, const QString& pluginsTab, const QString& title, int state,
                      bool onByDefault)
{
    QString value;
    switch (state) {
    case -1: value = tr("Off"); break;
    case 1: value = tr("On"); break;
    case 2: value = tr("Always Show"); break;
    case 3: value = tr("Ask User"); break;
    // State 0 and any number not listed above end here; with onByDefault true the text is "Default
    // (On)".
    default: value = tr("Default (%1)").arg(onByDefault ? tr("On") : tr("Off")); break;
    }
    // Passing both texts in one arg call replaces the two markers in a single pass, so a "%2"
    // inside the tab's caption stays as it is.
    addEntry(snapshot, QStringLiteral("%1->%2").arg(pluginsTab, title), value);
}

void AddUserDataSettings(SettingsSnapshot& snapshot, const QString& userDataTab,
                         const std::vector<app::UserDatumTemplate>& definitions, Dialogs& dialogs, QWidget* parent)
{
    for (const app::UserDatumTemplate& d : definitions) {
        const auto key = [&](const char* caption) {
            return QStringLiteral("%1->%2->%3").arg(userDataTab, d.Id, tr(caption));
        };
        // The eight keys differ only in their last part, and d.Id alone separates one definition
        // from the next. A second definition with the same Id therefore meets the keys of the
        // first.
        const std::pair<QString, QString> entries[] = {
            {key("Item Title"), d.Title},
            {key("Default"), d.Default},
            {key("Reset to default value each scan"), BoolToText(d.DefaultOnNew)},
            {key("Allow Blank Content"), BoolToText(d.AllowBlank)},
            {key("Allow Edit"), BoolToText(d.AllowEdit)},
            {key("Check value"), BoolToText(d.CheckValue)},
            {key("Pass Value"), d.PassValue},
            {key("Preset Values"), delimitedText(d.PresetValues)},
        };
        // All the keys are checked before the first insert, so a definition goes in whole or not
        // at all and no entry mixes values of two definitions. The first key found taken is the
        // one named in the message.
        const auto taken = std::find_if(std::begin(entries), std::end(entries),
                                        [&](const auto& e) { return snapshot.contains(e.first); });
        if (taken != std::end(entries)) {
            const QString reason = tr("Duplicate setting “%1”").arg(taken->first);
            dialogs.showError(parent, tr("%1: user data change not logged").arg(reason));
            continue;
        }
        for (const auto& [k, v] : entries)
            snapshot.insert(k, v);
    }
}

void AddReportTypeSettings(SettingsSnapshot& snapshot, const QString& reportsTab, const ReportTypeSettings& r)
{
    const QString fileName = tr("File Name");
    const QString type = QStringLiteral("%1->%2").arg(reportsTab, r.name);
    // With an empty group, join drops that level: "Save" lands at "<tab>-><name>->Save", while
    // "Directory" lands at "<tab>-><name>->File Name->Directory".
    const auto add = [&](const QString& group, const char* item, const QString& value) {
        addEntry(snapshot, join({type, group, tr(item)}), value);
    };
    add({}, "Save", BoolToText(r.save));
    add({}, "Print", BoolToText(r.print));
    add(fileName, "Use Template", BoolToText(r.useTemplate));
    add(fileName, "Template", r.fileNameTemplate);
    add(fileName, "Use Decode", BoolToText(r.useDecode));
    add(fileName, "Use Date && Time", BoolToText(r.useDateTime));
    add(fileName, "Directory", r.directory);
    add({}, "Save As", BoolToText(r.saveAs));
    add({}, "Allow Cancel", BoolToText(r.allowCancel));
    add({}, "Show In Menu", BoolToText(r.showInMenu));
    if (r.canAppend) {
        const QString append = tr("Append");
        add(append, "Enable", BoolToText(r.appendEnable));
        add(append, "File", r.appendFileName);
    }
}

void AddLookupResultFields(SettingsSnapshot& snapshot, const QString& lookupTab, const QString& lookupGroup,
                           const QString& resultFieldsLabel, const std::vector<std::pair<QString, bool>>& columns)
{
    // The colon goes here just as CaptionPath takes it from labels, so these keys look like those
    // of the controls.
    const QString base = QStringLiteral("%1->%2->%3").arg(lookupTab, lookupGroup, withoutColons(resultFieldsLabel));
    for (const auto& [column, checked] : columns)
        addEntry(snapshot, QStringLiteral("%1->%2").arg(base, column), BoolToText(checked));
}

QStringList SettingChanges(const SettingsSnapshot& older, const SettingsSnapshot& newer)
{
    QStringList lines;
    // This pass finds new and changed keys, the second one removed keys. A setting whose caption
    // path changed counts as two: one line for the new key and one for the removed key.
    for (auto it = newer.cbegin(); it != newer.cend(); ++it) {
        const auto was = older.constFind(it.key());
        if (was == older.cend())
            lines << tr("New setting %1: %2").arg(it.key(), it.value());
        else if (*was != it.value())
            lines << tr("%1: changed from “%2” to “%3”").arg(it.key(), *was, it.value());
    }
    for (auto it = older.cbegin(); it != older.cend(); ++it)
        if (!newer.contains(it.key()))
            lines << tr("Removed setting %1: %2").arg(it.key(), it.value());
    // QHash has no fixed iteration order, so sorting is what gives the lines a repeatable order.
    // The collator itself serves as the comparison.
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(lines.begin(), lines.end(), order);
    return lines;
}

void AuditSettingChanges(app::ConfFiles& conf, const SettingsSnapshot& older, const SettingsSnapshot& newer)
{
    // Equal snapshots give an empty list, and then nothing is written.
    for (const QString& line : SettingChanges(older, newer))
        conf.Audit(app::asSettings, line);
}

} // namespace hbx::ui

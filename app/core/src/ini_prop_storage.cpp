/*
 * Keeps properties of a form's controls in an INI file between sessions. Bind() records which
 * property of which control belongs to which name; Save() and Restore() then walk those bindings,
 * so they have to be made beforehand. Both use one section named after the form and pick the text
 * form by the property's type. File access goes through StorageNeeded(), which fetches the shared
 * IniFile on first use; without one, reads give their defaults. Writes change only the IniFile in
 * memory until Flush().
 */
#include "hbx/app/ini_prop_storage.h"

#include "hbx/app/shared_ini.h"

#include <QLocale>
#include <QMetaType>
#include <QVariant>

#include <algorithm>

namespace hbx::app {

namespace {

// Enumerations count as integers too, so they are stored by number and not by name.
bool isInteger(const QMetaType& t)
{
    switch (t.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return (t.flags() & QMetaType::IsEnumeration) != 0;
    }
}

bool isFloat(const QMetaType& t)
{
    return t.id() == QMetaType::Double || t.id() == QMetaType::Float;
}

} // namespace

JEXIniPropStorage::JEXIniPropStorage(QObject* form, QString iniFileName)
    : form_(form), iniFileName_(std::move(iniFileName))
{
}

// The control is not looked up here but at each Save() and Restore(), so it may be created later.
void JEXIniPropStorage::Bind(const QString& control, const QString& name, const QByteArray& property)
{
    bindings_.push_back({control, name, property});
}

QString JEXIniPropStorage::RootSection() const
{
    return QStringLiteral("TApplication.") + (form_ ? form_->objectName() : QString());
}

// Null when no file name was given or no shared file came back, so readers must check the result.
IniFile* JEXIniPropStorage::StorageNeeded() const
{
    if (!ini_ && !iniFileName_.isEmpty())
        ini_ = SharedIniFile(iniFileName_);
    return ini_.get();
}

// The form is compared first because findChild() looks only among an object's descendants.
QObject* JEXIniPropStorage::control(const QString& name) const
{
    if (!form_)
        return nullptr;
    if (form_->objectName() == name)
        return form_;
    return form_->findChild<QObject*>(name);
}

QString JEXIniPropStorage::DoReadString(const QString& section, const QString& ident, const QString& def) const
{
    const IniFile* ini = StorageNeeded();
    return ini != nullptr ? ini->readString(section, ident, def) : def;
}

int JEXIniPropStorage::DoReadInteger(const QString& section, const QString& ident, int def) const
{
    const IniFile* ini = StorageNeeded();
    return ini != nullptr ? ini->readInteger(section, ident, def) : def;
}

void JEXIniPropStorage::DoWriteString(const QString& section, const QString& ident, const QString& value)
{
    // The pointer is not checked here: writable() has to be true only when StorageNeeded() gives a
    // file. The other writers rely on the same rule.
    if (writable())
        StorageNeeded()->writeString(section, ident, value);
}

void JEXIniPropStorage::DoWriteInteger(const QString& section, const QString& ident, int value)
{
    if (writable())
        StorageNeeded()->writeInteger(section, ident, value);
}

void JEXIniPropStorage::DoEraseSections(const QString& rootSection)
{
    if (!writable())
        return;
    IniFile* ini = StorageNeeded();
    // The dot keeps unrelated names out: erasing "TApplication.Main" also takes
    // "TApplication.Main.Grid" but not "TApplication.Main2".
    const QString below = rootSection + u'.';
    // sections() returns a list of its own, so removing sections inside the loop does not disturb
    // it.
    for (const QString& s : ini->sections())
        if (s.compare(rootSection, Qt::CaseInsensitive) == 0 || s.startsWith(below, Qt::CaseInsensitive))
            ini->removeSection(s);
}

bool JEXIniPropStorage::ReadBool(const QString& section, const QString& ident, bool def) const
{
    const IniFile* ini = StorageNeeded();
    return ini != nullptr ? ini->readBool(section, ident, def) : def;
}

void JEXIniPropStorage::WriteBool(const QString& section, const QString& ident, bool value)
{
    if (writable())
        StorageNeeded()->writeBool(section, ident, value);
}

// A missing value is read as an empty string, which fails to convert and so gives the default like
// any unreadable text.
double JEXIniPropStorage::ReadFloat(const QString& section, const QString& ident, double def) const
{
    bool ok = false;
    // QString::toDouble reads "." whatever the locale.
    const double v = DoReadString(section, ident, QString()).toDouble(&ok);
    return ok ? v : def;
}

void JEXIniPropStorage::WriteFloat(const QString& section, const QString& ident, double value)
{
    // QString::number writes "." whatever the locale, without changing anything process-wide.
    DoWriteString(section, ident, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

// A section cannot hold more items than it has keys, so a damaged count is cut to that: 1000000 in
// a section of 12 keys gives 12, and a negative one gives 0. This bounds the loops that go by it.
int JEXIniPropStorage::ReadCount(const QString& section, const QString& ident) const
{
    const IniFile* ini = StorageNeeded();
    const qsizetype keys = ini != nullptr ? ini->keys(section).size() : 0;
    return int(std::clamp<qsizetype>(DoReadInteger(section, ident, 0), 0, keys));
}

// Appends to list without clearing it. Items are stored as "ident.0", "ident.1" and so on, with
// their count under ident itself; a missing count reads as 0 and gives no items, even with
// defaults.
void JEXIniPropStorage::ReadStrings(QStringList& list, const QString& section, const QString& ident,
                                    const QStringList* defaults) const
{
    // Missing items take their defaults: a count up to theirs is no damage.
    int n = ReadCount(section, ident);
    // With a stored count of 5, a section of 2 keys and 4 defaults, n goes from 2 to 4. The
    // condition also keeps the lower bound of clamp() below the upper one, as it requires.
    if (defaults != nullptr && n < defaults->size())
        n = std::clamp(DoReadInteger(section, ident, 0), n, int(defaults->size()));
    for (int i = 0; i < n; ++i) {
        const QString def = defaults != nullptr && i < defaults->size() ? (*defaults)[i] : QString();
        list << DoReadString(section, QStringLiteral("%1.%2").arg(ident).arg(i), def);
    }
}

void JEXIniPropStorage::WriteStrings(const QString& section, const QString& ident, const QStringList& list)
{
    if (!writable())
        return;
    // ReadStrings() never goes beyond this count, so items left from a longer list are not read
    // again.
    DoWriteInteger(section, ident, int(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        DoWriteString(section, QStringLiteral("%1.%2").arg(ident).arg(i), list[i]);
}

bool JEXIniPropStorage::Flush()
{
    IniFile* ini = StorageNeeded();
    return ini != nullptr && ini->flush();
}

void JEXIniPropStorage::Save()
{
    if (!writable())
        return;
    const QString section = RootSection();
    for (const Binding& b : bindings_) {
        const QObject* o = control(b.control);
        // A control that is absent, or lacks the property, leaves its stored value untouched.
        if (o == nullptr)
            continue;
        const QVariant v = o->property(b.property.constData());
        if (!v.isValid())
            continue;
        const QString key = b.control + u'_' + b.name;
        const QMetaType t = v.metaType();
        // The specific types come before the string test, because numbers and booleans convert to
        // strings as well and would be caught there.
        if (t.id() == QMetaType::Bool)
            WriteBool(section, key, v.toBool());
        else if (isFloat(t))
            WriteFloat(section, key, v.toDouble());
        else if (isInteger(t))
            DoWriteString(section, key, QString::number(v.toLongLong()));
        else if (t.id() == QMetaType::QStringList)
            WriteStrings(section, key, v.toStringList());
        else if (v.canConvert<QString>())
            DoWriteString(section, key, v.toString());
    }
    // One write to the file after all bindings, not one for each.
    Flush();
}

// The control's present value chooses how the text is read and serves as the default for booleans
// and floats, so unreadable text leaves the control as it is.
void JEXIniPropStorage::Restore()
{
    const IniFile* ini = StorageNeeded();
    if (ini == nullptr)
        return;
    const QString section = RootSection();
    for (const Binding& b : bindings_) {
        QObject* o = control(b.control);
        const QString key = b.control + u'_' + b.name;
        // A key not in the file is skipped, so a control without a saved value keeps the one it
        // has.
        if (o == nullptr || !ini->value(section, key))
            continue;
        const QVariant current = o->property(b.property.constData());
        const QMetaType t = current.metaType();
        QVariant stored;
        if (t.id() == QMetaType::Bool) {
            stored = ReadBool(section, key, current.toBool());
        } else if (isFloat(t)) {
            stored = ReadFloat(section, key, current.toDouble());
        } else if (t.id() == QMetaType::QStringList) {
            QStringList items;
            ReadStrings(items, section, key);
            stored = items;
        } else {
            stored = DoReadString(section, key, QString());
            if (isInteger(t)) {
                bool ok = false;
                const qlonglong n = stored.toString().toLongLong(&ok);
                if (!ok)
                    continue; // not a number: keep the control's value
                stored = n;
            }
            // Turns the stored text or number into the property's own type, an enumeration for
            // example; if that fails the control is left alone. Without a valid current value
            // there is no type to convert to, and the text is passed on as it is.
            if (current.isValid() && !stored.convert(t))
                continue;
        }
        o->setProperty(b.property.constData(), stored);
    }
}

} // namespace hbx::app

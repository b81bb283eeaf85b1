// The form settings of the settings file: a storage saves and restores chosen properties of a
// window's controls (found by objectName below the window) in the section
// [TApplication.<window name>] under the keys "<control>_<name>", where name is the property as
// the settings file spells it (Checked, FileName, Text, ItemIndex, ...) and maps to a Qt property.
//
// Values as the file holds them: Booleans "1"/"0", numbers in decimal, floating-point numbers with
// "." whatever the locale (shortest form that reads back the same), string lists as a count under
// the key and the items under "<key>.0", "<key>.1", ... Every storage on one file writes into the
// process's one INI object for it (SharedIniFile); writes reach the file on Flush or Save.
//
// A read-only storage (the settings file may be read but not written) writes nothing at all.
// Used on the main thread.
#pragma once

#include "hbx/app/ini_file.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace hbx::app {

class JEXIniPropStorage {
public:
    // form: the window; its objectName names the section. The INI object is opened on first use.
    JEXIniPropStorage(QObject* form, QString iniFileName);

    bool ReadOnly = false;

    struct Binding {
        QString control;     // objectName of the control (the window's own name for the window)
        QString name;        // the property as the key spells it
        QByteArray property; // the Qt property
    };
    void Bind(const QString& control, const QString& name, const QByteArray& property);
    const std::vector<Binding>& bindings() const { return bindings_; }

    // "TApplication.<window name>"
    QString RootSection() const;
    // Writes every bound property and flushes the file (nothing at all when ReadOnly). A property
    // whose text the file cannot hold (a line break, blanks at either end) keeps its stored value.
    void Save();
    // Sets every bound property that the file holds; the others keep their values.
    void Restore();

    QString DoReadString(const QString& section, const QString& ident, const QString& def) const;
    int DoReadInteger(const QString& section, const QString& ident, int def) const;
    void DoWriteString(const QString& section, const QString& ident, const QString& value);
    void DoWriteInteger(const QString& section, const QString& ident, int value);
    // Removes the section and every section below it ("<section>.<anything>").
    void DoEraseSections(const QString& rootSection);
    bool ReadBool(const QString& section, const QString& ident, bool def) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    // The default when the value is missing or no number with ".".
    double ReadFloat(const QString& section, const QString& ident, double def) const;
    void WriteFloat(const QString& section, const QString& ident, double value);
    // The count stored under ident, within 0 and the number of keys the section holds: a damaged
    // count must not make millions of reads of items that are not there.
    int ReadCount(const QString& section, const QString& ident) const;
    // Appends the stored items to list (not cleared first); a missing item takes the item of
    // defaults at its index, or an empty text. A count beyond what the section can hold reads as
    // no more items than the section has keys (or defaults has items).
    void ReadStrings(QStringList& list, const QString& section, const QString& ident,
                     const QStringList* defaults = nullptr) const;
    // Items of a longer list written earlier stay in the file beyond the new count.
    void WriteStrings(const QString& section, const QString& ident, const QStringList& list);

    // Writes what every storage on the file collected; false when the file could not be written.
    bool Flush();

private:
    // The shared INI object of the file; none when the storage has no file name.
    IniFile* StorageNeeded() const;
    bool writable() const { return !ReadOnly && StorageNeeded() != nullptr; }
    QObject* control(const QString& name) const;

    QPointer<QObject> form_;
    QString iniFileName_;
    std::vector<Binding> bindings_;
    mutable std::shared_ptr<IniFile> ini_;
};

} // namespace hbx::app

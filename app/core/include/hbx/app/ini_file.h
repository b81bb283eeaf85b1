// The INI files of the program (users.ini, the settings file): sections in brackets and key=value
// lines, names compared without regard to letter case. Lines it does not change (comments, blank
// lines, lines it cannot parse) are written back as they were, so a file keeps its form.
//
// Writes collect in memory and reach the file on flush(), which rewrites the file in place: a
// rename would give a protected shared file a new owner and access list, and a sticky folder
// refuses it. An object is used by one thread at a time.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace hbx::app {

// The program's one reading of a boolean setting: true/false, yes/no, on/off in any letter case, or
// a whole number (0 false, any other true); nothing for any other text.
std::optional<bool> ParseIniBool(QStringView text);

class IniFile {
public:
    IniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty set with loaded() false.
    explicit IniFile(const QString& fileName);

    const QString& fileName() const { return fileName_; }
    bool loaded() const { return loaded_; }
    // Parses text as a file's content (a leading UTF-8 byte-order mark is kept aside).
    void parse(const QByteArray& bytes);
    QByteArray toBytes() const;

    QStringList sections() const;
    QStringList keys(const QString& section) const;
    bool hasSection(const QString& section) const;
    // Value of the first line of the key in the first section of that name; keys before any
    // section are not part of a section.
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // ParseIniBool of the value; a missing or empty one gives the default, and so does one that is
    // neither true nor false, which is said once a process (ui_hooks showError, else standard error).
    bool readBool(const QString& section, const QString& key, bool def) const;
    // The same, but a value that cannot be read (an empty one included) gives unreadable, said: a
    // setting that guards access fails closed.
    bool readBool(const QString& section, const QString& key, bool def, bool unreadable) const;
    int readInteger(const QString& section, const QString& key, int def) const;

    // False, nothing changed, for what could not be read back: line breaks anywhere; an empty
    // name; a section holding "]"; a key holding "=" or starting with "[", ";" or "#"; blanks
    // at either end of a name or value (reading trims them).
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeBool(const QString& section, const QString& key, bool value); // "1" / "0"
    bool writeInteger(const QString& section, const QString& key, int value);
    // True when something was removed.
    bool removeKey(const QString& section, const QString& key);
    bool removeSection(const QString& section);

    bool dirty() const { return dirty_; }
    // Writes the changes (nothing when there are none); false when the file could not be written,
    // and the changes stay pending.
    bool flush();

private:
    struct Entry {
        QString key;   // empty for a line that is no key=value
        QString value;
        QString raw;   // the line as read; null for a line to write from key and value
    };
    struct Section {
        QString name;
        bool header = false; // false for the lines before the first section
        std::vector<Entry> entries;
    };
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    QString fileName_;
    bool loaded_ = false;
    bool bom_ = false;
    bool dirty_ = false;
    QString eol_ = QStringLiteral("\n");
    std::vector<Section> sections_;
};

} // namespace hbx::app

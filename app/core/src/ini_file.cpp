/*
 * Reads, changes and writes back INI files while keeping comments, blank lines and the order of
 * lines. parse() turns the bytes into sections of entries, each holding its raw line beside the
 * key and value found in it. Lookups go through findSection() and ignore case in names. Writes
 * change the entries in memory and set dirty_; flush() has toBytes() rebuild the text and puts it
 * in the file. Lines before the first header live in a headerless section that lookups pass over
 * but toBytes() writes out.
 */
#include "hbx/app/ini_file.h"

#include "hbx/app/ui_hooks.h"
#include "hbx/platform/files.h"

#include <QCoreApplication>
#include <QSet>

#include <mutex>
#include <utility>

namespace hbx::app {

namespace {

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Only space and tab count as blank, so other Unicode spaces, such as a no-break space, stay part
// of a name or value.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// What reading would give back unchanged: no line break, no blank at either end.
bool survivesReading(const QString& s)
{
    if (s.contains(u'\n') || s.contains(u'\r'))
        return false;
    return s.isEmpty() || (!isBlank(s.front()) && !isBlank(s.back()));
}

bool validSection(const QString& s)
{
    return !s.isEmpty() && survivesReading(s) && !s.contains(u']');
}

// Refuses keys that parse() would read as something else. A key "a=b" would come back as "a", one
// starting with ';' or '#' as a comment, and "[x" with the value "y]" would make the line "[x=y]",
// a section header.
bool validKey(const QString& k)
{
    return !k.isEmpty() && survivesReading(k) && !k.contains(u'=') && !k.startsWith(u'[') &&
           !k.startsWith(u';') && !k.startsWith(u'#');
}

// A value a boolean setting cannot take is said once a process, however often it is read (a form's
// settings are read again each time it opens).
void sayUnreadableBool(const QString& fileName, const QString& section, const QString& key, const QString& value,
                       bool taken, bool isDefault)
{
    const QString text =
        QCoreApplication::translate("IniFile", "%1: [%2] %3=%4 is neither true nor false (true/false, yes/no, on/off, "
                                               "or a whole number, 0 for false); %5 is %6.")
            .arg(fileName, section, key, value, taken ? QStringLiteral("true") : QStringLiteral("false"),
                 isDefault ? QCoreApplication::translate("IniFile", "kept")
                           : QCoreApplication::translate("IniFile", "taken"));
    // Shared by all IniFile objects in the process, hence the lock. The whole message is what is
    // remembered, so a different value, key or file is still reported.
    static std::mutex lock;
    static QSet<QString> said;
    {
        // The lock is held only for the lookup and insert; showError() runs after its release, so
        // a slow or re-entrant display cannot block on it.
        const std::lock_guard hold(lock);
        if (said.contains(text))
            return;
        said.insert(text);
    }
    showError(text);
}

} // namespace

// Returns nothing for text that is no boolean, which lets the caller choose the fallback. "007"
// and "-1" are true, "000" and "-0" are false; "", "+" and "1.0" are unreadable. Blanks are not
// trimmed here, as parse() has already done that.
std::optional<bool> ParseIniBool(QStringView text)
{
    static constexpr std::pair<QLatin1StringView, bool> kForms[] = {
        {QLatin1StringView("1"), true},    {QLatin1StringView("0"), false},  {QLatin1StringView("true"), true},
        {QLatin1StringView("false"), false}, {QLatin1StringView("yes"), true}, {QLatin1StringView("no"), false},
        {QLatin1StringView("on"), true},   {QLatin1StringView("off"), false},
    };
    for (const auto& [form, truth] : kForms)
        if (text.compare(form, Qt::CaseInsensitive) == 0)
            return truth;
    // Any other whole number, as the settings have always been read: "2" and "-1" are true. Digits
    // only, of any length: "1e-320" and "0.5" are no whole numbers.
    QStringView digits = text;
    // One sign at most is dropped: in "--1" the second dash fails the digit test below.
    if (digits.startsWith(u'-') || digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    // Stays true while each digit so far is '0'. The number itself is never computed, so a long
    // one cannot overflow.
    bool zero = true;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        zero = zero && c == u'0';
    }
    return !zero;
}

IniFile::IniFile(const QString& fileName) : fileName_(fileName)
{
    if (auto bytes = platform::readFile(fileName.toStdString())) {
        loaded_ = true;
        parse(QByteArray::fromStdString(*bytes));
    }
}

void IniFile::parse(const QByteArray& input)
{
    sections_.clear();
    // Takes the lines before the first header, so that sections_.back() is valid from the first
    // line on.
    sections_.push_back(Section{});
    QByteArray bytes = input;
    bom_ = bytes.startsWith("\xEF\xBB\xBF");
    // Left in place, the mark would hide a '[' at the start of the first line. bom_ makes
    // toBytes() put it back.
    if (bom_)
        bytes.remove(0, 3);
    const qsizetype lf = bytes.indexOf('\n');
    // The first line end decides for the whole file: "a\r\nb\n" is written back with CR LF on both
    // lines. Without any line feed a plain one is used.
    eol_ = lf > 0 && bytes[lf - 1] == '\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = QString::fromUtf8(bytes);
    // Otherwise split() would yield an extra empty line after the last one, and each save would
    // add a blank line to the file.
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.isEmpty())
        return;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Every CR before the LF: one kept in the value would turn into the line end when written back.
        while (line.endsWith(u'\r'))
            line.chop(1);
        const QString t = trimBlanks(line);
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            sections_.push_back(Section{trimBlanks(QStringView(t).mid(1, t.size() - 2)), true, {}});
            continue;
        }
        Entry e;
        e.raw = line.isEmpty() ? QStringLiteral("") : line.toString(); // never null: kept as read
        const qsizetype eq = t.indexOf(u'=');
        // Only the first '=' splits, so "a=b=c" is key "a" with value "b=c". A comment, a line
        // without '=' or one starting with it gets no key and is kept just as raw text.
        if (eq > 0 && !t.startsWith(u';') && !t.startsWith(u'#')) {
            e.key = trimBlanks(QStringView(t).left(eq));
            e.value = trimBlanks(QStringView(t).mid(eq + 1));
        }
        sections_.back().entries.push_back(std::move(e));
    }
}

// A null raw marks an entry that was written anew and is composed from key and value; other lines
// go out as they were read. Headers are composed from the trimmed name, so "[ A ]" becomes "[A]",
// and the last line gets a line end too.
QByteArray IniFile::toBytes() const
{
    QString out;
    for (const Section& s : sections_) {
        if (s.header)
            out += u'[' + s.name + u']' + eol_;
        for (const Entry& e : s.entries)
            out += (e.raw.isNull() ? e.key + u'=' + e.value : e.raw) + eol_;
    }
    QByteArray bytes = out.toUtf8();
    if (bom_)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

// The first section of that name wins; a later one of the same name is not seen by value(), keys()
// or writeString(). The pointer goes stale once sections_ grows or shrinks.
IniFile::Section* IniFile::findSection(const QString& name)
{
    for (Section& s : sections_)
        if (s.header && same(s.name, name))
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    return const_cast<IniFile*>(this)->findSection(name);
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section& s : sections_)
        if (s.header && !out.contains(s.name, Qt::CaseInsensitive))
            out << s.name;
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.key.isEmpty() && !out.contains(e.key, Qt::CaseInsensitive))
                out << e.key;
    return out;
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) != nullptr;
}

// A key with nothing after the '=' gives an empty string, which differs from no result for a
// missing key. Of duplicate keys the first counts.
std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.key.isEmpty() && same(e.key, key))
                return e.value;
    return std::nullopt;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    return value(section, key).value_or(def);
}

// Text that is no number, or one beyond the range of int such as "2147483648", gives the default
// as a missing key does.
int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    bool ok = false;
    const int n = v->toInt(&ok);
    return ok ? n : def;
}

// An empty value quietly counts as not set. The overload below would report it as unreadable.
bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    const auto v = value(section, key);
    if (v && v->isEmpty())
        return def;
    return readBool(section, key, def, def);
}

// Here def stands for a missing key and unreadable for a value that is no boolean; the latter is
// also reported, as "kept" if both are equal and "taken" if not.
bool IniFile::readBool(const QString& section, const QString& key, bool def, bool unreadable) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    if (const std::optional<bool> truth = ParseIniBool(*v))
        return *truth;
    sayUnreadableBool(fileName_, section, key, *v, unreadable, unreadable == def);
    return unreadable;
}

// False means the section, key or value could not be read back as given, and nothing was changed.
// Writing the value already there succeeds without setting dirty_, so flush() then leaves the file
// alone.
bool IniFile::writeString(const QString& section, const QString& key, const QString& v)
{
    if (!validSection(section) || !validKey(key) || !survivesReading(v))
        return false;
    Section* s = findSection(section);
    if (s == nullptr) {
        sections_.push_back(Section{section, true, {}});
        s = &sections_.back();
    }
    for (Entry& e : s->entries)
        if (!e.key.isEmpty() && same(e.key, key)) {
            if (e.value != v) {
                e.value = v;
                e.raw = QString(); // written anew
                dirty_ = true;
            }
            return true;
        }
    // After the section's last key, so that blank lines and comments between sections stay there.
    auto at = s->entries.end();
    // Steps back over trailing lines without a key. With "a=1", a blank line and "; next", the new
    // key goes right after "a=1".
    while (at != s->entries.begin() && (at - 1)->key.isEmpty())
        --at;
    if (at == s->entries.begin())
        at = s->entries.end(); // a section without keys: at its end
    s->entries.insert(at, Entry{key, v, {}});
    dirty_ = true;
    return true;
}

bool IniFile::writeBool(const QString& section, const QString& key, bool v)
{
    return writeString(section, key, v ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeInteger(const QString& section, const QString& key, int v)
{
    return writeString(section, key, QString::number(v));
}

// Removes each duplicate of the key, in each section of that name. Since value() takes the first
// match, removing just one could bring an older value to light.
bool IniFile::removeKey(const QString& section, const QString& key)
{
    bool removed = false;
    for (Section& s : sections_) {
        if (!s.header || !same(s.name, section))
            continue;
        removed |= std::erase_if(s.entries, [&](const Entry& e) { return !e.key.isEmpty() && same(e.key, key); }) > 0;
    }
    dirty_ |= removed;
    return removed;
}

bool IniFile::removeSection(const QString& section)
{
    const bool removed =
        std::erase_if(sections_, [&](const Section& s) { return s.header && same(s.name, section); }) > 0;
    dirty_ |= removed;
    return removed;
}

// True when there is nothing to write; false when changes exist but there is no file name or the
// write fails.
bool IniFile::flush()
{
    if (!dirty_)
        return true;
    if (fileName_.isEmpty())
        return false;
    const QByteArray bytes = toBytes();
    if (!platform::rewriteInPlace(fileName_.toStdString(), std::string_view(bytes.constData(), size_t(bytes.size())), 0600))
        return false;
    // Cleared only after the write succeeded, so that a later flush() tries the same changes
    // again.
    dirty_ = false;
    loaded_ = true;
    return true;
}

} // namespace hbx::app

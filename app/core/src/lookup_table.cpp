#include "hbx/app/lookup_table.h"

#include "hbx/app/csv_reader.h"
#include "hbx/app/file_descriptor.h"
#include "hbx/platform/files.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

namespace hbx::app {

namespace {

// Another user's import holds the database for a moment; wait for it rather than fail.
constexpr int kBusyTimeoutMs = 2000;

// Far above a station's tables (a million rows, a few dozen columns, texts of a few hundred bytes),
// far below what would strain the station: the import holds one line's cells at a time (at most
// 1 MiB in 1000 cells of 64 KiB, and the column names), the reader's 256 KiB buffer and SQLite's
// page cache (kImportCacheKiB), and reads at most 1 GiB whatever the file's size says and at most
// ten million lines, which bound the database it writes (a row costs more there than the two bytes
// of ",\n" in the file).
constexpr CsvLimits kCsvLimits{};
// SQLite's page cache for the import: a larger transaction spills to the journal, not to memory.
constexpr int kImportCacheKiB = 2048;

[[noreturn]] void fail(const QString& what)
{
    throw LookupError(what.toStdString());
}

// Table and column names: in double quotes, each double quote inside doubled.
QString quoted(const QString& name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// The table that says which file the lookup table was imported from.
QString sourceTable(const QString& table)
{
    return quoted(table + QStringLiteral("_source"));
}

QString textOf(sqlite3_stmt* s, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text != nullptr ? QString::fromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

// One connection, open for one operation.
class Connection {
public:
    explicit Connection(const QString& file)
    {
        // A new database is shared by the station's users like the other files of the folder.
        const std::string path = QFile::encodeName(file).toStdString();
        if (!platform::fileExists(path)) {
            platform::makeFolders(QFile::encodeName(QFileInfo(file).path()).toStdString(), folderMode(Sharing::Shared));
            platform::tryCreateFile(path, fileMode(Sharing::Shared));
        }
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db_.reset(db);
        if (rc != SQLITE_OK)
            fail(QStringLiteral("Cannot open the lookup database \u201C%1\u201D: %2")
                     .arg(file, db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc))));
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // Double-quoted names must name something: a missing column never turns into a text.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    }

    sqlite3* get() const { return db_.get(); }
    [[noreturn]] void raise() const { fail(QString::fromUtf8(sqlite3_errmsg(db_.get()))); }

    void exec(const QString& sql) const
    {
        if (sqlite3_exec(db_.get(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            raise();
    }

private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

class Statement {
public:
    Statement() = default;
    Statement(const Connection& c, const QString& sql) : c_(&c)
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(c.get(), text.constData(), int(text.size()), &s, nullptr) != SQLITE_OK)
            c.raise();
        s_.reset(s);
    }

    sqlite3_stmt* get() const { return s_.get(); }

    void bind(int index, const QByteArray& utf8) const
    {
        if (sqlite3_bind_text(s_.get(), index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            c_->raise();
    }

    // True for a row, false when done.
    bool step() const
    {
        const int rc = sqlite3_step(s_.get());
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            c_->raise();
        return false;
    }

    void reset() const
    {
        sqlite3_reset(s_.get());
        sqlite3_clear_bindings(s_.get());
    }

    QStringList row() const
    {
        QStringList out;
        for (int i = 0, n = sqlite3_column_count(s_.get()); i < n; ++i)
            out << textOf(s_.get(), i);
        return out;
    }

private:
    struct Finalize {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    const Connection* c_ = nullptr;
    std::unique_ptr<sqlite3_stmt, Finalize> s_;
};

// Rolled back unless committed.
class Transaction {
public:
    explicit Transaction(const Connection& c) : c_(c) { c_.exec(QStringLiteral("begin")); }
    ~Transaction()
    {
        if (!done_)
            sqlite3_exec(c_.get(), "rollback", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        c_.exec(QStringLiteral("commit"));
        done_ = true;
    }

private:
    const Connection& c_;
    bool done_ = false;
};

// The state of one import: the line being read and the table as built so far.
class Import {
public:
    Import(const Connection& c, const QString& table, bool hasHeader) : c_(c), table_(quoted(table)), hasHeader_(hasHeader) {}

    void cell(const CsvCell& cell)
    {
        if (cell.row > row_) {
            finishLine();
            row_ = cell.row;
            names_.clear();
            values_.clear();
        }
        seenCell_ = true;
        lastCellColumn_ = cell.column;
        lastCellEmpty_ = cell.text.isEmpty();
        if (cell.column > lastColumn_) {
            const QString name = hasHeader_ && !tableExists_ && !cell.text.isEmpty()
                                     ? QString::fromUtf8(cell.text)
                                     : QStringLiteral("col%1").arg(cell.column + 1);
            if (tableExists_)
                c_.exec(QStringLiteral("alter table %1 add column %2 text").arg(table_, quoted(name)));
            else
                names_ << name;
            lastColumn_ = cell.column;
            if (hasHeader_ && !tableExists_)
                return; // a header cell, not a value
        }
        values_.push_back(cell.text);
    }

    void finish()
    {
        if (seenCell_)
            finishLine();
    }

private:
    void finishLine()
    {
        if (lastCellColumn_ == 0 && lastCellEmpty_) {
            // A blank line: before the table exists the next line gives the names again.
            if (!tableExists_)
                lastColumn_ = -1;
            return;
        }
        if (!tableExists_) {
            if (names_.isEmpty())
                fail(QStringLiteral("Not enough columns in CSV"));
            QString columns = QStringLiteral("%1 text").arg(quoted(names_.front()));
            for (qsizetype i = 1; i < names_.size(); ++i)
                columns += QStringLiteral(", %1 text").arg(quoted(names_[i]));
            c_.exec(QStringLiteral("create table %1 (%2)").arg(table_, columns));
            tableExists_ = true;
        }
        insert();
    }

    // Every row gives a value to every column: short rows are padded with empty texts.
    void insert()
    {
        if (values_.empty())
            return;
        const int width = lastColumn_ + 1;
        if (width != insertWidth_) {
            QString params = QStringLiteral("?");
            for (int i = 1; i < width; ++i)
                params += QStringLiteral(", ?");
            insert_ = Statement(c_, QStringLiteral("insert into %1 values (%2)").arg(table_, params));
            insertWidth_ = width;
        }
        for (int i = 0; i < width; ++i)
            insert_.bind(i + 1, size_t(i) < values_.size() ? values_[size_t(i)] : QByteArray(""));
        insert_.step();
        insert_.reset();
    }

    const Connection& c_;
    const QString table_;
    const bool hasHeader_;
    QStringList names_;
    std::vector<QByteArray> values_;
    int lastColumn_ = -1;
    bool tableExists_ = false;
    int row_ = 0;
    bool seenCell_ = false;
    int lastCellColumn_ = -1;
    bool lastCellEmpty_ = false;
    Statement insert_;
    int insertWidth_ = -1;
};

bool singleByte(QChar c)
{
    return c.unicode() > 0 && c.unicode() < 128 && c != u'\r' && c != u'\n';
}

} // namespace

DMLookup::DMLookup(const ConfFolders& folders) : DatabaseFile(folders.global + QStringLiteral("lookup.sqlite")) {}

DMLookup::DMLookup(QString databaseFile) : DatabaseFile(std::move(databaseFile)) {}

void DMLookup::ImportCSV(const QString& fileName, bool hasHeader, QChar delimiter, QChar quoteChar) const
{
    if (!singleByte(delimiter) || !singleByte(quoteChar) || delimiter == quoteChar)
        fail(QStringLiteral("Invalid CSV delimiter or quote character"));
    // Only a regular file ends: a FIFO would block the open, a device such as /dev/zero never ends.
    const platform::RegularFile opened = platform::openRegularFile(QFile::encodeName(fileName).toStdString());
    if (opened.notRegular)
        fail(QStringLiteral("Cannot import \u201C%1\u201D: not a regular file").arg(fileName));
    const auto cannotOpen = [&](const QString& why) {
        fail(QStringLiteral("Cannot open \u201C%1\u201D: %2").arg(fileName, why));
    };
    if (opened.fd < 0)
        cannotOpen(QString::fromStdString(platform::errorText(opened.error)));
    // The time of the file as it is read, kept with the table it makes.
    struct stat st {};
    const qint64 stamp =
        ::fstat(opened.fd, &st) == 0 ? qint64(st.st_mtim.tv_sec) * 1'000'000'000 + qint64(st.st_mtim.tv_nsec) : 0;
    QFile file;
    if (!OpenOnDescriptor(file, opened.fd, QIODevice::ReadOnly))
        cannotOpen(file.errorString());
    // A file that says it is too large is refused before it is read; one that says less (a file of
    // /proc, or one that grows) is bounded by the reader.
    if (opened.size > kCsvLimits.bytes)
        fail(QStringLiteral("Cannot import \u201C%1\u201D: %2 bytes, more than the %3 a lookup table may have")
                 .arg(fileName)
                 .arg(opened.size)
                 .arg(kCsvLimits.bytes));
    CsvReader csv(file, char(delimiter.unicode()), char(quoteChar.unicode()), kCsvLimits);

    const Connection c(DatabaseFile);
    c.exec(QStringLiteral("pragma cache_size = -%1").arg(kImportCacheKiB));
    Transaction t(c);
    c.exec(QStringLiteral("drop table if exists %1").arg(quoted(TableName)));
    Import import(c, TableName, hasHeader);
    try {
        for (CsvCell cell; csv.next(cell);)
            import.cell(cell);
    } catch (const CsvError& e) {
        fail(QString::fromStdString(e.what()));
    }
    import.finish();
    c.exec(QStringLiteral("create table if not exists %1 (file text, stamp text)").arg(sourceTable(TableName)));
    c.exec(QStringLiteral("delete from %1").arg(sourceTable(TableName)));
    {
        const Statement source(c, QStringLiteral("insert into %1 values (?, ?)").arg(sourceTable(TableName)));
        source.bind(1, fileName.toUtf8());
        source.bind(2, QByteArray::number(stamp));
        source.step();
    }
    t.commit();
}

DMLookup::Source DMLookup::ImportedFrom() const
{
    try {
        const Connection c(DatabaseFile);
        const Statement s(c, QStringLiteral("select file, stamp from %1 limit 1").arg(sourceTable(TableName)));
        if (!s.step())
            return {};
        bool ok = false;
        const qint64 stamp = textOf(s.get(), 1).toLongLong(&ok);
        return ok ? Source{textOf(s.get(), 0), stamp} : Source{};
    } catch (const LookupError&) {
        return {};
    }
}

QStringList DMLookup::GetColumnNames() const
{
    try {
        const Connection c(DatabaseFile);
        const Statement s(c, QStringLiteral("select * from %1 limit 0").arg(quoted(TableName)));
        QStringList names;
        for (int i = 0, n = sqlite3_column_count(s.get()); i < n; ++i)
            names << QString::fromUtf8(sqlite3_column_name(s.get(), i));
        return names;
    } catch (const LookupError&) {
        return {};
    }
}

int DMLookup::RowCount() const
{
    try {
        const Connection c(DatabaseFile);
        Transaction t(c);
        int count = 0;
        {
            const Statement s(c, QStringLiteral("select count(*) from %1").arg(quoted(TableName)));
            if (s.step())
                count = sqlite3_column_int(s.get(), 0);
        }
        t.commit();
        return count;
    } catch (const LookupError&) {
        return 0;
    }
}

QStringList DMLookup::Lookup(const QString& keyColumn, const QString& keyValue, const QStringList& columns) const
{
    if (keyColumn.isEmpty() || keyValue.isEmpty())
        return {};
    QString list;
    for (const QString& name : columns)
        list += (list.isEmpty() ? QString() : QStringLiteral(", ")) + quoted(name);
    if (list.isEmpty())
        list = QStringLiteral("*");
    try {
        const Connection c(DatabaseFile);
        Transaction t(c);
        QStringList result;
        {
            const Statement s(c, QStringLiteral("select %1 from %2 where %3 = ?")
                                     .arg(list, quoted(TableName), quoted(keyColumn)));
            s.bind(1, keyValue.toUtf8());
            if (s.step())
                result = s.row();
        }
        t.commit();
        return result;
    } catch (const LookupError&) {
        return {};
    }
}

DMLookup::View DMLookup::ViewData() const
{
    const Connection c(DatabaseFile);
    Transaction t(c);
    View view;
    {
        const Statement s(c, QStringLiteral("select * from %1 limit %2").arg(quoted(TableName), QString::number(kViewRows)));
        for (int i = 0, n = sqlite3_column_count(s.get()); i < n; ++i)
            view.columns << QString::fromUtf8(sqlite3_column_name(s.get(), i));
        while (s.step())
            view.rows.push_back(s.row());
    }
    t.commit();
    return view;
}

} // namespace hbx::app

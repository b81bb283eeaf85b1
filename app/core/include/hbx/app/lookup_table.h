// The lookup table: a table the user supplies as a CSV file (a product database keyed by GTIN, for
// example), kept in the SQLite database "lookup.sqlite" in the global configuration folder so that
// every user of the station shares it, and searched for decoded data.
//
// Each operation opens its own connection and closes it before it returns; no transaction stays
// open. Table and column names are quoted in every statement and values are bound, never written
// into a statement, so that no name or value from a file or a symbol can change what a statement
// does. A double-quoted name that is no column is an error, not a text.
#pragma once

#include "hbx/app/conf_files.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace hbx::app {

class LookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DMLookup {
public:
    // The station's table: DatabaseFile is the global folder's "lookup.sqlite".
    explicit DMLookup(const ConfFolders& folders);
    // A table in the given database file.
    explicit DMLookup(QString databaseFile);

    QString DatabaseFile;
    QString TableName = QStringLiteral("lookup");

    // Replaces the table by the CSV file's contents in one transaction: on any error the previous
    // table and its rows stay, and LookupError says what went wrong. With hasHeader the first
    // non-blank line names the columns (an empty name gives "col<n>"); without it every non-blank
    // line is a row and the columns are col1, col2, ... A line longer than all before it adds
    // columns, empty in the rows before it. An empty file leaves no table. Only a regular file is
    // read (a FIFO or a device is refused before anything is read), and only within the bounds of
    // CsvLimits: at most 1 GiB read (as read, whatever the file's size says), 10 million lines
    // (rows), lines of at most 1 MiB, cells of at most 64 KiB, at most 1000 columns; the import
    // refuses a file past any of them with the bound in its message. It holds one line's cells at a
    // time and a page cache of 2 MiB: less than 32 MiB besides what the program holds (lines at the
    // bounds under a header of the same size, the worst, take 16 MiB).
    void ImportCSV(const QString& fileName, bool hasHeader, QChar delimiter, QChar quoteChar) const;

    // The file the table was last imported from and its modification time as it was read
    // (nanoseconds since 1970; the import keeps both with the table); empty and 0 when not known.
    struct Source {
        QString file;
        qint64 stamp = 0;
    };
    Source ImportedFrom() const;

    // The table's column names in order; empty on any error (no table yet, no database).
    QStringList GetColumnNames() const;
    // The number of rows; 0 on any error.
    int RowCount() const;
    // The chosen columns (all when columns is empty) of the first row whose keyColumn equals
    // keyValue exactly (text comparison: case-sensitive, no trimming, no wildcards); empty when
    // either is empty, nothing matches, or on any error.
    QStringList Lookup(const QString& keyColumn, const QString& keyValue, const QStringList& columns) const;

    // What the viewer shows: the column names and at most the first kViewRows rows.
    static constexpr int kViewRows = 1000;
    struct View {
        QStringList columns;
        std::vector<QStringList> rows;
    };
    // Throws LookupError.
    View ViewData() const;
};

} // namespace hbx::app

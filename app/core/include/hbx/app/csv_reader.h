// Reader of CSV files as users export them from spreadsheets and databases: cells one at a time,
// with the line and column each lies in, so that an import can tell a new line from a longer one.
//
// Rules: cells are separated by the delimiter; a cell may be enclosed in the quote character and
// then holds delimiters, line breaks and doubled quote characters; blanks (spaces, and tabs unless
// the tab is the delimiter) around an unquoted cell are dropped; lines end in CR, LF or CR LF; an
// empty line is one empty cell; a line break at the end of the input starts no further line. A
// leading UTF-8 byte-order mark is dropped.
//
// What the reader takes is bounded, whatever the input claims or never ends: the bytes it reads in
// all (counted as read, not taken from a file's size), the lines in all, the bytes of one line and
// of one cell as written, and the cells of one line. Past a bound it refuses the input with a
// CsvError that names the bound, so that a caller holds at most one line's cells at a time.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <stdexcept>

namespace hbx::app {

class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CsvLimits {
    qint64 bytes = qint64(1) << 30;  // read from the input in all (a line count fits an int)
    qsizetype line = 1 << 20;        // one line as written: delimiters, quotes, blanks included
    qsizetype cell = 64 * 1024;      // one cell as written
    int cells = 1000;                // cells of one line
    int lines = 10'000'000;          // lines in all, blank ones included: a table's rows
};

struct CsvCell {
    int row = 0;     // line of the file, from 0 (a quoted line break does not count)
    int column = 0;  // from 0
    QByteArray text; // the bytes as they are (UTF-8 in practice)
};

class CsvReader {
public:
    // delimiter and quote are single bytes (ASCII), different from each other and from CR and LF.
    CsvReader(QIODevice& in, char delimiter, char quote, CsvLimits limits = {});

    // The next cell; false at the end of the input. Throws CsvError when the input ends inside a
    // quoted cell, cannot be read, or goes past a limit.
    bool next(CsvCell& cell);

private:
    int peek();
    // The next bytes of the input into buf_; false at its end. Out of line: peek runs for most bytes.
    bool refill();
    int get();
    bool isBlank(int c) const;
    // Where the reader is in the input, in bytes from its start.
    qint64 offset() const { return read_ - buf_.size() + pos_; }
    // The checks run for every byte of a quoted cell: the refusals are out of line.
    void checkLine() const
    {
        if (offset() - lineStart_ > limits_.line)
            lineTooLong();
    }
    void checkCell(qsizetype size, int row, int column) const
    {
        if (size > limits_.cell)
            cellTooLong(row, column);
    }
    [[noreturn]] void lineTooLong() const;
    [[noreturn]] void cellTooLong(int row, int column) const;

    QIODevice& in_;
    char delimiter_;
    char quote_;
    CsvLimits limits_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    qint64 read_ = 0;      // bytes read from the input, buf_ the last of them
    qint64 lineStart_ = 0; // offset of the current line's first byte
    bool started_ = false;
    bool ended_ = false;
    int row_ = 0;
    int column_ = 0;
};

} // namespace hbx::app

// Reader of CSV files as users export them from spreadsheets and databases: cells one at a time,
// with the line and column each lies in, so that an import can tell a new line from a longer one.
//
// Rules: cells are separated by the delimiter; a cell may be enclosed in the quote character and
// then holds delimiters, line breaks and doubled quote characters; blanks (spaces, and tabs unless
// the tab is the delimiter) around an unquoted cell are dropped; lines end in CR, LF or CR LF; an
// empty line is one empty cell; a line break at the end of the input starts no further line. A
// leading UTF-8 byte-order mark is dropped.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <stdexcept>

namespace hbx::app {

class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CsvCell {
    int row = 0;     // line of the file, from 0 (a quoted line break does not count)
    int column = 0;  // from 0
    QByteArray text; // the bytes as they are (UTF-8 in practice)
};

class CsvReader {
public:
    // delimiter and quote are single bytes (ASCII), different from each other and from CR and LF.
    CsvReader(QIODevice& in, char delimiter, char quote);

    // The next cell; false at the end of the input. Throws CsvError when the input ends inside a
    // quoted cell, or cannot be read.
    bool next(CsvCell& cell);

private:
    int peek();
    int get();
    bool isBlank(int c) const;

    QIODevice& in_;
    char delimiter_;
    char quote_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool started_ = false;
    bool ended_ = false;
    int row_ = 0;
    int column_ = 0;
};

} // namespace hbx::app

#include "hbx/app/csv_reader.h"

#include <QString>

#include <algorithm>

namespace hbx::app {

namespace {

constexpr qint64 kChunk = 256 * 1024;

} // namespace

CsvReader::CsvReader(QIODevice& in, char delimiter, char quote, CsvLimits limits)
    : in_(in), delimiter_(delimiter), quote_(quote), limits_(limits)
{
}

int CsvReader::peek()
{
    if (pos_ == buf_.size() && !refill())
        return -1;
    return static_cast<unsigned char>(buf_[pos_]);
}

bool CsvReader::refill()
{
    // One byte past the limit tells an input that goes on from one that ends there.
    buf_ = in_.read(std::min(kChunk, limits_.bytes - read_ + 1));
    pos_ = 0;
    read_ += buf_.size();
    if (read_ > limits_.bytes)
        throw CsvError(QStringLiteral("The file holds more than %1 bytes, the most that may be read")
                           .arg(limits_.bytes)
                           .toStdString());
    if (buf_.isEmpty()) {
        if (!in_.atEnd())
            throw CsvError(QStringLiteral("Cannot read the file: %1").arg(in_.errorString()).toStdString());
        return false;
    }
    return true;
}

int CsvReader::get()
{
    const int c = peek();
    if (c >= 0)
        ++pos_;
    return c;
}

bool CsvReader::isBlank(int c) const
{
    return (c == ' ' || c == '\t') && c != delimiter_;
}

void CsvReader::lineTooLong() const
{
    throw CsvError(QStringLiteral("Line %1 is longer than %2 bytes, the most a line may hold")
                       .arg(row_ + 1)
                       .arg(limits_.line)
                       .toStdString());
}

void CsvReader::cellTooLong(int row, int column) const
{
    throw CsvError(QStringLiteral("Cell %1 of line %2 is longer than %3 bytes, the most a cell may hold")
                       .arg(column + 1)
                       .arg(row + 1)
                       .arg(limits_.cell)
                       .toStdString());
}

bool CsvReader::next(CsvCell& cell)
{
    if (!started_) {
        started_ = true;
        if (peek() == 0xEF) {
            // A byte-order mark is three bytes; anything else starting with 0xEF is data.
            const QByteArray head = buf_.mid(pos_, 3);
            if (head == "\xEF\xBB\xBF")
                pos_ += 3;
        }
    }
    // At the start of a line, the end of the input means no further line.
    if (ended_ || (column_ == 0 && peek() < 0))
        return false;
    // Each line is a row of the table to be: its count, not only its bytes, makes the import's time
    // and the database's size (a file of nothing but ",\n" lines).
    if (column_ == 0 && row_ >= limits_.lines)
        throw CsvError(QStringLiteral("The file holds more than %1 lines, the most that may be read")
                           .arg(limits_.lines)
                           .toStdString());

    if (column_ >= limits_.cells)
        throw CsvError(QStringLiteral("Line %1 has more than %2 cells, the most a line may hold")
                           .arg(row_ + 1)
                           .arg(limits_.cells)
                           .toStdString());
    cell.row = row_;
    cell.column = column_;
    cell.text.clear();
    while (isBlank(peek()))
        get();
    checkLine();
    if (peek() == static_cast<unsigned char>(quote_)) {
        get();
        const int startRow = row_;
        for (;;) {
            const int c = get();
            if (c < 0)
                throw CsvError(QStringLiteral("Quoted cell from line %1 has no closing quote").arg(startRow + 1).toStdString());
            if (c == static_cast<unsigned char>(quote_)) {
                if (peek() != static_cast<unsigned char>(quote_))
                    break;
                get();
            }
            checkCell(cell.text.size() + 1, cell.row, cell.column);
            cell.text += char(c);
        }
        // Blanks after the closing quote are dropped; anything else there is kept as written.
        QByteArray tail;
        for (int c = peek(); c >= 0 && c != static_cast<unsigned char>(delimiter_) && c != '\r' && c != '\n'; c = peek()) {
            checkCell(cell.text.size() + tail.size() + 1, cell.row, cell.column);
            tail += char(get());
        }
        cell.text += tail.trimmed().isEmpty() ? QByteArray() : tail;
    } else {
        // Whole runs of the buffer at a time: most cells are short unquoted texts.
        while (peek() >= 0) {
            qsizetype end = pos_;
            while (end < buf_.size() && buf_[end] != delimiter_ && buf_[end] != '\r' && buf_[end] != '\n')
                ++end;
            checkCell(cell.text.size() + (end - pos_), cell.row, cell.column);
            cell.text.append(buf_.constData() + pos_, end - pos_);
            pos_ = end;
            if (end < buf_.size())
                break;
        }
        qsizetype end = cell.text.size();
        while (end > 0 && isBlank(static_cast<unsigned char>(cell.text[end - 1])))
            --end;
        cell.text.truncate(end);
    }

    checkLine();
    const int c = get();
    if (c == static_cast<unsigned char>(delimiter_)) {
        ++column_;
    } else if (c == '\r' || c == '\n') {
        if (c == '\r' && peek() == '\n')
            get();
        ++row_;
        column_ = 0;
        lineStart_ = offset();
    } else {
        ended_ = true;
    }
    return true;
}

} // namespace hbx::app

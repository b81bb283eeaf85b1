// Any bytes as a CSV file under each delimiter and quote the import offers, with the import's own
// limits or small ones (byte 0 picks them): the reader either refuses the file with its error or
// hands out cells whose line and column follow one another, never more cells than the file has
// bytes to hold them, and none past a limit.
#include "hbx/app/csv_reader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static constexpr char kDelimiters[] = {',', ';', '\t', '|'};
    static constexpr char kQuotes[] = {'"', '\''};
    const char delimiter = kDelimiters[data[0] % 4];
    const char quote = kQuotes[(data[0] / 4) % 2];
    const hbx::app::CsvLimits limits = (data[0] / 8) % 2 == 0
                                           ? hbx::app::CsvLimits{}
                                           : hbx::app::CsvLimits{.bytes = 200, .line = 40, .cell = 8, .cells = 4, .lines = 6};
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    hbx::app::CsvReader reader(in, delimiter, quote, limits);
    hbx::app::CsvCell cell;
    int row = 0, column = -1;
    size_t cells = 0;
    try {
        while (reader.next(cell)) {
            if (cell.row == row) {
                if (cell.column != column + 1)
                    std::abort();
            } else if (cell.row < row || cell.column != 0) {
                std::abort();
            }
            // The small byte bound lies within the reader's first read: past it, no cell comes out.
            if (cell.text.size() > limits.cell || cell.column >= limits.cells || cell.row >= limits.lines ||
                size - 1 > size_t(limits.bytes))
                std::abort();
            row = cell.row;
            column = cell.column;
            if (++cells > size + 1)
                std::abort(); // each cell past the first ends at a byte of its own
        }
    } catch (const hbx::app::CsvError&) {
    }
    return 0;
}

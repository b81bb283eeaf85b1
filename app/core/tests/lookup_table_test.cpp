// The lookup table: CSV files imported into SQLite and searched, and the reader of the CSV files.
#include "hbx/app/csv_reader.h"
#include "hbx/app/lookup_table.h"

#include "test_util.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hbx::app;
using test::writeFile;

namespace {

QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out << QString::fromUtf8(s);
    return out;
}

class Lookup : public testing::Test {
protected:
    // Writes bytes as a CSV file and imports it.
    void import(const QByteArray& csv, bool hasHeader = true, QChar delimiter = u',', QChar quote = u'"')
    {
        const QString file = dir.path(QStringLiteral("in%1.csv").arg(++files));
        ASSERT_TRUE(writeFile(file, csv));
        db.ImportCSV(file, hasHeader, delimiter, quote);
    }
    std::vector<QStringList> rows() const { return db.ViewData().rows; }

    test::ScratchDir dir;
    DMLookup db{dir.path(QStringLiteral("common/lookup.sqlite"))};
    int files = 0;
};

} // namespace

TEST_F(Lookup, HeaderAndShortRows)
{
    import("a;b;c\n1;2\n", true, u';');
    EXPECT_EQ(db.GetColumnNames(), list({"a", "b", "c"}));
    EXPECT_EQ(db.RowCount(), 1);
    EXPECT_EQ(db.Lookup(QStringLiteral("a"), QStringLiteral("1"), {}), list({"1", "2", ""}));
    EXPECT_EQ(db.Lookup(QStringLiteral("a"), QStringLiteral("1"), list({"c", "b"})), list({"", "2"}));
    // A station's database is shared by its users.
    EXPECT_EQ(test::modeOf(db.DatabaseFile), 0664u);
}

TEST_F(Lookup, WithoutHeaderColumnsAreNumbered)
{
    import("x,y\n", false);
    EXPECT_EQ(db.GetColumnNames(), list({"col1", "col2"}));
    EXPECT_EQ(db.RowCount(), 1);
    EXPECT_EQ(db.Lookup(QStringLiteral("col2"), QStringLiteral("y"), list({"col1"})), list({"x"}));
}

// Keys are compared as texts, exactly; quotes in keys, values and names are data, never SQL.
TEST_F(Lookup, KeysMatchExactly)
{
    import("gtin,name,\"x\"\"y\"\n"
           "0123,leading zero,1\n"
           "O'Brien,apostrophe,2\n"
           "abc,lower,3\n");
    EXPECT_EQ(db.GetColumnNames(), list({"gtin", "name", "x\"y"}));
    const QString gtin = QStringLiteral("gtin");
    EXPECT_EQ(db.Lookup(gtin, QStringLiteral("0123"), list({"name"})), list({"leading zero"}));
    EXPECT_TRUE(db.Lookup(gtin, QStringLiteral("123"), list({"name"})).isEmpty());
    EXPECT_EQ(db.Lookup(gtin, QStringLiteral("O'Brien"), list({"x\"y"})), list({"2"}));
    EXPECT_TRUE(db.Lookup(gtin, QStringLiteral("ABC"), {}).isEmpty());
    EXPECT_TRUE(db.Lookup(gtin, QStringLiteral(" abc"), {}).isEmpty());
    EXPECT_TRUE(db.Lookup(gtin, QStringLiteral("a%"), {}).isEmpty());
    EXPECT_TRUE(db.Lookup(gtin, QStringLiteral("x' or '1'='1"), {}).isEmpty());
    EXPECT_TRUE(db.Lookup(gtin, QString(), {}).isEmpty());
    EXPECT_TRUE(db.Lookup(QString(), QStringLiteral("abc"), {}).isEmpty());
    // A name that is no column is an error (an empty result), not the text of the name.
    EXPECT_TRUE(db.Lookup(QStringLiteral("nosuch"), QStringLiteral("nosuch"), {}).isEmpty());
    EXPECT_TRUE(db.Lookup(gtin, QStringLiteral("abc"), list({"nosuch"})).isEmpty());
}

TEST_F(Lookup, QuotedCellsComeBackExact)
{
    import("id,text\n"
           "1,\"a,b \"\"q\"\"\r\nline 2\"\n"
           "2,  blanks around  ,\" kept \"\n");
    EXPECT_EQ(db.Lookup(QStringLiteral("id"), QStringLiteral("1"), list({"text"})),
              list({"a,b \"q\"\r\nline 2"}));
    EXPECT_EQ(db.Lookup(QStringLiteral("id"), QStringLiteral("2"), {}), list({"2", "blanks around", " kept "}));
}

TEST_F(Lookup, LineEndsGiveTheSameTable)
{
    std::vector<std::vector<QStringList>> tables;
    for (const char* eol : {"\n", "\r", "\r\n"}) {
        QByteArray csv = "k,v" + QByteArray(eol) + "1,one" + eol + "2,\"t" + eol + "wo\"" + eol + eol + "3,three";
        import(csv);
        tables.push_back(rows());
        EXPECT_EQ(db.GetColumnNames(), list({"k", "v"})) << eol;
    }
    EXPECT_EQ(tables[0].size(), 3u);
    EXPECT_EQ(tables[0][2], list({"3", "three"}));
    EXPECT_EQ(tables[1][0], tables[0][0]);
    EXPECT_EQ(tables[2][2], tables[0][2]);
    EXPECT_EQ(tables[1][1], list({"2", "t\rwo"})); // a quoted line break is kept as written
}

// Blank lines before the header are skipped; a longer line adds columns that earlier rows lack.
TEST_F(Lookup, BlankLinesAndLongerLines)
{
    import("\n\na,b\n1,2\n\n3,4,5\n6\n");
    EXPECT_EQ(db.GetColumnNames(), list({"a", "b", "col3"}));
    const std::vector<QStringList> expected{list({"1", "2", ""}), list({"3", "4", "5"}), list({"6", "", ""})};
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(db.Lookup(QStringLiteral("a"), QStringLiteral("1"), list({"col3"})), list({""}));
    EXPECT_EQ(db.RowCount(), 3);

    import(",second\nx,y\n"); // an empty header cell is named by its number
    EXPECT_EQ(db.GetColumnNames(), list({"col1", "second"}));
}

TEST_F(Lookup, ByteOrderMarkIsNoPartOfTheFirstName)
{
    import("\xEF\xBB\xBFgtin;name\n05012345678900;Widget\n", true, u';');
    EXPECT_EQ(db.GetColumnNames(), list({"gtin", "name"}));
    EXPECT_EQ(db.Lookup(QStringLiteral("gtin"), QStringLiteral("05012345678900"), list({"name"})), list({"Widget"}));
}

// A failing import changes nothing: the previous table and its rows stay.
TEST_F(Lookup, FailedImportKeepsThePreviousTable)
{
    import("k,v\n1,one\n2,two\n");
    const auto before = rows();
    const auto expectUnchanged = [&](const char* what) {
        EXPECT_EQ(db.GetColumnNames(), list({"k", "v"})) << what;
        EXPECT_EQ(rows(), before) << what;
    };
    EXPECT_THROW(import("a,a\n1,2\n"), LookupError);
    expectUnchanged("duplicate names");
    EXPECT_THROW(import("a,b\n1,\"open\n2,3\n"), LookupError);
    expectUnchanged("unterminated quote");
    EXPECT_THROW(db.ImportCSV(dir.path(QStringLiteral("missing.csv")), true, u',', u'"'), LookupError);
    expectUnchanged("missing file");
    EXPECT_THROW(db.ImportCSV(dir.path(QStringLiteral("in1.csv")), true, u',', u','), LookupError);
    expectUnchanged("same delimiter and quote");
}

// Only a regular file is read: a FIFO would block the open until someone writes, a device such as
// /dev/zero never ends (and grows one cell without bound). Each is refused at once with its name, and
// the table stays. (Before, the FIFO's import waited: the test ends that wait itself.)
TEST_F(Lookup, OnlyARegularFileIsImported)
{
    import("k,v\n1,one\n");
    const auto before = rows();
    const QString fifo = dir.path(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& file : {fifo, QStringLiteral("/dev/null"), QStringLiteral("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(file.toStdString());
        auto imported = std::async(std::launch::async, [&] {
            try {
                db.ImportCSV(file, true, u',', u'"');
            } catch (const LookupError& e) {
                return QString::fromUtf8(e.what());
            }
            return QStringLiteral("imported");
        });
        if (imported.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the import is still waiting";
            // A writer that comes and goes gives the waiting reader its end of file.
            const int w = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                ::close(w);
        }
        EXPECT_EQ(imported.get().toStdString(),
                  QStringLiteral("Cannot import \u201C%1\u201D: not a regular file").arg(file).toStdString());
        EXPECT_EQ(rows(), before);
    }
}

// What an import reads and holds is bounded: at most 64 KiB a cell, 1 MiB a line and 1000 cells a
// line as written, 10 million lines (blank ones count: the bound is met without inserting them)
// and 1 GiB in all as read. A file past a bound is refused with the bound named, and the table
// stays. A file whose size says nothing of what it holds is bounded all the same:
// /proc/self/pagemap, a regular file of size 0 that reads on for hundreds of gigabytes, of zero
// bytes at its start. (Before, a 100 MB cell was imported, and such files grew the import by
// gigabytes; 1 GiB of ",\n" imported 537 million rows.) Cells and lines right at the bounds are
// imported.
TEST_F(Lookup, AnImportIsBoundedAndRefusedWithTheBound)
{
    import("k,v\n1,one\n");
    const auto before = rows();
    const QByteArray cellAtBound(64 * 1024, 'x');
    QByteArray longLine = "1";
    while (longLine.size() <= 1024 * 1024)
        longLine += ',' + QByteArray(60000, 'y');
    QByteArray manyCells = "k";
    for (int i = 1; i <= 1000; ++i)
        manyCells += ",c" + QByteArray::number(i);
    struct Case {
        const char* name;
        QByteArray csv;
        const char* refused;
    };
    const Case cases[] = {
        {"a cell past 64 KiB", "k,v\n1," + cellAtBound + "x\n",
         "Cell 2 of line 2 is longer than 65536 bytes, the most a cell may hold"},
        {"a quoted cell past 64 KiB", "k,v\n1,\"" + cellAtBound + "x\"\n",
         "Cell 2 of line 2 is longer than 65536 bytes, the most a cell may hold"},
        {"text after the quotes past 64 KiB", "k,v\n1,\"a\"" + cellAtBound + "\n",
         "Cell 2 of line 2 is longer than 65536 bytes, the most a cell may hold"},
        {"zero bytes without end", QByteArray(200 * 1024, '\0'),
         "Cell 1 of line 1 is longer than 65536 bytes, the most a cell may hold"},
        {"a line past 1 MiB", "k,v\n" + longLine + "\n", "Line 2 is longer than 1048576 bytes, the most a line may hold"},
        {"1001 cells", manyCells + "\n", "Line 1 has more than 1000 cells, the most a line may hold"},
        {"10000001 lines", "k,v\n1,one\n" + QByteArray(9'999'999, '\n'),
         "The file holds more than 10000000 lines, the most that may be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            import(c.csv);
            ADD_FAILURE() << "imported";
        } catch (const LookupError& e) {
            EXPECT_EQ(std::string(e.what()), c.refused);
        }
        EXPECT_EQ(rows(), before);
    }

    const QString endless = QStringLiteral("/proc/self/pagemap");
    QFileInfo info(endless);
    if (info.isFile() && info.size() == 0 && info.isReadable()) {
        EXPECT_THROW(db.ImportCSV(endless, false, u',', u'"'), LookupError);
        EXPECT_EQ(rows(), before);
    } else {
        std::cout << "(no /proc/self/pagemap to read: not tried)\n";
    }

    import("k,v\n1," + cellAtBound + "\n");
    EXPECT_EQ(db.Lookup(QStringLiteral("k"), QStringLiteral("1"), list({"v"})), QStringList{QString::fromLatin1(cellAtBound)});
    import(manyCells.left(manyCells.lastIndexOf(',')) + "\n1\n");
    EXPECT_EQ(db.GetColumnNames().size(), 1000);
}

TEST_F(Lookup, EmptyFileLeavesNoTable)
{
    EXPECT_EQ(db.RowCount(), 0);
    EXPECT_TRUE(db.GetColumnNames().isEmpty());
    import("k,v\n1,one\n");
    import("");
    EXPECT_EQ(db.RowCount(), 0);
    EXPECT_TRUE(db.GetColumnNames().isEmpty());
    EXPECT_TRUE(db.Lookup(QStringLiteral("k"), QStringLiteral("1"), {}).isEmpty());
    EXPECT_THROW(db.ViewData(), LookupError);
}

TEST_F(Lookup, ViewerGetsAtMostAThousandRows)
{
    QByteArray csv = "n,sq\n";
    for (int i = 0; i < 1500; ++i)
        csv += QByteArray::number(i) + ',' + QByteArray::number(i * i) + '\n';
    import(csv);
    EXPECT_EQ(db.RowCount(), 1500);
    const DMLookup::View v = db.ViewData();
    EXPECT_EQ(v.columns, list({"n", "sq"}));
    ASSERT_EQ(v.rows.size(), 1000u);
    EXPECT_EQ(v.rows[999], list({"999", "998001"}));
    // Nothing stays open: the file can be imported again at once.
    import("n\n1\n");
    EXPECT_EQ(db.RowCount(), 1);
}

// Cells with their line and column: quoted line breaks stay in their line, an empty line is one
// empty cell, a trailing delimiter gives an empty last cell, a final line break no further line.
TEST(CsvReader, CellsWithTheirLinesAndColumns)
{
    struct Cell {
        int row, column;
        std::string text;
        bool operator==(const Cell&) const = default;
    };
    const struct {
        const char* name;
        QByteArray input;
        std::vector<Cell> cells;
    } cases[] = {
        {"empty", "", {}},
        {"one line break", "\n", {{0, 0, ""}}},
        {"final break", "a,b\n", {{0, 0, "a"}, {0, 1, "b"}}},
        {"no final break", "a\nb", {{0, 0, "a"}, {1, 0, "b"}}},
        {"trailing delimiter", "a,\n", {{0, 0, "a"}, {0, 1, ""}}},
        {"quoted break", "\"x\ny\",z\nw", {{0, 0, "x\ny"}, {0, 1, "z"}, {1, 0, "w"}}},
        {"empty line inside", "a\n\nb", {{0, 0, "a"}, {1, 0, ""}, {2, 0, "b"}}},
        {"quote inside unquoted", "ab\"c,d", {{0, 0, "ab\"c"}, {0, 1, "d"}}},
        {"text after closing quote", "\"ab\"c ,d", {{0, 0, "abc "}, {0, 1, "d"}}},
        {"bom only at the start", "\xEF\xBB\xBF" "a,\xEF\xBB\xBF", {{0, 0, "a"}, {0, 1, "\xEF\xBB\xBF"}}},
    };
    for (const auto& c : cases) {
        QByteArray bytes = c.input;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        CsvReader reader(in, ',', '"');
        std::vector<Cell> got;
        for (CsvCell cell; reader.next(cell);)
            got.push_back({cell.row, cell.column, cell.text.toStdString()});
        EXPECT_EQ(got, c.cells) << c.name;
    }

    QByteArray tabs = " a\t b \t\n";
    QBuffer in(&tabs);
    in.open(QIODevice::ReadOnly);
    CsvReader reader(in, '\t', '\'');
    CsvCell cell;
    ASSERT_TRUE(reader.next(cell));
    EXPECT_EQ(cell.text, "a"); // blanks go, the tab delimits
    ASSERT_TRUE(reader.next(cell));
    EXPECT_EQ(cell.text, "b");
}

namespace {

// Input that never ends: "a,b" lines for as long as it is read, counting what it gave.
class Endless : public QIODevice {
public:
    Endless() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 given = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        for (qint64 i = 0; i < maxSize; ++i)
            data[i] = "a,b\n"[(given + i) % 4];
        given += maxSize;
        return maxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
};

// All cells of the input, or the error's text.
std::string readAll(QIODevice& in, const CsvLimits& limits)
{
    CsvReader reader(in, ',', '"', limits);
    std::string cells;
    try {
        for (CsvCell cell; reader.next(cell);)
            cells += std::to_string(cell.row) + ":" + cell.text.toStdString() + " ";
    } catch (const CsvError& e) {
        return e.what();
    }
    return cells;
}

} // namespace

// Each bound holds at its value and refuses one byte (or cell) past it; the bytes are counted as
// read, so an input that never ends is refused once one byte past the bound has been read, and no
// more is read.
TEST(CsvReader, LimitsHoldAtTheirBounds)
{
    struct Case {
        const char* name;
        CsvLimits limits;
        QByteArray input;
        std::string result;
    };
    const Case cases[] = {
        {"bytes at the bound", {.bytes = 8}, "ab,c\nd,e", "0:ab 0:c 1:d 1:e "},
        {"bytes past it", {.bytes = 8}, "ab,c\nd,ef", "The file holds more than 8 bytes, the most that may be read"},
        {"cell at the bound", {.cell = 4}, "abcd,\"efgh\"", "0:abcd 0:efgh "},
        {"cell past it", {.cell = 4}, "a\nabcde", "Cell 1 of line 2 is longer than 4 bytes, the most a cell may hold"},
        {"quoted cell past it", {.cell = 4}, "\"abcde\"", "Cell 1 of line 1 is longer than 4 bytes, the most a cell may hold"},
        {"text after the quotes past it", {.cell = 4}, "x,\"ab\"cde", "Cell 2 of line 1 is longer than 4 bytes, the most a cell may hold"},
        {"line at the bound", {.line = 10}, "aaaa,bbbbb\naaaa,bbbbb", "0:aaaa 0:bbbbb 1:aaaa 1:bbbbb "},
        {"line past it", {.line = 10}, "a\naaaa,bbbbbb", "Line 2 is longer than 10 bytes, the most a line may hold"},
        {"blanks count in a line", {.line = 10}, "a,          b", "Line 1 is longer than 10 bytes, the most a line may hold"},
        {"cells at the bound", {.cells = 3}, "a,b,c\nd,e,f", "0:a 0:b 0:c 1:d 1:e 1:f "},
        {"cells past it", {.cells = 3}, "a,b,c,d", "Line 1 has more than 3 cells, the most a line may hold"},
        {"lines at the bound", {.lines = 2}, "a,b\n\n", "0:a 0:b 1: "},
        {"lines past it", {.lines = 2}, "a,b\n\nc", "The file holds more than 2 lines, the most that may be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.input;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        EXPECT_EQ(readAll(in, c.limits), c.result);
    }

    Endless endless;
    EXPECT_EQ(readAll(endless, {.bytes = 1000}), "The file holds more than 1000 bytes, the most that may be read");
    EXPECT_EQ(endless.given, 1001);
}

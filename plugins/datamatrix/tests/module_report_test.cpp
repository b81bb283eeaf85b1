// The module-values report: text dump and HTML tables of a graded symbol's modules.
#include "grading/module_report.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hbx::dmx {
namespace {

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// A result holding rows x columns module values (the array is the test's).
struct Modules {
    std::vector<DMXModuleInfo> cells;
    DMXResult result{};
    int columns;

    Modules(int columns, int rows) : cells(size_t(columns) * size_t(rows)), columns(columns)
    {
        for (size_t k = 0; k < cells.size(); ++k) {
            DMXModuleInfo &m = cells[k];
            m.centre = {10.0 * double(k % size_t(columns)) + 5.26, 10.0 * double(k / size_t(columns)) + 4.9};
            m.modulation = 0.8;
            m.modulation_grade = 4.0;
            m.grid = 0.05;
            m.grid_grade = 4.0;
            m.reflectance = 52000;
            m.sampled = m.nominal = 1;
        }
        result.modules = cells.data();
        result.module_count = int(cells.size());
    }
    DMXModuleInfo &at(int col, int row) { return cells[size_t(row) * size_t(columns) + size_t(col)]; }
};

// The td cells of one table, in document order.
std::vector<std::string> tableCells(const std::string &html, const std::string &title)
{
    std::vector<std::string> cells;
    size_t p = html.find("<h2>" + title + "</h2>");
    if (p == std::string::npos)
        return cells;
    const size_t end = html.find("\t</table>\n", p);
    for (p = html.find("<td", p); p != std::string::npos && p < end; p = html.find("<td", p + 1))
        cells.push_back(html.substr(p, html.find("</td>", p) + 5 - p));
    return cells;
}

TEST(ModuleReport, HtmlWithoutTablesIsHeadAndTail)
{
    Modules m(3, 3);
    const std::string html = moduleReportText(m.result, 3, {3, 0, "x"});
    ASSERT_EQ(html.size(), 541u + 16u);
    EXPECT_EQ(html.substr(0, 16), "<!DOCTYPE HTML>\n");
    EXPECT_EQ(html.substr(541 - 24, 24), "<h1>Module values:</h1>\n");
    EXPECT_EQ(html.substr(541), "</body>\n</html>\n");
    // Bit 1 (modarray 8) selects nothing.
    EXPECT_EQ(moduleReportText(m.result, 3, {3, 2, "x"}), html);
    for (int mode : {0, 2})
        EXPECT_EQ(moduleReportText(m.result, 3, {mode, 13, "x"}), "") << mode;
}

TEST(ModuleReport, AllThreeTablesOfATwelveByTwelveSymbol)
{
    Modules m(14, 14);
    // "modarray" 55 = 3 + 4 + 16 + 32.
    const std::string html = moduleReportText(m.result, 14, {55 & 3, 55 >> 2, "x"});
    const size_t a = html.find("<h2>Nominal binary image:</h2>"), b = html.find("<h2>Modulation:</h2>"),
                 c = html.find("<h2>Grid non-uniformity:</h2>");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(c, std::string::npos);
    EXPECT_EQ(count(html, "\t\t<tr>\n"), 3u * 14u);
    EXPECT_EQ(count(html, "\t\t\t<td class="), 3u * 196u);
    EXPECT_EQ(count(html, "\t<table>\n"), 3u);
    EXPECT_EQ(html.substr(html.size() - 16), "</body>\n</html>\n");
}

TEST(ModuleReport, HtmlCells)
{
    Modules m(4, 3);
    m.at(0, 2).modulation = 1.2;           // shown limited to 99
    m.at(0, 2).modulation_grade = 4.5;     // class digit at most 4
    m.at(1, 2).modulation = -0.1;          // shown as 0
    m.at(1, 2).modulation_grade = 3.9;     // truncated
    m.at(2, 2).modulation_grade = -1;      // not graded
    m.at(3, 2).modulation = 0.456;
    m.at(0, 2).nominal = m.at(0, 2).sampled = 0; // dark
    m.at(1, 2).sampled = 0;                // read wrong
    m.at(0, 2).flags = 0x01;               // a finder module: no grid measure
    m.at(1, 2).grid = 0.123;
    m.at(1, 2).grid_grade = 2.0;
    m.at(2, 2).grid = 12.5;
    m.at(0, 0).modulation = 0.11;          // the last row of the table

    const std::string html = moduleReportText(m.result, 4, {3, 1 | 4 | 8, "x"});
    const auto binary = tableCells(html, "Nominal binary image:");
    const auto modulation = tableCells(html, "Modulation:");
    const auto grid = tableCells(html, "Grid non-uniformity:");
    ASSERT_EQ(binary.size(), 12u);
    ASSERT_EQ(modulation.size(), 12u);
    ASSERT_EQ(grid.size(), 12u);
    // Rows from the last grid row to the first.
    EXPECT_EQ(binary[0], "<td class=\"binary-1\"></td>");
    EXPECT_EQ(binary[1], "<td class=\"binary-0\">*</td>");
    EXPECT_EQ(binary[2], "<td class=\"binary-0\"></td>");
    EXPECT_EQ(modulation[0], "<td class=\"grade-4\">99</td>");
    EXPECT_EQ(modulation[1], "<td class=\"grade-3\"> 0</td>");
    EXPECT_EQ(modulation[2], "<td class=\"grade-0\">80</td>");
    EXPECT_EQ(modulation[3], "<td class=\"grade-4\">45</td>");
    EXPECT_EQ(modulation[8], "<td class=\"grade-4\">11</td>");
    EXPECT_EQ(grid[0], "<td class=\"binary-1\"></td>");
    EXPECT_EQ(grid[1], "<td class=\"grade-2\"> 12</td>");
    EXPECT_EQ(grid[2], "<td class=\"grade-4\">999</td>");
    EXPECT_EQ(grid[3], "<td class=\"grade-4\">  5</td>");
}

TEST(ModuleReport, TextDumpRowsFromTheLast)
{
    Modules m(2, 2);
    m.at(1, 0).reflectance = 6000;
    m.at(1, 0).modulation = 0.905;
    std::string expected;
    char buf[128];
    for (int row = 1; row >= 0; --row) {
        for (int col = 0; col < 2; ++col) {
            std::snprintf(buf, sizeof buf, "(%6.1f,%6.1f) ", m.at(col, row).centre.x, m.at(col, row).centre.y);
            expected += buf;
        }
        expected += "\n";
        for (int col = 0; col < 2; ++col) {
            std::snprintf(buf, sizeof buf, "  [%3.0f]  {%3.0f}  ", m.at(col, row).reflectance * 100 / 65535,
                          m.at(col, row).modulation * 100);
            expected += buf;
        }
        expected += "\n\n\n";
    }
    expected += "\n";
    EXPECT_EQ(moduleReportText(m.result, 2, {1, 0, "x"}), expected);
    EXPECT_NE(expected.find("[  9]  { 90}"), std::string::npos);

    // A comma-decimal locale changes nothing in the file.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(moduleReportText(m.result, 2, {1, 0, "x"}), expected);
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST(ModuleReport, WritesTheFileTheModeNames)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "hbxdmx_module_report_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "modvalues").string();
    auto read = [](const std::filesystem::path &p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    for (int modarray : {1, 2, 3, 55}) {
        Modules m(3, 3);
        // Without a decoder the result keeps the values it holds.
        const ReportSettings settings{modarray & 3, modarray >> 2, base};
        std::filesystem::remove(dir / "modvalues.txt");
        std::filesystem::remove(dir / "modvalues.html");
        const bool written = moduleReport(nullptr, m.result, settings);
        EXPECT_EQ(written, (modarray & 3) == 1 || (modarray & 3) == 3) << modarray;
        EXPECT_EQ(std::filesystem::exists(dir / "modvalues.txt"), (modarray & 3) == 1) << modarray;
        EXPECT_EQ(std::filesystem::exists(dir / "modvalues.html"), (modarray & 3) == 3) << modarray;
        if ((modarray & 3) == 3) {
            EXPECT_EQ(read(dir / "modvalues.html"), moduleReportText(m.result, 0, settings));
        }
    }
    // A folder that does not exist: no report, and no failure.
    Modules m(3, 3);
    EXPECT_FALSE(moduleReport(nullptr, m.result, {1, 0, (dir / "missing" / "modvalues").string()}));
    std::filesystem::remove_all(dir);
}

// Only a regular file (or a new one) takes the report, and it is opened without blocking: every
// verification writes it under the plug-in's process-wide lock. A FIFO in its place took the text
// while a reader held it open, and without a reader held every verification for ever; a device took
// whatever came. Either is skipped, and the report is not written.
TEST(ModuleReport, OnlyARegularFileTakesTheReport)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("hbxdmx_module_report_fifo-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Modules m(3, 3);
    const ReportSettings text{1, 0, (dir / "fifo").string()};

    // A device through a link.
    std::filesystem::create_symlink("/dev/null", dir / "null.txt");
    EXPECT_FALSE(moduleReport(nullptr, m.result, {1, 0, (dir / "null").string()}));

    // A FIFO whose reader is open: nothing arrives.
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    const int reader = ::open((dir / "fifo.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(moduleReport(nullptr, m.result, text));
    char byte = 0;
    const ssize_t got = ::read(reader, &byte, 1);
    ::close(reader);
    ASSERT_LE(got, 0) << "the report went into the FIFO";

    // Without a reader: skipped at once.
    EXPECT_FALSE(moduleReport(nullptr, m.result, text));

    // A regular file is emptied and written.
    std::ofstream(dir / "plain.txt") << std::string(100000, 'x');
    ASSERT_TRUE(moduleReport(nullptr, m.result, {1, 0, (dir / "plain").string()}));
    std::ifstream in(dir / "plain.txt");
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), moduleReportText(m.result, 0, text)); // without a decoder: no columns
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace hbx::dmx

/*
 * Copies the verified symbol's module values from the decoder into its DMXResult and can render
 * them as text or as an HTML page. moduleReport replaces the result's array first, then has
 * moduleReportText build the whole report in memory and writes it in one go, so the rendering
 * depends on the result alone and not on the decoder. moduleInfoOf fills one record from a graded
 * module. The small format helpers append to a shared string and do not use the locale.
 */
#include "grading/module_report.h"

#include "core/decoder_interface.h"
#include "core/dmx_status.h"

#include <hbx/c_boundary.h>
#include <hbx/file_write.h>
#include <hbx/platform.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace hbx::dmx {

namespace {

constexpr char kHtmlHead[] =
    "<!DOCTYPE HTML>\n<html>\n<head>\n<title>jexgui individual module values (Data Matrix)</title>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<style type=\"text/css\">\n"
    "\th1 { font-size: 1.6em; }\n\ttd { text-align: right; height: 1.25em; width: 1.25em; }\n"
    "\t.binary-0 { background: #eee; }\n\t.binary-1 { background: #666; }\n\t.grade-4 { background: #6e6; }\n"
    "\t.grade-3 { background: #6ee; }\n\t.grade-2 { background: #ee6; }\n\t.grade-1 { background: #e96; }\n"
    "\t.grade-0 { background: #e66; }\n</style>\n</head>\n<body>\n<h1>Module values:</h1>\n";
constexpr char kHtmlTail[] = "</body>\n</html>\n";

// Module flags of the fixed pattern and clock tracks.
constexpr int32_t kPatternFlags = 0x1F;

// printf's "%w.pf" in the "C" locale.
void appendFixed(std::string &out, double v, int width, int precision)
{
    // A value whose fixed form exceeds 64 characters, such as 1e70, makes to_chars fail; n is then
    // 0 and the field holds width blanks.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    const size_t n = r.ec == std::errc() ? size_t(r.ptr - buf) : 0;
    if (n < size_t(width))
        out.append(size_t(width) - n, ' ');
    out.append(buf, n);
}

// printf's "%wd".
void appendInt(std::string &out, int v, int width)
{
    const std::string s = std::to_string(v);
    if (s.size() < size_t(width))
        out.append(size_t(width) - s.size(), ' ');
    out += s;
}

// Integer part of v limited to lo..hi (NaN gives lo).
int truncLimited(double v, int lo, int hi)
{
    // Both limits are tested before the conversion, as converting an out-of-range double to int is
    // undefined. The negated comparison catches NaN, for which v > lo is false.
    if (!(v > lo))
        return lo;
    return v >= hi ? hi : int(std::trunc(v));
}

// Grade 3.7 gives grade-3, and the -1 of an ungraded module gives grade-0.
std::string gradeClass(double grade)
{
    return "grade-" + std::to_string(truncLimited(grade, 0, 4));
}

std::string binaryClass(const DMXModuleInfo &m)
{
    return m.nominal == 0 ? "binary-1" : "binary-0";
}

void textReport(std::string &out, const DMXResult &r, int columns, int rows)
{
    // Row 0 is the bottom row of the symbol, so the rows are written from the last to the first.
    for (int row = rows - 1; row >= 0; --row) {
        const DMXModuleInfo *line = r.modules + size_t(row) * size_t(columns);
        for (int c = 0; c < columns; ++c) {
            out += '(';
            appendFixed(out, line[c].centre.x, 6, 1);
            out += ',';
            appendFixed(out, line[c].centre.y, 6, 1);
            out += ") ";
        }
        out += '\n';
        for (int c = 0; c < columns; ++c) {
            out += "  [";
            // Reflectance is held on a 0 to 65535 scale: 32768 is printed as 50.
            appendFixed(out, line[c].reflectance * 100.0 / 65535.0, 3, 0);
            out += "]  {";
            appendFixed(out, line[c].modulation * 100.0, 3, 0);
            out += "}  ";
        }
        out += "\n\n\n";
    }
    out += '\n';
}

template <class Cell>
void htmlTable(std::string &out, const char *title, const DMXResult &r, int columns, int rows, Cell cell)
{
    out += "<h2>";
    out += title;
    out += "</h2>\n\t<table>\n";
    for (int row = rows - 1; row >= 0; --row) {
        out += "\t\t<tr>\n";
        for (int c = 0; c < columns; ++c) {
            // The text goes into the page unescaped, so a cell callback must return text that is
            // valid HTML as it stands.
            const auto [cls, text] = cell(r.modules[size_t(row) * size_t(columns) + size_t(c)]);
            out += "\t\t\t<td class=\"" + cls + "\">" + text + "</td>\n";
        }
        out += "\t\t</tr>\n";
    }
    out += "\t</table>\n";
}

void htmlReport(std::string &out, const DMXResult &r, int columns, int rows, int tables)
{
    out += kHtmlHead;
    using Cell = std::pair<std::string, std::string>;
    // Each bit adds its table on its own: 5 gives the binary image and the modulation, 0 a page
    // without tables.
    if (tables & 1)
        htmlTable(out, "Nominal binary image:", r, columns, rows, [](const DMXModuleInfo &m) {
            return Cell{binaryClass(m), m.sampled != m.nominal ? "*" : ""};
        });
    if (tables & 4)
        htmlTable(out, "Modulation:", r, columns, rows, [](const DMXModuleInfo &m) {
            std::string text;
            appendInt(text, truncLimited(m.modulation * 100.0, 0, 99), 2);
            return Cell{gradeClass(m.modulation_grade), text};
        });
    if (tables & 8)
        htmlTable(out, "Grid non-uniformity:", r, columns, rows, [](const DMXModuleInfo &m) {
            // The fixed pattern and clock tracks have no grid measure: their colour is shown instead.
            if (m.flags & kPatternFlags)
                return Cell{binaryClass(m), ""};
            std::string text;
            appendInt(text, truncLimited(m.grid * 100.0, 0, 999), 3);
            return Cell{gradeClass(m.grid_grade), text};
        });
    out += kHtmlTail;
}

// Opens name for writing when it is a regular file or none yet, emptied; -1 otherwise. Opened
// without blocking: every verification writes it under the plug-in's process-wide lock, and a FIFO
// there would hold them all for ever (or end the process when its reader went away).
int openRegularFile(const std::string &name)
{
    const int fd = utf8_open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The file is emptied here and not by O_TRUNC at opening, so that nothing is cut before fstat
    // has shown it to be a regular file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A module value, or -1 when the module cannot give it.
template <class T>
double valueOr(const Result<T> &r)
{
    return r.ok() ? double(*r) : -1.0;
}

} // namespace

DMXModuleInfo moduleInfoOf(Module &m, const ModuleImage &image, double moduleSize)
{
    DMXModuleInfo info{};
    info.centre = {m.centre().x, m.centre().y};
    const double state = valueOr(m.state(image));
    info.sampled = state == kStateLight ? 1 : 0;
    info.nominal = m.nominalState() == kStateDark ? 0 : 1;
    // The if_right values drop to 0 when the sampled colour is not the nominal one: modulation 0.8
    // on a wrong module stays 0.8 in modulation and becomes 0 in modulation_if_right.
    const bool right = state == double(m.nominalState());
    info.modulation = valueOr(m.modulation(image));
    info.modulation_grade = valueOr(m.modulationGrade(image));
    info.modulation_if_right = right ? info.modulation : 0.0;
    info.modulation_grade_if_right = right ? info.modulation_grade : 0.0;
    info.grid = valueOr(m.gridDeviation(moduleSize));
    info.grid_grade = valueOr(m.gridNonUniformityGrade(image, moduleSize));
    info.reflectance = valueOr(m.reflectance(image));
    info.flags = int32_t(m.flags());
    return info;
}

std::string moduleReportText(const DMXResult &r, int columns, const ReportSettings &settings)
{
    std::string out;
    if (settings.mode != 1 && settings.mode != 3)
        return out;
    // Without columns or modules there are no rows, which also avoids a division by zero. Modules
    // left over after the last full row are not shown.
    const int rows = columns > 0 && r.modules ? r.module_count / columns : 0;
    if (settings.mode == 1)
        textReport(out, r, columns, rows);
    else
        htmlReport(out, r, columns, rows, settings.tables);
    return out;
}

bool moduleReport(DMXDecoder *dec, DMXResult &r, const ReportSettings &settings)
{
    const int n = lib::modules_count(dec);
    const int columns = lib::width_in_modules(dec);
    if (n > 0 && columns > 0) {
        auto *modules = static_cast<DMXModuleInfo *>(std::calloc(size_t(n), sizeof(DMXModuleInfo)));
        if (!modules)
            hbx::out_of_memory("calloc");
        // The result owns this array, which must come from the malloc family or be null, since it
        // is freed here at the next verification.
        std::free(r.modules);
        r.modules = modules;
        r.module_count = n;
        lib::modules_info(dec, r.modules, n);
        // The ring takes one row and one column on each side: 144 modules in 12 columns give 144 /
        // 12 - 2 = 10 rows and 12 - 2 = 10 columns.
        r.rows_m2 = n / columns - 2;
        r.cols_m2 = columns - 2;
    }
    if (settings.mode != 1 && settings.mode != 3)
        return false;
    // The file is for inspection only: nothing about it stops the verification.
    try {
        const std::string text = moduleReportText(r, columns, settings);
        // The text is complete before the file is opened and emptied, so running out of memory
        // while building it leaves an earlier report as it was.
        const int fd = openRegularFile(settings.base + (settings.mode == 1 ? ".txt" : ".html"));
        if (fd < 0)
            return false;
        const bool written = write_fully(fd, text);
        // close stands first so that the descriptor is released even after a failed write; an
        // error it reports also counts as not written.
        return ::close(fd) == 0 && written;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace hbx::dmx

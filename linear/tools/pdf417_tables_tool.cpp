// Measures the PDF417 codeword patterns and the MicroPDF417 row address patterns off zint symbols
// (see tests/support/pdf417_measure.h) and writes them as the library's table source:
//   pdf417_tables_tool linear/src/pdf417_tables.cpp
// Run once; the library never needs zint. A test measures again and compares.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "support/pdf417_measure.h"

namespace {

// Breaks the line before every eighth value, the first included, so the caller's opening brace
// ends its own line. Each value keeps its trailing comma, which a braced initializer accepts after
// the last one too.
void write_row(std::ostream &out, const uint32_t *v, int n)
{
    for (int i = 0; i < n; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X,", v[i]);
        out << (i % 8 == 0 ? "\n    " : " ") << text;
    }
    out << '\n';
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: pdf417_tables_tool <output .cpp>\n";
        return 2;
    }
    std::array<std::array<uint32_t, 929>, 3> table{};
    // Counts down from 2787 as slots fill, so the search stops at the first symbol that completes
    // the table.
    int missing = 3 * 929, symbols = 0;
    for (uint32_t seed = 1; missing > 0 && seed < 5000; ++seed, ++symbols) {
        // Columns run through 10 to 30 and levels through 5 to 8, both taken from the seed: seed
        // 22 gives 11 columns at level 7. The varied shapes move the row indicator values and the
        // check codewords, which reach values that the data may not.
        const int columns = 10 + int(seed % 21);
        const lineartest::PdfSymbol p = lineartest::pdf417_symbol(seed, 40, columns, 5 + int(seed % 4));
        for (const lineartest::MeasuredCodeword &m : lineartest::measured_codewords(p)) {
            uint32_t &slot = table[std::size_t(m.cluster)][std::size_t(m.value)];
            // Zero can mark an unmeasured slot because every run is at least one module wide, so
            // no packed pattern is zero.
            if (slot == 0) {
                slot = m.pattern;
                --missing;
            } else if (slot != m.pattern) {
                std::cerr << "conflict: value " << m.value << " cluster " << 3 * m.cluster << " in symbol " << seed
                          << "\n";
                return 1;
            }
        }
    }
    if (missing > 0) {
        std::cerr << missing << " codewords not measured\n";
        return 1;
    }
    const lineartest::RapNumbers raps = lineartest::measure_raps(lineartest::micro_symbols());
    if (raps.side.size() != 52 || raps.centre.size() != 52) {
        std::cerr << "row address patterns not numbered\n";
        return 1;
    }
    // Each map numbers 52 different patterns 1 to 52 without repeats, so inverting it fills every
    // slot.
    std::array<uint32_t, 52> side{}, centre{};
    for (const auto &[pattern, n] : raps.side)
        side[std::size_t(n - 1)] = pattern;
    for (const auto &[pattern, n] : raps.centre)
        centre[std::size_t(n - 1)] = pattern;

    // Opened only after every measurement has succeeded, because opening truncates the file: a
    // failed run leaves an existing table as it was.
    std::ofstream out(argv[1]);
    out << "// The PDF417 codeword patterns (values 0..928 of clusters 0, 3 and 6) and the MicroPDF417 row\n"
           "// address patterns (numbers 1..52), eight or six bar and space widths, one per nibble, the first bar\n"
           "// highest. Written by linear/tools/pdf417_tables_tool, which measured them off "
        << symbols
        << " PDF417\n"
           "// and many MicroPDF417 symbols drawn by zint; tests/core/pdf417_tables_test measures again.\n"
           "#include \"pdf417_tables.h\"\n\nnamespace hbx::linear {\n\n"
           "const std::array<std::array<uint32_t, 929>, 3> kPdf417Patterns{{\n";
    for (const auto &cluster : table) {
        out << "  {{";
        write_row(out, cluster.data(), 929);
        out << "  }},\n";
    }
    out << "}};\n\nconst std::array<uint32_t, 52> kRapSidePatterns{";
    write_row(out, side.data(), 52);
    out << "};\n\nconst std::array<uint32_t, 52> kRapCentrePatterns{";
    write_row(out, centre.data(), 52);
    out << "};\n\n} // namespace hbx::linear\n";
    std::cerr << "measured off " << symbols << " symbols\n";
    // A failed open leaves the stream in a failed state, so the exit status is 1 even though the
    // summary was printed.
    return out ? 0 : 1;
}

// Sheets of symbols as a print shop's sheet inspection photographs them (sheets.h): every symbol
// that reads alone reads among the others, at a cost in scan lines that grows with the symbols.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <hbx/linear.h>
#include <hbx/linear_finder_entry.hpp>

#include "finder.h"
#include "finder_host.h"
#include "sheets.h"

namespace lf = hbx::linear_finder;
namespace ht = hbx::test;

namespace {

struct Search {
    std::vector<std::string> messages;
    lf::ScanCounts counts;
};

// The core's search of the sheet with the default settings, at the samples' 15 um a pixel.
Search search(const ht::Sheet &sheet)
{
    lftest::default_settings(); // the linear decoding library initialised
    lf::read_linear_settings(lf::settings(), nullptr, "linear");
    hbx::LinearEntries entries(64);
    const hbxl_image_input input{sheet.image.get(), 15, 1, {}};
    Search out;
    const int n = lf::find_barcodes(entries.results.data(), 64, &input, nullptr, &out.counts);
    for (int i = 0; i < n; ++i)
        if (const hbx_linear_find_result &e = entries.results[size_t(i)]; e.message != nullptr)
            out.messages.emplace_back(e.message, size_t(e.message_length));
    return out;
}

// The messages of the sheet's symbols that the search did not read.
std::vector<std::string> missed(const ht::Sheet &sheet, const Search &s)
{
    std::vector<std::string> out;
    for (const ht::SheetSymbol &sym : sheet.symbols)
        if (std::find(s.messages.begin(), s.messages.end(), sym.message) == s.messages.end())
            out.push_back(sym.message);
    return out;
}

} // namespace

// A PDF417 symbol is read along its rows until its message is whole, and once: its bars fall into
// neighbouring angle bins, and each of those peaks read it again with all 271 lines (every line a
// scan record of the symbol's result, some 56 MB a symbol).
TEST(Sheets, Pdf417SymbolsReadOnceWithTheLinesTheyNeed)
{
    const ht::Sheet sheet = linear_sheets::pdf417_sheet(1024);
    ASSERT_EQ(sheet.symbols.size(), 3u);
    const Search s = search(sheet);
    EXPECT_TRUE(missed(sheet, s).empty());
    EXPECT_EQ(s.messages.size(), sheet.symbols.size());
    EXPECT_LE(s.counts.decoded, 60 * long(sheet.symbols.size()));
}

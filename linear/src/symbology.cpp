/*
 * Builds the one table that ties each symbology to its name, its two check descriptors and the
 * functions that locate, decode, validate, convert and measure it. make_table fills it in three
 * passes, names, checks and functions, all indexed by the Symbology value. symbology_table hands
 * out the finished table, so a new symbology needs an entry in each pass.
 */
#include "symbology.h"

#include "check_chars.h"
#include "codabar.h"
#include "code128.h"
#include "code39.h"
#include "databar.h"
#include "databar_values.h"
#include "ean_upc.h"
#include "itf.h"
#include "msi.h"
#include "code93.h"
#include "pdf417_assembly.h"
#include "pdf417_read.h"

namespace hbx::linear {

// The order must follow the Symbology values, because make_table copies the names by index. A
// missing entry would compile and leave a null name at the end.
const std::array<const char *, kSymbologyCount> kSymbologyNames{
    "EAN/UPC", "Code 39", "ITF", "Codabar", "Code 128", "RSS", "MSI", "Code 93", "PDF417",
};

// Stands in as both the compute and the read function of an unused check. Both sides then give -2,
// so comparing them finds no difference.
int check_not_applicable(const IntVector &, const ByteVector &)
{
    return -2;
}

namespace {

constexpr CheckDescriptor not_implemented(const char *name)
{
    return {check_not_applicable, check_not_applicable, 0, name};
}

// Rows are addressed by enumerator, so the order of the statements below does not matter, but each
// enumerator must be below the table size.
SymbologyTable make_table()
{
    SymbologyTable t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i].name = kSymbologyNames[i];
    // In each descriptor the computing function comes first and the reading one second. Both have
    // the same signature, so the compiler would not notice a swap.
    t[kEanUpc].checks = {CheckDescriptor{ean_check_digit, ean_read_check_digit, kCheckMayReject | kCheckOverData,
                                         "Check digit"},
                         CheckDescriptor{addon_parity_pattern, addon_parity_value, kCheckMayReject, "Addon parity"}};
    // Both variants read the same character and differ only in how the expected value is computed.
    // Neither has kCheckMayReject set.
    t[kCode39].checks = {CheckDescriptor{code39_mod43_plain, read_second_last, 0, "MOD 43 check character"},
                         CheckDescriptor{code39_mod43_weighted, read_second_last, 0,
                                         "Weighted MOD 43 check character"}};
    t[kItf].checks = {CheckDescriptor{mod10_weighted, read_last_byte, kCheckOverData, "Check digit"},
                      not_implemented("Not implemented")};
    t[kCodabar].checks = {CheckDescriptor{codabar_mod16, read_second_last, 0, "Check character"},
                          not_implemented("Not implemented")};
    t[kCode128].checks = {CheckDescriptor{code128_mod103, read_second_last, kCheckMayReject, "Check character"},
                          not_implemented("Not implemented")};
    t[kDataBar].checks = {CheckDescriptor{databar_parity_compute, databar_parity_read, kCheckMayReject,
                                          "GS-1 Databar Parity"},
                          CheckDescriptor{gtin14_check_digit, gtin14_read_check_digit,
                                          kCheckMayReject | kCheckOverData, "EAN/UCC Check Digit"}};
    // The two checks read different positions, the MOD 11 digit standing one place before the MOD
    // 10 digit. Only MOD 10 carries kCheckMayReject.
    t[kMsi].checks = {CheckDescriptor{msi_mod10, read_second_last, kCheckMayReject, "MOD 10 check digit"},
                      CheckDescriptor{msi_mod11, read_third_last, 0, "MOD 11 check digit"}};
    t[kCode93].checks = {CheckDescriptor{code93_check_c, read_third_last, kCheckMayReject, "Check character C"},
                         CheckDescriptor{code93_check_k, read_second_last, kCheckMayReject, "Check character K"}};
    t[kPdf417].checks = {not_implemented("none for now"), not_implemented("none for now")};

    // Fills the function fields of one row through the reference to t. The arguments go by
    // position, so each call must keep the order measure, find, decode, validate, convert,
    // geometry.
    auto row = [&](Symbology s, auto measure, auto find, auto decode, auto validate, auto to_data, auto geometry) {
        SymbologyDescriptor &r = t[static_cast<std::size_t>(s)];
        r.measure_decodability = measure;
        r.find_start = find;
        r.decode_chars = decode;
        r.validate_chars = validate;
        r.chars_to_data = to_data;
        r.char_geometry = geometry;
    };
    row(kEanUpc, ean_decodability, ean_find_start, ean_decode_chars, ean_validate, ean_to_data, ean_char_geometry);
    row(kCode39, code39_decodability, code39_find_start, code39_decode_chars, code39_validate, code39_to_data,
        code39_char_geometry);
    row(kItf, itf_decodability, itf_find_start, itf_decode_chars, itf_validate, itf_to_data, itf_char_geometry);
    row(kCodabar, codabar_decodability, codabar_find_start, codabar_decode_chars, codabar_validate, codabar_to_data,
        codabar_char_geometry);
    row(kCode128, code128_decodability, code128_find_start, code128_decode_chars, code128_validate, code128_to_data,
        code128_char_geometry);
    row(kDataBar, databar_decodability, databar_find_start, databar_decode_chars, databar_validate, databar_to_data,
        databar_char_geometry);
    // Set apart from row() because only DataBar supplies this function; in other rows the field
    // keeps its default.
    t[kDataBar].init_tables = databar_init_tables;
    row(kMsi, msi_decodability, msi_find_start, msi_decode_chars, msi_validate, msi_to_data, msi_char_geometry);
    row(kCode93, code93_decodability, code93_find_start, code93_decode_chars, code93_validate, code93_to_data,
        code93_char_geometry);
    row(kPdf417, pdf417_decodability, pdf417_find_start, pdf417_decode_chars, pdf417_validate, pdf417_chars_to_data,
        pdf417_char_geometry);
    return t;
}

} // namespace

const SymbologyTable &symbology_table()
{
    // Built on the first call and once only, with concurrent first callers waiting for it. The
    // table lasts until the program ends, so callers may keep the reference.
    static const SymbologyTable table = make_table();
    return table;
}

} // namespace hbx::linear

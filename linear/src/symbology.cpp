#include "symbology.h"

#include "check_chars.h"
#include "code128.h"

namespace hbx::linear {

const std::array<const char *, kSymbologyCount> kSymbologyNames{
    "EAN/UPC", "Code 39", "ITF", "Codabar", "Code 128", "RSS", "MSI", "Code 93", "PDF417",
};

int check_not_applicable(const IntVector &, const ByteVector &)
{
    return -2;
}

namespace {

constexpr CheckDescriptor not_implemented(const char *name)
{
    return {check_not_applicable, check_not_applicable, 0, name};
}

SymbologyTable make_table()
{
    SymbologyTable t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i].name = kSymbologyNames[i];
    t[kEanUpc].checks = {CheckDescriptor{ean_check_digit, ean_read_check_digit, kCheckMayReject | kCheckOverData,
                                         "Check digit"},
                         CheckDescriptor{addon_parity_pattern, addon_parity_value, kCheckMayReject, "Addon parity"}};
    t[kCode39].checks = {CheckDescriptor{code39_mod43_plain, read_second_last, 0, "MOD 43 check character"},
                         CheckDescriptor{code39_mod43_weighted, read_second_last, 0,
                                         "Weighted MOD 43 check character"}};
    t[kItf].checks = {CheckDescriptor{mod10_weighted, read_last_byte, kCheckOverData, "Check digit"},
                      not_implemented("Not implemented")};
    t[kCodabar].checks = {CheckDescriptor{codabar_mod16, read_second_last, 0, "Check character"},
                          not_implemented("Not implemented")};
    t[kCode128].checks = {CheckDescriptor{code128_mod103, read_second_last, kCheckMayReject, "Check character"},
                          not_implemented("Not implemented")};
    // The DataBar parity functions come with the DataBar decoder.
    t[kDataBar].checks = {CheckDescriptor{nullptr, nullptr, kCheckMayReject, "GS-1 Databar Parity"},
                          CheckDescriptor{gtin14_check_digit, gtin14_read_check_digit,
                                          kCheckMayReject | kCheckOverData, "EAN/UCC Check Digit"}};
    t[kMsi].checks = {CheckDescriptor{msi_mod10, read_second_last, kCheckMayReject, "MOD 10 check digit"},
                      CheckDescriptor{msi_mod11, read_third_last, 0, "MOD 11 check digit"}};
    t[kCode93].checks = {CheckDescriptor{code93_check_c, read_third_last, kCheckMayReject, "Check character C"},
                         CheckDescriptor{code93_check_k, read_second_last, kCheckMayReject, "Check character K"}};
    t[kPdf417].checks = {not_implemented("none for now"), not_implemented("none for now")};

    SymbologyDescriptor &c128 = t[kCode128];
    c128.find_start = code128_find_start;
    c128.decode_chars = code128_decode_chars;
    c128.validate_chars = code128_validate;
    c128.chars_to_data = code128_to_data;
    c128.char_geometry = code128_char_geometry;
    return t;
}

} // namespace

const SymbologyTable &symbology_table()
{
    static const SymbologyTable table = make_table();
    return table;
}

} // namespace hbx::linear

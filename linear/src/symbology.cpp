#include "symbology.h"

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

// Check descriptors whose functions come with their symbology.
constexpr CheckDescriptor check(const char *name, int32_t flags)
{
    return {nullptr, nullptr, flags, name};
}

SymbologyTable make_table()
{
    SymbologyTable t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i].name = kSymbologyNames[i];
    t[kEanUpc].checks = {check("Check digit", kCheckMayReject | kCheckOverData), check("Addon parity", kCheckMayReject)};
    t[kCode39].checks = {check("MOD 43 check character", 0), check("Weighted MOD 43 check character", 0)};
    t[kItf].checks = {check("Check digit", kCheckOverData), not_implemented("Not implemented")};
    t[kCodabar].checks = {check("Check character", 0), not_implemented("Not implemented")};
    t[kCode128].checks = {check("Check character", kCheckMayReject), not_implemented("Not implemented")};
    t[kDataBar].checks = {check("GS-1 Databar Parity", kCheckMayReject),
                          check("EAN/UCC Check Digit", kCheckMayReject | kCheckOverData)};
    t[kMsi].checks = {check("MOD 10 check digit", kCheckMayReject), check("MOD 11 check digit", 0)};
    t[kCode93].checks = {check("Check character C", kCheckMayReject), check("Check character K", kCheckMayReject)};
    t[kPdf417].checks = {not_implemented("none for now"), not_implemented("none for now")};
    return t;
}

} // namespace

const SymbologyTable &symbology_table()
{
    static const SymbologyTable table = make_table();
    return table;
}

} // namespace hbx::linear

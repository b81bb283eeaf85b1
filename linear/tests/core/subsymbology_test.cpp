// Sub-symbology codes of crafted decodes, by the parameter tree's names.
#include <gtest/gtest.h>

#include <hbx/param_tree.h>

#include <functional>
#include <string>

#include "polyscan.h"
#include "subsymbology.h"
#include "symbology.h"

using namespace hbx::linear;

namespace {

// The cases fill this by position, so the order of the members is part of their meaning. Members
// left out keep their defaults: `{}` has symbology -1 and expects "nosymb".
struct Decode {
    int symbology = -1;
    std::vector<int32_t> chars;
    std::string data;
    // Goes to the flags of the character list, not to those of the scan record.
    uint32_t flags = 0;
    CheckRecord check{};
    // Tells apart EAN/UPC symbols whose data have the same length: eight digits are "upce" with 34
    // elements and "ean8" with 44.
    int elements = 0;
};

// A polyscan of one scan holding `d`, combined onto itself.
std::unique_ptr<Polyscan> holding(const Decode &d)
{
    auto ps = polyscan_new(2, 128);
    ScanRecord &s = *ps->slots[0].scan;
    s.symbology = d.symbology;
    s.chars.items = d.chars;
    s.chars.flags = d.flags;
    s.data.append(d.data);
    s.checks[0] = d.check;
    s.element_count = static_cast<uint16_t>(d.elements);
    ps->scan_count = 1;
    ps->chosen = 0;
    // Comes after the scan is filled in: the result itself is never written here, so what it
    // passes on about the decode has to come from the scan record. The element count is still
    // looked up through `chosen`.
    ps->combined().copy_from(*ps->slots[0].result);
    return ps;
}

std::string name_of(int code)
{
    // The name may be null for a code the tree does not know, and a std::string must not be built
    // from null.
    const char *n = hbx_symbol_variant_name(hbx_family_linear, code);
    return n ? n : "(none)";
}

} // namespace

TEST(Subsymbology, CodesOfCraftedDecodes)
{
    // Top bit of the last DataBar character. With it set, the two bits from 27 up select the
    // variant: 0 plain, 1 limited, 2 expanded, 3 unknown. Without it the answer is
    // "databar_unknown", whatever those bits hold.
    const uint32_t kTop = 0x80000000u;
    // Neighbouring cases differ in little, to pin the limits. Code 128 needs five characters
    // between start and stop for a "vosel" name, as four give plain "code128". For PDF417 the two
    // lowest flag bits choose the kind; with both set, further bits decide between "cca", "ccb"
    // and "nosymb", while all 32 bits set count as standard.
    const struct {
        const char *expected;
        Decode d;
        // Set to 0 by a single case: the same 14 digits are then "itf" and not "itf14".
        int genspec = 1;
    } cases[] = {
        {"nosymb", {}},
        {"ean13", {kEanUpc, {}, "4006381333931", 0, {}, 60}},
        {"upca", {kEanUpc, {}, "0012345678905", 0, {}, 60}},
        {"upca_2", {kEanUpc, {}, "0012345678905 12", 0, {}, 74}},
        {"ean13_5", {kEanUpc, {}, "4006381333931 52495", 0, {}, 92}},
        {"upce", {kEanUpc, {}, "01234565", 0, {}, 34}},
        {"upce_5", {kEanUpc, {}, "01234565 12345", 0, {}, 66}},
        {"ean8", {kEanUpc, {}, "96385074", 0, {}, 44}},
        {"ean8_2", {kEanUpc, {}, "96385074 12", 0, {}, 58}},
        {"ean8_5", {kEanUpc, {}, "96385074 12345", 0, {}, 76}},
        {"upce_2", {kEanUpc, {}, "01234565 12", 0, {}, 48}},
        {"ean_unknown", {kEanUpc, {}, "123", 0, {}, 61}},
        {"code39", {kCode39, {'*', 'A', '*'}, "A"}},
        {"code39_tri", {kCode39, {'$', 'A', '$'}, "A"}},
        {"code39", {kCode39, {'$'}, ""}}, // one "$" alone is plain Code 39
        {"itf14", {kItf, {}, "10012345678902"}},
        {"itf", {kItf, {}, "10012345678902"}, 0},
        {"itf", {kItf, {}, "123456"}},
        {"codabar", {kCodabar, {}, "A123B"}},
        {"code128", {kCode128, {104, 33, 34, 102, 106}, "AB"}},
        {"gs1_128", {kCode128, {208, 102, 1, 2, 3, 4, 106}, "\x80" "0101"}},
        {"code128_vosel_a", {kCode128, {208, 1, 2, 3, 4, 5, 106}, "x", 0, {50, 50, 0}}},
        {"code128_vosel_b", {kCode128, {208, 1, 2, 3, 4, 5, 106}, "x", 0, {0, 102, 0}}},
        {"code128_vosel", {kCode128, {208, 1, 2, 3, 4, 5, 106}, "x", 0, {7, 50, 0}}},
        {"code128", {kCode128, {208, 1, 2, 3, 4, 106}, "x", 0, {50, 50, 0}}},
        {"databar_unknown", {kDataBar, {1, 2}, "x"}},
        {"databar", {kDataBar, {1, 2, int32_t(kTop)}, "x"}},
        {"databar_limited", {kDataBar, {1, 2, int32_t(kTop | 1u << 27)}, "x"}},
        {"databar_expanded", {kDataBar, {1, 2, int32_t(kTop | 2u << 27)}, "x"}},
        {"databar_unknown", {kDataBar, {1, 2, int32_t(kTop | 3u << 27)}, "x"}},
        {"databar_unknown", {kDataBar, {1, 2, 3 << 27}, "x"}},
        {"msi_plessey", {kMsi, {}, "1234"}},
        {"code93", {kCode93, {}, "AB"}},
        {"standard_pdf417", {kPdf417, {}, "x", 0}},
        {"standard_pdf417", {kPdf417, {}, "x", 0xFFFFFFFFu}},
        {"standard_pdf417", {kPdf417, {}, "x", 1u << 2}},
        {"micro_pdf417", {kPdf417, {}, "x", 1u}},
        {"ccc", {kPdf417, {}, "x", 2u}},
        {"cca", {kPdf417, {}, "x", 3u | 5u << 2}},
        {"ccb", {kPdf417, {}, "x", 3u | 3u << 2}},
        {"ccb", {kPdf417, {}, "x", 3u | 7u << 2 | 31u << 14}},
        {"cca", {kPdf417, {}, "x", 3u | 6u << 2 | 32u << 14}},
        {"nosymb", {kPdf417, {}, "x", 3u | 2u << 2}},
        {"unknown", {9, {}, "x"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " " + c.d.data);
        Settings s;
        s[kGenspec] = c.genspec;
        auto ps = holding(c.d);
        // Asks for the combined result with -1 and for the scan with 0. They must agree, as
        // `holding` copies the one from the other and chooses scan 0.
        EXPECT_EQ(name_of(get_subsymbology(*ps, -1, s)), c.expected);
        EXPECT_EQ(name_of(get_subsymbology(*ps, 0, s)), c.expected);
    }
}

// The combined result is judged with the element count of the chosen scan; no scans, no code.
TEST(Subsymbology, ChosenScanAndEmptyPolyscan)
{
    Settings s;
    auto ps = holding({kEanUpc, {}, "4006381333931", 0, {}, 60});
    // Without a chosen scan the count of 60 elements is out of reach, so the 13 digits alone no
    // longer make an "ean13".
    ps->chosen = -1;
    EXPECT_EQ(name_of(get_subsymbology(*ps, -1, s)), "ean_unknown");
    ps->chosen = 1; // not a scan held
    EXPECT_EQ(name_of(get_subsymbology(*ps, -1, s)), "ean_unknown");
    // Slot 1 is allocated but lies beyond scan_count, which is 1; such an index gives 0, as does
    // one below -1.
    EXPECT_EQ(get_subsymbology(*ps, 1, s), 0);
    EXPECT_EQ(get_subsymbology(*ps, -2, s), 0);
    ps->scan_count = 0;
    EXPECT_EQ(get_subsymbology(*ps, -1, s), 0);
}

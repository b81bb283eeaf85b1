/*
 * Derives a finer symbology code from a finished decode, without measuring anything again.
 * get_subsymbology picks one scan's result or the combined one, together with an element count,
 * and switches on the symbology. EAN/UPC, Code 128, DataBar and PDF417 go to helpers, which tell
 * variants apart by element count, first data byte, character values or flag bits; the rest are
 * settled in the switch.
 */
#include "subsymbology.h"

#include <hbx/param_tree.h>

#include "symbology.h"

namespace hbx::linear {

namespace {

// The value Code 128's vosel variant starts with.
constexpr int32_t kVoselStart = 208;

// The element count gives the format: the _2 codes lie 14 above their base count and the _5 codes
// 32 above, as in 60, 74 and 92. UPC-A and EAN-13 have equal counts, so a leading '0' in the data
// decides between them.
int ean_upc(const LinearResult &r, int elements)
{
    const bool upca = r.data->length() > 0 && r.data->bytes[0] == '0';
    switch (elements) {
    case 34: return hbx_subsymb_upce;
    case 44: return hbx_subsymb_ean8;
    case 48: return hbx_subsymb_upce_2;
    case 58: return hbx_subsymb_ean8_2;
    case 60: return upca ? hbx_subsymb_upca : hbx_subsymb_ean13;
    case 66: return hbx_subsymb_upce_5;
    case 74: return upca ? hbx_subsymb_upca_2 : hbx_subsymb_ean13_2;
    case 76: return hbx_subsymb_ean8_5;
    case 92: return upca ? hbx_subsymb_upca_5 : hbx_subsymb_ean13_5;
    default: return hbx_subsymb_ean_unknown;
    }
}

int code128(const LinearResult &r)
{
    if (r.data->length() > 0 && r.data->bytes[0] == 0x80)
        return hbx_subsymb_gs1_128;
    if (r.chars->count() == 7 && r.chars->items[0] == kVoselStart) {
        // The % 103 wraps the next value, so a computed 102 matches a read 0. Without the computed
        // >= 0 test, a computed -1 would also match a read 0.
        const CheckRecord &c = (*r.checks)[0];
        if (c.read == c.computed)
            return hbx_subsymb_code128_vosel_a;
        // The b variant carries a check character one above the standard one.
        if (c.computed >= 0 && c.read == (c.computed + 1) % 103)
            return hbx_subsymb_code128_vosel_b;
        return hbx_subsymb_code128_vosel;
    }
    return hbx_subsymb_code128;
}

int databar(const LinearResult &r)
{
    if (r.chars->count() <= 2)
        return hbx_subsymb_databar_unknown;
    const uint32_t kind = static_cast<uint32_t>(r.chars->items[2]);
    if ((kind & 0x80000000u) == 0)
        return hbx_subsymb_databar_unknown;
    // Bit 31 must be set for the two-bit kind in bits 27 and 28 to count. 0x90000000 shifted right
    // by 27 is 18, whose low two bits are 2, giving expanded.
    switch ((kind >> 27) & 3u) {
    case 1: return hbx_subsymb_databar_limited;
    case 2: return hbx_subsymb_databar_expanded;
    case 3: return hbx_subsymb_databar_unknown;
    default: return hbx_subsymb_databar;
    }
}

int pdf417(const LinearResult &r)
{
    const uint32_t f = r.chars->flags;
    // All ones must be caught here, or its set bits would pass for a micro composite and end up as
    // CC-B.
    if (f == 0 || f == 0xFFFFFFFFu)
        return hbx_subsymb_standard_pdf417;
    const bool micro = (f & kPdf417Micro) != 0;
    const bool composite = (f & kPdf417Composite) != 0;
    if (micro && !composite)
        return hbx_subsymb_micro_pdf417;
    if (!micro && composite)
        return hbx_subsymb_ccc;
    if (!micro)
        return hbx_subsymb_standard_pdf417;
    // Both flags are set here. 0x17 has 5 in bits 2 to 4 and is CC-A; 0x8000F has 3 there, so the
    // six bits from bit 14 decide, and their value 32 gives CC-A too.
    switch ((f >> 2) & 7u) {
    case 5:
        return hbx_subsymb_cca;
    case 3: case 4: case 6: case 7:
        return ((f >> 14) & 0x3Fu) == 32 ? hbx_subsymb_cca : hbx_subsymb_ccb;
    default:
        return hbx_subsymb_nosymb;
    }
}

} // namespace

int get_subsymbology(const Polyscan &ps, int index, const Settings &settings)
{
    if (ps.scan_count == 0 || index < -1 || index >= ps.scan_count)
        return hbx_subsymb_nosymb;
    const LinearResult *r = nullptr;
    int elements = 0;
    if (index == -1) {
        r = &ps.combined();
        // The element count comes from the chosen scan. If none is chosen it stays 0, and an
        // EAN/UPC result is then reported as unknown.
        if (ps.chosen >= 0 && ps.chosen < ps.scan_count)
            elements = ps.slots[static_cast<std::size_t>(ps.chosen)].scan->element_count;
    } else {
        const ScanSlot &slot = ps.slots[static_cast<std::size_t>(index)];
        r = slot.result.get();
        elements = slot.scan->element_count;
    }
    switch (*r->symbology) {
    case kNoSymbology:
        return hbx_subsymb_nosymb;
    case kEanUpc:
        return ean_upc(*r, elements);
    case kCode39:
        return r->chars->count() >= 2 && r->chars->items[0] == '$' ? hbx_subsymb_code39_tri : hbx_subsymb_code39;
    case kItf:
        return r->data->length() == 14 && settings[kGenspec] != 0 ? hbx_subsymb_itf14 : hbx_subsymb_itf;
    case kCodabar:
        return hbx_subsymb_codabar;
    case kCode128:
        return code128(*r);
    case kDataBar:
        return databar(*r);
    case kMsi:
        return hbx_subsymb_msi_plessey;
    case kCode93:
        return hbx_subsymb_code93;
    case kPdf417:
        return pdf417(*r);
    default:
        return hbx_subsymb_unknown;
    }
}

} // namespace hbx::linear

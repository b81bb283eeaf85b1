// The decode manager's linear path: hbxlinear.so searches the frame after the 2D plug-ins; each
// result becomes a code with its message, its parts' outlines, module size and the aperture the
// linear decoding library asks to grade it with.
#include "decode_manager.h"
#include "linear_codes.h"

#include <hbx/linear.h>
#include <hbx/linear_finder_entry.hpp>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

namespace hbx::decmgr {

namespace {

int linear_continue(void *user)
{
    return static_cast<DecodeManager *>(user)->keep_going() ? 1 : 0;
}

Code linear_code(const hbx_linear_find_result &e, double pixel_size)
{
    Code c;
    const bool pdf417 = e.symbology == HBX_SYMBOLOGY_PDF417;
    c.kind = pdf417 ? HBX_DEC_MGR_KIND_PDF417 : HBX_DEC_MGR_KIND_LINEAR;
    c.family = pdf417 ? hbx_family_pdf417 : hbx_family_linear;
    c.module_size = e.module_size * pixel_size;
    if (e.polyscan != nullptr)
        c.recommended_aperture = std::max(0, hbx_linear_get_desired_aperture(e.polyscan));
    if (e.message != nullptr && e.message_length >= 0) {
        c.message.assign(e.message, size_t(e.message_length));
        c.decoded = true;
        if (e.polyscan != nullptr)
            c.sub_type = hbx_linear_get_subsymb(e.polyscan);
    }
    return c;
}

// A code without a message is "not decoded" (sub-symbology 0): what a failed read made of it (a
// damaged EAN-13 taken for a UPC-E, rows of a DataBar) is a guess, and names it nothing.
void forget_read(Code &c)
{
    c.message.clear();
    c.decoded = false;
    c.sub_type = 0;
}

// A pharmacode found by the linear plug-in: family Laetus, its type as the sub-type and the value
// read from its first bar to its last as the message; its mean narrow bar stands for the module. Its
// widths were measured by the finder through the Laetus aperture, which is therefore its own.
Code laetus_code(const LinearApi &l, hbx_laetus_result &r, int aperture_um)
{
    l.average_laetus_dims(&r);
    Code c;
    c.kind = HBX_DEC_MGR_KIND_LINEAR;
    c.family = hbx_family_laetus;
    c.sub_type = r.type;
    c.module_size = r.narrow_bar > 0 ? r.narrow_bar : 0;
    c.recommended_aperture = std::max(0, aperture_um);
    c.message = std::to_string(r.standard_read);
    c.decoded = true;
    return c;
}

} // namespace

LinearResults::~LinearResults()
{
    for (hbx_linear_find_result &e : entries)
        hbx::free_linear_entry(e);
}

void init_linear_library()
{
    static std::once_flag once;
    std::call_once(once, [] { hbx_linear_init(nullptr); });
}

void DecodeManager::run_linear(bool dpm)
{
    const LinearApi &l = plugins_.linear->api;
    std::vector<uint16_t> &px = dpm ? dpm_ : image_;
    const img frame = image_record(px);
    const hbxl_image_input input{&frame, reader_.pixel_size, 1, {}};
    const size_t room = kMaxCodes - std::min(kMaxCodes, codes_.size());
    if (room == 0)
        return;
    std::vector<Code> found;
    const int laetus_aperture = laetus_aperture_um();
    linear_.count = 0;
    if (linear_.entries.size() < room)
        linear_.entries.resize(room);
    // The finder's settings are the thread's: this handle's are read again for its own search.
    l.initialise(settings_.get(), "linear");
    l.set_continue_cb(linear_continue, this);
    linear_.count = l.find_barcodes(linear_.entries.data(), int32_t(room), &input, nullptr);
    l.set_continue_cb(nullptr, nullptr);
    for (int i = 0; i < linear_.count; ++i) {
        hbx_linear_find_result &e = linear_.entries[size_t(i)];
        if (e.part_count == 0 || e.parts == nullptr)
            continue;
        Code c = e.laetus != nullptr ? laetus_code(l, *e.laetus, laetus_aperture)
                                     : linear_code(e, reader_.pixel_size);
        c.plugin_index = i;
        for (uint64_t k = 0; k < e.part_count; ++k)
            c.quads.push_back(e.parts[k].quad);
        c.dpm_reference = context_->ctx.dpm_ref.reference;
        found.push_back(std::move(c));
    }
    // Each read confirmed, and reported, in turn, the host asked between its lines (confirm_linear):
    // a stop keeps every symbol found, those not confirmed by then located, not decoded. The
    // locate callback is the application's.
    for (Code &c : found) {
        hbx_linear_find_result &e = linear_.entries[size_t(c.plugin_index)];
        // A read the lines across the symbol do not confirm is located, not decoded.
        if (e.laetus == nullptr && c.decoded && !confirm_linear(c, e, px))
            forget_read(c);
        if (!add_code(std::move(c)))
            break;
    }
}

} // namespace hbx::decmgr

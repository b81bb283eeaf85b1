/*
 * Runs the decoder for one plug-in handle and keeps the results for later queries and grading. The
 * decode entry points choose image, aperture, scale and stick length and hand over to run_decode,
 * which fills the handle's configuration, walks through the symbols and leaves a list of results
 * beside the matrix and symbol vectors. The query functions read these by index, and verify
 * decodes a result's outline again at full resolution to grade it. A new run discards the old
 * results, so an index holds only until then. Decoders live for a single call; threshold, reader
 * information and image pointer stay in the handle for verify.
 */
#include "core/plugin_handle.h"

#include "core/aperture.h"
#include "core/decoder_interface.h"
#include "core/dmx_status.h"
#include "core/settings.h"
#include "grading/module_report.h"
#include "grading/param_list.h"

#include <hbx/blur.h>
#include <hbx/image/owned_img.hpp>
#include <hbx/shrink.h>
#include <hbx/c_boundary.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hbx::dmx::plugin {

namespace {

bool has_context(const DMXPluginHandle &h)
{
    return h.config.ctx != nullptr && h.config.index >= 0;
}

// A result owns C arrays that clearing the vector would not free, so reset_result has to run on
// the elements before clear.
void discard_results(DMXPluginHandle &h)
{
    lib::destroy_matrix_vector(&h.mats, 0);
    lib::destroy_symbol_vector(&h.syms, 0);
    for (DMXResult &r : h.results)
        reset_result(r);
    h.results.clear();
}

// Destroys whatever decoder the variable holds when the scope ends, also when an exception
// leaves a libdmx_ call after it handed the decoder out.
struct DecoderOwner {
    // A reference to the caller's variable, so the destructor sees the pointer as it is at scope
    // end, even if it was set, nulled or replaced after the owner was built.
    DMXDecoder *&dec;
    ~DecoderOwner() { lib::destroy_decoder(dec); }
};

// The context's direct-part-mark reference with the call's stick length; without a context none
// (stick length -1).
hbx_dpm_ref dpm_reference(const DMXPluginHandle &h, int stick_len)
{
    if (!has_context(h)) {
        hbx_dpm_ref none{};
        none.stick_len = -1;
        return none;
    }
    // A copy, so the call's stick length does not change the reference in the shared context.
    hbx_dpm_ref ref = h.config.ctx->dpm_ref;
    ref.stick_len = stick_len;
    return ref;
}

// Takes corners from the reduced image back to full-image pixels: at scale 3 the corner (40, 25)
// becomes (120, 75).
iquad scaled(iquad q, int scale)
{
    for (ipoint &p : q.p)
        p.x *= scale, p.y *= scale;
    return q;
}

} // namespace

// A null context or a negative index gives a handle that runs on default options, with the
// argument ignored; its image and reader information then have to come from test_decode.
std::unique_ptr<DMXPluginHandle> init(DecodeContext *ctx, int index, const char *section, void *arg)
{
    auto h = std::make_unique<DMXPluginHandle>();
    h->state = std::make_unique<DMXPluginState>();
    h->section = section ? section : "";
    h->config.ctx = ctx;
    h->config.index = index;
    // Points into the handle's own string, so h->section must not be changed as long as the
    // configuration is in use.
    h->config.section = h->section.c_str();
    h->config.scale = 1;
    h->config.dpm.stick_len = -1;
    if (has_context(*h)) {
        h->config.store = ctx->store;
        h->config.user_continue = reinterpret_cast<DMXContinueCallback>(arg);
    }
    // Without a context nothing is read: every key keeps its default.
    h->options = readOptions(IniSettings(has_context(*h) ? h->config.store : nullptr, h->section));
    // Blurring selects the context's filtered image, so it is off without a context although the
    // option's default is 1.
    h->blurring = has_context(*h) ? h->options.blurring : 0;
    const int modarray = std::max(0, h->options.modarray);
    // The two low bits are the mode and the remaining bits the tables: a modarray of 13 gives mode
    // 1 and tables 3.
    h->state->report_mode = modarray & 3;
    h->state->report_tables = modarray >> 2;
    h->state->report_base = h->options.modoutfile;
    return h;
}

std::unique_ptr<DMXPluginHandle> test_init()
{
    return init(nullptr, -1, "dmx", nullptr);
}

// Either callback may be null; run_decode tests both before calling them.
void set_callbacks(DMXPluginHandle &h, DMXContinueCallback cont, DMXAreaCallback area)
{
    h.state->cont = cont;
    h.state->area = area;
}

// Only the pointer is kept, so the callbacks must stay valid as long as the handle may decode or
// verify.
void set_visual_cbs(DMXPluginHandle &h, const hbx_visual_cbs *cbs)
{
    h.config.visual = cbs;
}

// The same flag makes run_decode take the context's filtered image when the caller passes no
// pixels.
bool need_decode_blur(const DMXPluginHandle &h)
{
    return h.blurring != 0;
}

namespace {

// Without a context this is null until test_decode has supplied the reader information.
const hbxr_info *reader_info(const DMXPluginHandle &h)
{
    return has_context(h) ? &h.config.ctx->reader : h.state->info;
}

int chosen_aperture(const DMXPluginHandle &h, int argument)
{
    const hbxr_info *info = reader_info(h);
    return choose_aperture(h.options.aperture, argument, h.options.aperturePixelMultiplier.value_or(5), 5,
                           info ? info->pixel_size : 0.0);
}

// What every decoder of the handle is set up with: the host's continue callback asked at every
// scan line, not only after each symbol. An image without a symbol would otherwise keep its host
// waiting to the end of the search, and a verification of a large symbol, whose decode of its
// outline alone takes most of a second, to the end of it.
DMXDecoder::SetUp set_up(DMXPluginHandle &h)
{
    // The decoder receives pointers to the handle's options and map images, so decoders of one
    // handle share them and the handle must outlive them.
    return {&h.options, h.search, h.state->cont, &h.map_images};
}

} // namespace

int decode(DMXPluginHandle &h, int aperture_um, const uint16_t *pixels)
{
    return run_decode(h, pixels, chosen_aperture(h, aperture_um), 1, -1);
}

int decode_stick(DMXPluginHandle &h, int aperture_um, const uint16_t *pixels)
{
    // Returns before run_decode, so the results and last_status of an earlier decode stay as they
    // were.
    if (has_context(h) && h.options.dpmOnly && !(h.config.ctx->dpm_ref.reference > 0))
        return 1;
    return run_decode(h, pixels, chosen_aperture(h, aperture_um), 1, h.options.stickLen);
}

int test_decode(DMXPluginHandle &h, int aperture_um, const uint16_t *pixels, const hbxr_info *info)
{
    if (!info || !pixels)
        return -1;
    // The reader information is copied, but the pixels are only pointed to: they must stay valid
    // until the last test_verify or verify that reads them.
    h.test_info = *info;
    h.state->info = &h.test_info;
    h.state->pixels = pixels;
    h.state->hint_count = 0;
    return run_decode(h, pixels, aperture_um, 1, -1);
}

int decode_big(DMXPluginHandle &h)
{
    if (!has_context(h))
        return -1;
    DecodeContext &ctx = *h.config.ctx;
    const img &source = ctx.dpm_ref.reference > 0 ? ctx.dpm : ctx.raw;
    if (!source.data || source.width != ctx.reader.width || source.height != ctx.reader.height)
        return h.last_status = StatusInvalid;
    // The full-image pixel size is used here, because the aperture is a physical size that the
    // reduction does not change; run_decode scales the pixel size instead.
    const int aperture = choose_aperture(h.options.aperture, 0, h.options.aperturePixelMultiplier.value_or(18), 18,
                                         ctx.reader.pixel_size);
    int scale = h.options.scale;
    OwnedImg shrunk, blurred;
    const img *work = &source;
    // A scale of 0 or 1 leaves the image unreduced, and the scale passed on is then 1.
    if (scale > 1) {
        img_shrink(shrunk.get(), &source, scale);
        work = shrunk.get();
    } else {
        scale = 1;
    }
    // The blur comes after the shrinking, so its window counts reduced pixels: a window of 3 at
    // scale 3 spans about 9 pixels of the source.
    const int window = h.options.boxBlurWindow;
    if (window > 0) {
        box_blur(blurred.get(), work, window);
        work = blurred.get();
    }
    const int status = run_decode(h, work->data, aperture, scale, -1);
    h.state->pixels = nullptr; // the reduced image is gone
    return status;
}

// Returns 0 once a decoder exists, however the search ended; last_status tells that. Without a
// decoder it returns the status that prevented it. A null image means the context's image or,
// without a context, the one remembered in the state.
int run_decode(DMXPluginHandle &h, const uint16_t *pixels, int aperture_um, int scale, int stick_len)
{
    // Done before any check, so a decode that fails early leaves no results of the previous one
    // behind.
    discard_results(h);
    scale = std::max(1, scale);

    std::vector<iquad> quads;
    std::vector<int> types;
    const uint16_t *image = pixels;
    if (has_context(h)) {
        DecodeContext &ctx = *h.config.ctx;
        if (!image) {
            // The filtered image comes first, then the direct-part-mark image when there is a
            // reference, then the raw one.
            const img &chosen = h.blurring ? ctx.filtered : ctx.dpm_ref.reference > 0 ? ctx.dpm : ctx.raw;
            // The decoder reads as many pixels as the reader information announces.
            if (chosen.width != ctx.reader.width || chosen.height != ctx.reader.height)
                return h.last_status = StatusInvalid;
            image = chosen.data;
        }
        const int n = ctx.hints ? std::max(0, ctx.hint_count) : 0;
        for (int k = 0; k < n; ++k) {
            // Hints are in full-image pixels and are brought to the reduced image, truncated
            // towards zero: at scale 3 a coordinate of 100 becomes 33.
            iquad q = ctx.hints[k].outline;
            for (ipoint &p : q.p)
                p.x = int32_t(p.x * (1.0 / scale)), p.y = int32_t(p.y * (1.0 / scale));
            quads.push_back(q);
            types.push_back(ctx.hints[k].type);
        }
        h.state->hint_count = n;
        h.state->info = &ctx.reader;
        h.state->pixels = image;
    } else if (!image) {
        image = h.state->pixels;
    }
    const hbxr_info *info = h.state->info;
    if (!info || !image)
        return h.last_status = StatusInvalid;

    // A reference to the handle's configuration, not a copy: get_dec_info later reads the scaled
    // pixel size from it, and verify starts from it.
    DMXConfig &c = h.config;
    c.cal_low = info->pixel_min;
    c.cal_high = info->pixel_max;
    // One reduced pixel covers scale source pixels, so a pixel size of 10 becomes 30 at scale 3,
    // while a width of 1000 becomes 333, rounded down.
    c.pixel_size = info->pixel_size * scale;
    c.aperture = double(aperture_um);
    c.width = uint16_t(info->width / scale);
    c.height = uint16_t(info->height / scale);
    c.pixels = image;
    c.scale = scale;
    c.dpm = dpm_reference(h, stick_len);
    // The host's continue callback is asked once after every symbol (below) and, with the search's
    // own callback (the user argument given at init), at every scan line.
    DMXDecoder *dec = nullptr;
    // Declared after the hint vectors, so the decoder is destroyed before the quads and types it
    // was given.
    const DecoderOwner owner{dec};
    const int first = lib::find_first(&c, &dec, &h.mats, &h.syms, int(quads.size()), quads.data(), types.data(),
                                      set_up(h));
    h.last_status = first;
    if (!dec)
        return first;
    // Kept in the handle because verify's tolerant decode needs it after this decoder is gone.
    uint16_t threshold = 0;
    if (lib::original_threshold(dec, &threshold) == StatusOk)
        h.original_threshold = threshold;

    int status = first;
    // find_first has already found symbol 0, so the body reports a symbol before find_next looks
    // for another. The search normally ends with StatusNoSymbol, which is no failure.
    for (int n = 0; status == StatusOk; ++n) {
        iquad outline{};
        if (lib::inspection_area(dec, &outline) == StatusOk && h.state->area) {
            // The host works in full-image pixels, so the outline is scaled back before it is
            // reported.
            const iquad full = scaled(outline, scale);
            h.state->area(c.ctx, c.index, n, &full, &full);
        }
        if (h.state->cont && h.state->cont(c.ctx, c.index) == 0) {
            status = StatusCancelled;
            break;
        }
        status = lib::find_next(dec);
    }
    h.last_status = status;

    // The test looks at the first status, not the last: if the host cancels after two symbols,
    // those two still get their results.
    if (first == StatusOk || first == StatusNoSymbol) {
        unsigned count = 0;
        lib::code_count(dec, &count);
        h.results.resize(count);
        for (unsigned k = 0; k < count; ++k) {
            DMXResult &r = h.results[k];
            // Zeroing has to come first, because reset_result frees the pointers it finds in the
            // structure.
            std::memset(&r, 0, sizeof r);
            reset_result(r);
            r.dec_info.Family = -1;
            const int s = lib::particular_inspection_area(dec, &r, k);
            r.outline = scaled(r.outline, scale);
            r.scale = scale;
            // Only StatusNotAvailable is kept; verify refuses such a result, while other statuses
            // count as usable.
            r.status = s == StatusNotAvailable ? StatusNotAvailable : StatusOk;
        }
    }
    // Called with 1 here, the vectors can survive. If both pointers are null afterwards, the
    // results have no data behind them and are dropped as well.
    lib::destroy_matrix_vector(&h.mats, 1);
    lib::destroy_symbol_vector(&h.syms, 1);
    if (!h.mats && !h.syms) {
        for (DMXResult &r : h.results)
            reset_result(r);
        h.results.clear();
    }
    return 0;
}

namespace {

bool in_range(const DMXPluginHandle &h, int i)
{
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    return i >= 0 && size_t(i) < h.results.size();
}

} // namespace

// Fills the caller's structure and stores a copy in the result. It has to run before get_tx_msg,
// which takes the message length from that copy.
int get_dec_info(DMXPluginHandle &h, TDecMgrDecodeInfo *info, int i)
{
    if (!info || !in_range(h, i))
        return -1;
    info->Family = 1;
    info->ModuleSize = 0.0;
    int code = 0;
    if (lib::sub_symbology(h.mats, &code, unsigned(i)) != StatusOk)
        return -1;
    info->SubType = code;
    int len = 0;
    if (lib::interpretation_size(h.mats, &len, unsigned(i)) != StatusOk)
        len = 0;
    info->MessageLength = len;
    double x = 0, y = 0;
    const int s = lib::local_xy_dimensions(h.syms, unsigned(i), h.config.pixel_size, &x, &y);
    // The smaller of the two module dimensions is reported. If they are not available the size
    // stays 0.0 and the call still succeeds; another status makes it fail.
    if (s == StatusOk)
        info->ModuleSize = std::min(x, y);
    else if (s != StatusNotAvailable)
        return -1;
    std::memcpy(&h.results[size_t(i)].dec_info, info, sizeof *info);
    info->RecommendedAperture = aperture_code(info->ModuleSize);
    return 0;
}

int get_dec_mod_count(DMXPluginHandle &h, int i)
{
    if (!in_range(h, i))
        return StatusNotAvailable;
    return lib::dec_mod_count(h.syms, i);
}

int get_dec_mod_centres(DMXPluginHandle &h, int i, struct dpoint *out, int n)
{
    if (!in_range(h, i) || lib::dec_mod_centres(h.syms, i, out, n) != StatusOk)
        return -1;
    // The scale comes from the result, since the centres were measured in the reduced image: at
    // scale 3 the centre (10.5, 4) becomes (31.5, 12).
    const int scale = h.results[size_t(i)].scale;
    for (int k = 0; k < n; ++k)
        out[k].x *= scale, out[k].y *= scale;
    return 0;
}

// The buffer must have room for the MessageLength that get_dec_info reported for the same index.
int get_tx_msg(DMXPluginHandle &h, char *buf, int i)
{
    if (!in_range(h, i))
        return -1;
    const int len = h.results[size_t(i)].dec_info.MessageLength;
    return lib::interpretation(h.mats, buf, len, unsigned(i)) == StatusOk ? 0 : -1;
}

// Returns -1 only for a bad index or an unavailable result. A decode or grading that fails also
// returns 0, so callers have to look at r.graded.
int verify(DMXPluginHandle &h, int i, int aperture_um, int stick_len)
{
    if (!in_range(h, i))
        return -1;
    const hbxr_info *info = h.state->info;
    // A copy, so the full-resolution values set below do not disturb the handle's configuration,
    // which still describes the possibly reduced decode.
    DMXConfig c = h.config;
    // With a context the filtered image is graded, whichever image the decode read.
    c.pixels = has_context(h) ? h.config.ctx->filtered.data : h.state->pixels;
    if (info) {
        c.pixel_size = info->pixel_size;
        c.width = info->width;
        c.height = info->height;
    }
    c.aperture = double(aperture_um);
    c.scale = 1;
    c.dpm = dpm_reference(h, stick_len);

    DMXResult &r = h.results[size_t(i)];
    // Frees the arrays of an earlier verify of this result. Status, outline, scale and decode
    // information are left alone, as the steps below still need them.
    reset_result(r);
    if (has_context(h))
        r.dpm = c.dpm;
    if (r.status != StatusOk)
        return -1;

    DMXDecoder *dec = nullptr;
    const DecoderOwner owner{dec};
    if (const int status = lib::ref_decode_area(&c, &r, &dec, set_up(h)); status != StatusOk) {
        // Nulled after destruction so that the second attempt starts without a decoder and the
        // owner does not destroy the first one twice.
        lib::destroy_decoder(dec);
        dec = nullptr;
        // Stopped by the host: no tolerant decode, which would only be stopped again.
        if (status == StatusCancelled)
            return 0;
        if (lib::decode_failed_area(&c, &r, &dec, h.original_threshold, set_up(h)) != StatusOk)
            return 0;
    }
    double overall = -1.0;
    // On failure the result keeps the ungraded values of reset_result, and last_status holds the
    // reason.
    if ((h.last_status = lib::verify(dec, &overall)) != StatusOk)
        return 0;

    lib::global_xy_dimensions(dec, c.pixel_size, &r.x_dim, &r.y_dim, -2.0);
    // A growth that cannot be measured does not stop the grading; its status is stored beside the
    // value.
    r.h_growth_status = lib::horizontal_print_growth(dec, &r.h_growth);
    r.v_growth_status = lib::vertical_print_growth(dec, &r.v_growth);
    r.overall_grade = overall;
    r.graded = 1;
    r.iso = lib::iso_parameters(dec, r.iso_params, DMX_ISO_SLOTS);
    // Without a report the six grades stay at the -2.0 set by reset_result.
    if (const FixedPatternDamageReport *f = lib::fixed_pattern_damage(dec)) {
        const double grades[6] = {f->l_left, f->l_bottom, f->qz_left, f->qz_bottom, f->clock_tracks, f->average};
        std::copy(std::begin(grades), std::end(grades), r.fpd_grades);
    }
    moduleReport(dec, r, {h.state->report_mode, h.state->report_tables, h.state->report_base});
    // These arrays belong to the result from here on and outlive the decoder; reset_result frees
    // them.
    lib::codewords(dec, &r.codewords);
    lib::encodation(dec, &r.encodation);
    return 0;
}

// Return values are ignored, so one result that cannot be verified does not keep the others from
// being graded. Null pixels keep the image of the decode.
void test_verify(DMXPluginHandle &h, int aperture_um, const uint16_t *pixels)
{
    if (!has_context(h) && pixels)
        h.state->pixels = pixels;
    for (int i = 0; size_t(i) < h.results.size(); ++i)
        verify(h, i, aperture_um, -1);
}

// Returns the number of entries filled, or -1. The caller owns the array and gives it back through
// free_param_list, since the entries hold memory of their own.
int get_param_list(DMXPluginHandle &h, THBXTopLevelParam **list, int i)
{
    if (!list || !in_range(h, i))
        return -1;
    // Zeroed at full capacity, so entries beyond the filled ones are blank if free_param_list is
    // given a larger count.
    auto *entries = static_cast<THBXTopLevelParam *>(std::calloc(kParamListCapacity, sizeof(THBXTopLevelParam)));
    if (!entries)
        hbx::out_of_memory("calloc");
    const int n = buildParamList(h.results[size_t(i)], h.options.continuousGrading, entries);
    *list = entries;
    return n;
}

// The index must still be valid, otherwise nothing is freed; hand a list back before the next
// decode, which may leave fewer results.
int free_param_list(DMXPluginHandle &h, THBXTopLevelParam *list, int count, int i)
{
    if (!list || !in_range(h, i))
        return -1;
    // The array never holds more than its capacity, whatever count the caller passes.
    for (int k = 0; k < std::min(count, kParamListCapacity); ++k)
        hbx_param_free(&list[k].param);
    std::free(list);
    return 0;
}

// Puts a result into its ungraded state and frees what it owns. Its pointers must be null or come
// from the C allocator; they are nulled afterwards, so repeated calls are harmless.
void reset_result(DMXResult &r)
{
    r.overall_grade = -1.0;
    r.graded = 0;
    r.iso = 0;
    for (ISOParameter &p : r.iso_params)
        p = {-2.0, -1.0};
    r.iso_params[0].grade = 0.0;
    r.iso_params[1].grade = 0.0;
    std::fill(std::begin(r.fpd_grades), std::end(r.fpd_grades), -2.0);
    r.x_dim = r.y_dim = -2.0;
    r.h_growth = r.v_growth = 0.0;
    r.h_growth_status = r.v_growth_status = -2;
    r.rows_m2 = r.cols_m2 = 0;
    std::free(r.modules);
    r.modules = nullptr;
    r.module_count = 0;
    // The byte arrays of the items go first, as they are reachable only through the item array
    // freed after the loop.
    for (int k = 0; k < r.encodation.count && r.encodation.items; ++k)
        std::free(r.encodation.items[k].bytes);
    std::free(r.encodation.items);
    r.encodation = {0, nullptr};
    std::free(r.codewords.items);
    r.codewords = {0, nullptr};
    r.dpm = hbx_dpm_ref{};
    r.dpm.stick_len = -1;
}

} // namespace hbx::dmx::plugin

// The results are reset one by one because destroying the vector alone would leak their C arrays.
DMXPluginHandle::~DMXPluginHandle()
{
    hbx::dmx::lib::destroy_matrix_vector(&mats, 0);
    hbx::dmx::lib::destroy_symbol_vector(&syms, 0);
    for (DMXResult &r : results)
        hbx::dmx::plugin::reset_result(r);
}

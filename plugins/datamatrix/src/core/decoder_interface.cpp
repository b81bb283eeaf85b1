/*
 * Puts a layer of plain functions over the decoder: they check their pointers and answer with a
 * status, a count or a pointer. A search or an area decode comes first and hands the caller a
 * decoder, a search also a vector of matrices and one of symbols. The result functions then read
 * either the decoder, mainly its current symbol, or one entry of a vector by index, which needs no
 * decoder. Grading has to run before the ISO slots are read. The caller owns the decoder and the
 * vectors and ends them with the destroy functions.
 */
#include "core/decoder_interface.h"

#include "core/dmx_decoder.h"
#include "core/dmx_status.h"
#include "grading/grading.h"
#include "grading/module_report.h"
#include "grid/inspection_area.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>

namespace hbx::dmx::lib {

int find_first(DMXConfig *cfg, DMXDecoder **dec, MatrixVector **mats, SymbolVector **syms, int n_hints,
               const iquad *quads, const int *types, const DMXDecoder::SetUp &setUp)
{
    if (!dec || !mats || !syms)
        return StatusInvalid;
    *dec = nullptr;
    *mats = nullptr;
    *syms = nullptr;
    // Checked after the outputs are cleared, so a caller can pass all three to the destroy
    // functions after this failure too.
    if (!cfg)
        return StatusInvalid;
    // The decoder keeps raw pointers to both vectors; release() below changes their owner but not
    // their address.
    auto m = std::make_unique<MatrixVector>();
    auto s = std::make_unique<SymbolVector>();
    Result<std::unique_ptr<DMXDecoder>> d = DMXDecoder::set_up_find(*cfg, m.get(), s.get(), n_hints, quads, types, setUp);
    if (!d.ok())
        return d.status(); // the vectors go with m and s
    *mats = m.release();
    *syms = s.release();
    *dec = d->release();
    // Ownership has already passed on, so a run that finds nothing still leaves the caller a
    // decoder and two vectors to destroy.
    return (*dec)->run(false, false, true, true);
}

int find_next(DMXDecoder *dec)
{
    // Repeats the whole search with the flags of find_first; symbols already stored are skipped,
    // and a run that adds none gives StatusNoSymbol. A decoder with nothing stored gives
    // StatusNotAvailable, like a null one.
    return dec ? dec->find_next() : StatusNotAvailable;
}

namespace {

// Set-up of an area decoder; *dec stays NULL when the set-up fails.
int area_decode(DMXConfig *cfg, const DMXResult *area, DMXDecoder **dec, std::optional<uint16_t> threshold,
                bool reference, const DMXDecoder::SetUp &setUp)
{
    // Without a threshold the map uses the area's own global one; with a threshold the tolerant
    // map of a failed area is made.
    Result<std::unique_ptr<DMXDecoder>> d = DMXDecoder::set_up_area(*cfg, area->outline, threshold, setUp);
    if (!d.ok())
        return d.status();
    *dec = d->release();
    // The arguments are reference decode, area, store found and tolerant. Neither run stores its
    // symbol, since an area decoder has no result vectors; it stays the decoder's current symbol.
    return reference ? (*dec)->run(true, true, false, false) : (*dec)->run(false, true, false, true);
}

} // namespace

int ref_decode_area(DMXConfig *cfg, const DMXResult *area, DMXDecoder **dec, const DMXDecoder::SetUp &setUp)
{
    if (!dec)
        return StatusInvalid;
    *dec = nullptr;
    if (!cfg || !area)
        return StatusInvalid;
    return area_decode(cfg, area, dec, std::nullopt, true, setUp);
}

int decode_failed_area(DMXConfig *cfg, const DMXResult *area, DMXDecoder **dec, int threshold,
                       const DMXDecoder::SetUp &setUp)
{
    if (!dec)
        return StatusInvalid;
    *dec = nullptr;
    if (!cfg || !area)
        return StatusInvalid;
    // The first attempt is already tolerant but still uses the area's own threshold; the caller's
    // value serves only when this fails.
    int status = area_decode(cfg, area, dec, std::nullopt, false, setUp);
    if (status != StatusOk) {
        // The first decoder goes before the second is made; *dec never dangles.
        destroy_decoder(*dec);
        *dec = nullptr;
        // Clamping comes before the narrowing: 70000 becomes 65535, where a bare conversion would
        // wrap to 4464.
        status = area_decode(cfg, area, dec, uint16_t(std::clamp(threshold, 0, 65535)), false, setUp);
    }
    // A symbol only the tolerant decode reads gets decode grade 0.
    if (*dec)
        (*dec)->current_matrix().clearDecoded();
    return status;
}

int code_count(DMXDecoder *dec, unsigned *n)
{
    // Counts stored symbols, so an area decoder gives 0 with StatusOk even after a good decode.
    if (!dec || !n)
        return StatusInvalid;
    *n = dec->stored_count();
    return StatusOk;
}

int inspection_area(DMXDecoder *dec, iquad *out)
{
    if (!dec || !out)
        return StatusInvalid;
    // An area decoder holds the requested outline from its set-up on; this check keeps it from
    // passing for a measured result.
    if (!dec->current_symbol().measured)
        return StatusNotAvailable;
    *out = dec->current_symbol().outline;
    return StatusOk;
}

int particular_inspection_area(DMXDecoder *dec, DMXResult *out, unsigned i)
{
    if (!dec || !out)
        return StatusInvalid;
    // Also covers a decoder without result vectors: its count is 0, so every index stops here
    // before stored() would follow a null pointer.
    if (i >= dec->stored_count())
        return StatusNotAvailable;
    out->outline = dec->stored(i).outline;
    return StatusOk;
}

int verify(DMXDecoder *dec, double *overall)
{
    if (!dec || !overall)
        return StatusInvalid;
    *overall = 0.0;
    // An unmeasured symbol leaves the grade at 0. Otherwise grade() also fills the slots that
    // iso_parameters copies.
    if (!dec->current_symbol().measured)
        return StatusNotAvailable;
    *overall = dec->grade();
    return StatusOk;
}

FixedPatternDamageReport *fixed_pattern_damage(DMXDecoder *dec)
{
    if (!dec || !dec->current_symbol().measured)
        return nullptr;
    // The graded area's report; a symbol kept from a search has only its outline test.
    if (dec->current_area().measured())
        return dec->current_area().fixedPatternDamageReport();
    // This record is a member of the decoder: the caller must not free it, nor use it once the
    // decoder is destroyed.
    return &dec->fixed_pattern_damage();
}

int iso_parameters(DMXDecoder *dec, ISOParameter *out, unsigned n)
{
    if (!dec || (n > 0 && !out))
        return 0;
    const auto &slots = dec->iso_slots();
    std::copy_n(slots.begin(), std::min<size_t>(n, slots.size()), out);
    // A smaller n still gets its first n slots, but the result is 1 only when all of them fit and
    // slot 1, the decode grade, is above 0.
    return n >= slots.size() && slots[1].grade > 0 ? 1 : 0;
}

namespace {

// Print growth along the clock tracks of the current symbol's measured area.
int print_growth(DMXDecoder *dec, double *out, bool horizontal)
{
    if (!dec || !out)
        return StatusInvalid;
    InspectionArea &area = dec->current_area();
    // Both checks are needed: after a search the symbol can be measured while the working area has
    // been reset by a later attempt.
    if (!dec->current_symbol().measured || !area.measured())
        return StatusNotAvailable;
    const double oversample = dec->options().tuning.printGrowthOversampleFactor;
    DMX_ASSIGN(*out, horizontal ? horizontalPrintGrowth(area, oversample) : verticalPrintGrowth(area, oversample));
    return StatusOk;
}

} // namespace

int horizontal_print_growth(DMXDecoder *dec, double *out)
{
    return print_growth(dec, out, true);
}

int vertical_print_growth(DMXDecoder *dec, double *out)
{
    return print_growth(dec, out, false);
}

void global_xy_dimensions(DMXDecoder *dec, double pixel_size, double *x, double *y, double fallback)
{
    if (!x || !y)
        return;
    // Without a measured symbol both outputs get the fallback. Otherwise they are in the unit of
    // pixel_size: a module 5 pixels wide at 10 per pixel gives 50.
    if (!dec || !dec->current_symbol().measured) {
        *x = *y = fallback;
        return;
    }
    *x = dec->current_symbol().module_width * pixel_size;
    *y = dec->current_symbol().module_height * pixel_size;
}

int original_threshold(DMXDecoder *dec, uint16_t *t)
{
    if (!dec || !t)
        return StatusInvalid;
    // Present only when the decoder was set up with a threshold, as in the second attempt of
    // decode_failed_area, and then holds the clamped value.
    const auto threshold = dec->original_threshold();
    if (!threshold)
        return StatusNotAvailable;
    *t = *threshold;
    return StatusOk;
}

int modules_count(DMXDecoder *dec)
{
    return dec ? dec->current_symbol().rows * dec->current_symbol().cols : 0;
}

int width_in_modules(DMXDecoder *dec)
{
    return dec ? dec->current_symbol().cols : 0;
}

int modules_info(DMXDecoder *dec, DMXModuleInfo *out, int n)
{
    if (!dec || (n > 0 && !out))
        return StatusInvalid;
    const auto &s = dec->current_symbol();
    // A smaller n is fine and fills just the first n modules.
    if (n > int(s.centres.size()))
        return StatusOutsideImage;
    InspectionArea &area = dec->current_area();
    // The working area may hold another attempt's grid, so its size must match the symbol before
    // its modules are used.
    if (area.measured() && area.rows() == s.rows && area.columns() == s.cols) {
        // The module values of the measured grid; grid measures for the mean module size.
        DMX_ASSIGN(const double size, area.meanModuleSize());
        // Modules run row by row: with 20 columns, k = 45 is column 5 of row 2.
        for (int k = 0; k < n; ++k)
            out[k] = moduleInfoOf(area.at(k % s.cols, k / s.cols), area.image(), size);
        return StatusOk;
    }
    // A symbol kept from a search: its grid positions only.
    for (int k = 0; k < n; ++k) {
        out[k] = DMXModuleInfo{};
        out[k].centre = s.centres[size_t(k)];
    }
    return StatusOk;
}

int codewords(DMXDecoder *dec, DMXCodewordList *list)
{
    if (!dec || !list)
        return 0;
    *list = {0, nullptr};
    const Result<std::vector<CodewordEntry>> read = dec->current_matrix().codewordList(width_in_modules(dec));
    if (!read.ok())
        return 0; // no codewords read
    const std::vector<CodewordEntry> &entries = *read;
    if (entries.empty())
        return 0;
    // Allocated with calloc, so the array must be released with free, not delete.
    auto *items = static_cast<DMXCodeword *>(std::calloc(entries.size(), sizeof(DMXCodeword)));
    if (!items)
        throw std::bad_alloc();
    for (size_t k = 0; k < entries.size(); ++k) {
        items[k].read = entries[k].raw;
        items[k].corrected = entries[k].corrected;
        std::copy(entries[k].modules.begin(), entries[k].modules.end(), items[k].bits);
    }
    *list = {int(entries.size()), items};
    return list->count;
}

int encodation(DMXDecoder *dec, DMXEncodationList *list)
{
    if (!dec || !list)
        return 0;
    *list = {0, nullptr};
    const std::vector<EncodationSegment> &segments = dec->current_matrix().encodationSegments();
    if (segments.empty())
        return 0;
    // Filled in place so that a failed allocation leaves nothing behind.
    auto *items = static_cast<DMXEncodationSegment *>(std::calloc(segments.size(), sizeof(DMXEncodationSegment)));
    if (!items)
        throw std::bad_alloc();
    for (size_t k = 0; k < segments.size(); ++k) {
        // The extra zero byte ends the text but is not counted: three bytes take four and are
        // listed with length 3. Going by the length keeps zero bytes inside the data.
        char *bytes = static_cast<char *>(std::calloc(segments[k].bytes.size() + 1, 1));
        if (!bytes) {
            // Only the first k segments own a buffer here; the list itself is still empty, so the
            // caller sees nothing of the freed memory.
            for (size_t j = 0; j < k; ++j)
                std::free(items[j].bytes);
            std::free(items);
            throw std::bad_alloc();
        }
        std::copy(segments[k].bytes.begin(), segments[k].bytes.end(), bytes);
        items[k] = {segments[k].mode, int(segments[k].bytes.size()), bytes};
    }
    *list = {int(segments.size()), items};
    return list->count;
}

namespace {

// Common gate of the three message functions: null for a missing vector, an index past the end or
// a matrix whose blocks were not counted. The pointer holds only until another symbol is stored.
const Matrix *readable(MatrixVector *v, unsigned i)
{
    if (!v || i >= v->items.size() || !v->items[i].blocksCounted())
        return nullptr;
    return &v->items[i];
}

} // namespace

int interpretation_size(MatrixVector *v, int *len, unsigned i)
{
    const Matrix *m = readable(v, i);
    if (!m || !len)
        return StatusNotAvailable;
    *len = m->messageLength();
    return StatusOk;
}

int sub_symbology(MatrixVector *v, int *code, unsigned i)
{
    const Matrix *m = readable(v, i);
    if (!m || !code)
        return StatusNotAvailable;
    *code = m->subSymbology();
    // The code is written even when it is outside 0 to 12; only the status tells the caller to
    // ignore it.
    return *code >= 0 && *code <= 12 ? StatusOk : StatusNotAvailable;
}

int interpretation(MatrixVector *v, char *buf, int len, unsigned i)
{
    const Matrix *m = readable(v, i);
    // A negative length is refused before the cast, which would turn -1 into a huge buffer size.
    if (!m || len < 0 || m->copyMessage(buf, unsigned(len)) != 0)
        return StatusNotAvailable;
    return StatusOk;
}

int local_xy_dimensions(SymbolVector *v, unsigned i, double pixel_size, double *x, double *y)
{
    // Null outputs give StatusNotAvailable here, not StatusInvalid.
    if (!v || i >= v->items.size() || !x || !y)
        return StatusNotAvailable;
    const MeasuredSymbol &s = v->items[i];
    if (!s.measured)
        return StatusNotAvailable;
    *x = s.module_width * pixel_size;
    *y = s.module_height * pixel_size;
    return StatusOk;
}

int dec_mod_count(SymbolVector *v, int i)
{
    if (!v || i < 0 || size_t(i) >= v->items.size())
        return StatusNotAvailable;
    // The count itself is the return value: 18 rows by 18 columns give 324.
    return v->items[size_t(i)].rows * v->items[size_t(i)].cols;
}

int dec_mod_centres(SymbolVector *v, int i, struct dpoint *out, int n)
{
    if (!v || i < 0 || size_t(i) >= v->items.size())
        return StatusNotAvailable;
    const MeasuredSymbol &s = v->items[size_t(i)];
    // The stored centres are checked as well as the grid size, so the copy cannot run past them.
    if (n < 0 || n > s.rows * s.cols || size_t(n) > s.centres.size())
        return StatusOutsideImage;
    if (n > 0 && !out)
        return StatusInvalid;
    std::copy_n(s.centres.begin(), n, out);
    return StatusOk;
}

void destroy_decoder(DMXDecoder *dec)
{
    // Does not delete the result vectors. The destructor can give its map images back through the
    // set-up's map_images, so that pair must outlive the decoder.
    delete dec;
}

template <class V>
static void destroy_vector(V **v, int only_if_empty)
{
    if (!v || !*v)
        return;
    // A vector that is kept leaves the caller's pointer as it was, so its results stay readable.
    if (only_if_empty && !(*v)->items.empty())
        return;
    delete *v;
    *v = nullptr;
}

// The decoder still points to the vectors of its search, so it must not search or count again
// after they are destroyed.
void destroy_matrix_vector(MatrixVector **v, int only_if_empty)
{
    destroy_vector(v, only_if_empty);
}

void destroy_symbol_vector(SymbolVector **v, int only_if_empty)
{
    destroy_vector(v, only_if_empty);
}

} // namespace hbx::dmx::lib

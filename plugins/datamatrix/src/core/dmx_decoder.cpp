#include "core/dmx_decoder.h"

#include "core/dmx_status.h"
#include "finder/l_candidate.h"
#include "finder/scanline_search.h"
#include "finder/symbol_search.h"
#include "grading/grading.h"

#include <algorithm>
#include <cmath>

using namespace hbx::dmx;

DMXDecoder::~DMXDecoder()
{
    if (!map_images_ || !map_)
        return;
    hbx::BinaryPair images = map_->releaseImages();
    if (!images.normal.empty())
        *map_images_ = std::move(images);
}

DMXDecoder::DMXDecoder(const DMXConfig &cfg, const SetUp &setUp)
    : cfg_(cfg), custom_search_(setUp.search), host_continue_(setUp.host_continue), map_images_(setUp.map_images)
{
    // The decoder keeps its own copy of the section name: the config's may not outlive it.
    section_ = cfg.section ? cfg.section : "";
    cfg_.section = section_.c_str();
    options_ = setUp.options ? *setUp.options : readOptions(IniSettings(cfg.store, section_));
}

Status DMXDecoder::set_up()
{
    if (!(cfg_.pixel_size > 0) || !(cfg_.aperture > 0) || !std::isfinite(cfg_.pixel_size) ||
        !std::isfinite(cfg_.aperture))
        return StatusGeometry;
    // An image shows nothing finer than its pixel: a smaller aperture is taken as one pixel. The
    // finder's scan-line spacing and leg lengths, and the Sauvola window, are multiples of the
    // aperture: under a pixel they would lay lines closer than the pixels and keep specks as legs,
    // and the search would grow without bound as the pixels grow.
    const double aperture = std::max(cfg_.aperture, kMinAperturePx * cfg_.pixel_size);
    aperture_px_ = aperture / cfg_.pixel_size;
    DMX_ASSIGN(binarisation_, binarisationSettings(options_, aperture, cfg_.pixel_size));
    grey_ = std::make_unique<GreyArray>(cfg_.cal_low, cfg_.cal_high, greyLevelSettings(options_));
    grey_->setDpmReference(cfg_.dpm.reference, cfg_.dpm.light_mean, cfg_.dpm.dark_mean, cfg_.dpm.threshold,
                           cfg_.dpm.stick_len);
    grey_->setGradingFlags(binarisation_.continuousGrading);
    interval_limit_ = 0;
    reset_iso_slots(iso_);
    return StatusOk;
}

Result<std::unique_ptr<DMXDecoder>> DMXDecoder::set_up_find(const DMXConfig &cfg, MatrixVector *mats,
                                                            SymbolVector *syms, int n_hints, const iquad *quads,
                                                            const int *types, const SetUp &setUp)
{
    std::unique_ptr<DMXDecoder> d(new DMXDecoder(cfg, setUp));
    DMX_TRY(d->set_up());
    d->mats_ = mats;
    d->syms_ = syms;
    if (n_hints > 0 && (!quads || !types))
        return StatusInvalid;
    for (int i = 0; i < n_hints; ++i) {
        d->seeds_.push_back({quads[i], types[i]});
        d->hintCandidates_.emplace_back(quads[i], types[i]);
    }
    d->map_.reset();
    // The search's callbacks are asked while the map is made too, as at every scan line after it.
    const DMXDecoder &dec = *d;
    const MapPoll poll = [&dec] {
        return Decoder::pollCallbacks(dec.cfg_.user_continue, dec.host_continue_, dec.cfg_.ctx, dec.cfg_.index);
    };
    DMX_TRY(makeBinaryMap(*d->grey_, d->region_, d->map_, d->binarisation_, d->aperture_px_, cfg.width, cfg.height,
                          cfg.pixels, poll, d->spareImages()));
    d->area_.setImage({d->grey_.get(), d->map_.get()});
    return d;
}

Result<std::unique_ptr<DMXDecoder>> DMXDecoder::set_up_area(const DMXConfig &cfg, const iquad &area,
                                                            std::optional<uint16_t> threshold, const SetUp &setUp)
{
    std::unique_ptr<DMXDecoder> d(new DMXDecoder(cfg, setUp));
    DMX_TRY(d->set_up());
    d->symbol_.outline = area;
    d->threshold_ = threshold;
    d->region_.set(area);
    if (threshold) {
        DMX_TRY(makeFailedAreaMap(*d->grey_, d->region_, d->map_, d->binarisation_, cfg.width, cfg.height,
                                  cfg.pixels, *threshold, d->spareImages()));
    } else {
        DMX_TRY(makeAreaMap(*d->grey_, d->region_, d->map_, d->binarisation_, cfg.width, cfg.height, cfg.pixels));
    }
    d->area_.setImage({d->grey_.get(), d->map_.get()});
    return d;
}

FinderContext DMXDecoder::finder_context()
{
    FinderContext ctx;
    ctx.pollContinue = [this] { return Decoder::pollCallbacks(cfg_.user_continue, host_continue_, cfg_.ctx, cfg_.index); };
    ctx.map = map_.get();
    ctx.lengths = ApertureLengths::fromPixels(aperture_px_);
    ctx.tuning = &options_.tuning;
    ctx.tolerant = flags_.tolerant;
    if (syms_)
        ctx.symbols = syms_->items;
    ctx.hintSeeds = hintCandidates_.data();
    ctx.hintSeedCount = hintCandidates_.size();
    ctx.matrix = &matrix_;
    ctx.area = &area_;
    return ctx;
}

Status DMXDecoder::decode_matrix(bool grading)
{
    return decodeMappingMatrix(matrix_, nullptr, grading);
}

Status DMXDecoder::poll_continue() const
{
    if (!cfg_.user_continue)
        return StatusOk;
    try {
        return cfg_.user_continue(cfg_.ctx, cfg_.index) == 0 ? StatusCancelled : StatusOk;
    } catch (int status) {
        return Status(status);
    }
}

int DMXDecoder::search_loop(bool reference_decode, bool area, bool full_search)
{
    if (custom_search_) {
        DMX_TRY(poll_continue());
        return custom_search_(*this);
    }
    // The finder polls the continue callback at every scan line, and only there.
    if (!search_)
        search_ = std::make_unique<SymbolSearch>(*this);
    return search_->run(reference_decode, area, full_search);
}

int DMXDecoder::run(bool reference_decode, bool area, bool store_found, bool tolerant)
{
    flags_ = {store_found, tolerant, tolerant, area};
    // The area decodes search the stored outline only; the find run searches everything.
    const unsigned before = stored_count();
    int status = search_loop(reference_decode, area, !reference_decode);
    // A find run reports a symbol only when it stored a new one. One that met only symbols
    // already stored has nothing new: the search is over, else the caller's find-next loop
    // would report the same symbol without end.
    if (!area && status == StatusOk && syms_ && stored_count() == before)
        status = StatusNoSymbol;
    // An area decode keeps its symbol in the working area: it is the current symbol.
    if (area && status == StatusOk && area_.measured())
        status = snapshot_area();
    if (area && status == StatusOk && !symbol_.measured)
        status = StatusNotMeasured;
    return status;
}

bool DMXDecoder::already_stored(const iquad &outline) const
{
    // The same symbol found again: its centre lies inside the outline of a stored one.
    Point centre{0, 0};
    for (const ipoint &p : outline.p) {
        centre.x += p.x / 4.0;
        centre.y += p.y / 4.0;
    }
    for (const MeasuredSymbol &s : syms_->items) {
        if (!s.measured)
            continue;
        std::array<Point, 4> q;
        for (size_t k = 0; k < 4; ++k)
            q[k] = {double(s.outline.p[k].x), double(s.outline.p[k].y)};
        if (insidePolygon(centre, q))
            return true;
    }
    return false;
}

int DMXDecoder::find_next()
{
    if (stored_count() == 0)
        return StatusNotAvailable;
    return run(false, false, true, true);
}

Status DMXDecoder::snapshot_area()
{
    symbol_.measured = true;
    DMX_ASSIGN(symbol_.outline, area_.outlineIquad());
    symbol_.rows = area_.rows();
    symbol_.cols = area_.columns();
    symbol_.centres = area_.centres();
    DMX_ASSIGN(symbol_.module_width, area_.moduleWidthX());
    DMX_ASSIGN(symbol_.module_height, area_.moduleHeightY());
    fpd_.insideImage = area_.fixedPatternDamageReport()->insideImage;
    return StatusOk;
}

Status DMXDecoder::store_symbol()
{
    if (area_.measured()) {
        // The stored copy is a snapshot: nothing in it refers to the working area, which the
        // next decode attempt resets.
        DMX_TRY(snapshot_area());
        area_.markFound();
    }
    // Set afresh for every symbol: an uncorrectable symbol stored after a decoded one is not found.
    symbol_.found = matrix_.isDecoded();
    if (!mats_ || !syms_)
        return StatusNotAvailable;
    // Nothing to report without a measured grid, and a symbol found again is stored once.
    if (!symbol_.measured || already_stored(symbol_.outline))
        return StatusOk;
    mats_->items.push_back(matrix_);
    syms_->items.push_back(symbol_);
    return StatusOk;
}

double DMXDecoder::grade()
{
    if (!area_.measured()) {
        // No measured grid to grade (after a search the working area may hold a later attempt):
        // grading stops after the decode grade, and a symbol not graded through fails.
        iso_[1] = {-2.0, matrix_.isDecoded() && fpd_.insideImage == 1 ? 4.0 : 0.0};
        iso_[0] = {-2.0, 0.0};
        return 0.0;
    }
    SymbolGrading source(matrix_, area_, *grey_, options_.tuning.printGrowthOversampleFactor);
    return gradeIsoSlots(source, iso_);
}

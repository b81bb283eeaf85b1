// The Data Matrix decoder behind the libdmx_ functions: set-up from a DMXConfig, the common run
// driver, storing found symbols into the result vectors, and the grading driver.
//
// A decoder is the context of one decode: it owns everything the decode changes (grey levels,
// binary map, matrix, grid, candidates through its search, run flags) and a copy of the options
// it was set up with. Two decoders share nothing, so two images decode on two threads at once.
#pragma once

#include "core/dmx_status.h"
#include "core/options.h"
#include "core/result_vectors.h"
#include "core/run_flags.h"
#include "finder/l_candidate.h"
#include "grading/iso_slots.h"
#include "grid/inspection_area.h"
#include "image/binarisation.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"

#include <hbx/dmx_records.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hbx::dmx {

class SymbolSearch;

// A region hint kept as a seed: the search leaves its outline alone.
struct HintSeed {
    iquad outline;
    int type;
};

} // namespace hbx::dmx

struct DMXDecoder;

namespace hbx::dmx {

// What a decoder is set up with besides its DMXConfig: the options (read from the configuration's
// INI section when none are given), the search behind its runs (the finder when empty; tests put
// their own here) and the host's continue callback, which the finder asks after the
// configuration's at every scan line (a decode that searches the whole image must stop when its
// host asks).
struct DecoderSetUp {
    const Options *options = nullptr;
    std::function<int(DMXDecoder &)> search;
    DMXContinueCallback host_continue = nullptr;
    // The images of the last whole-image map, which the decoder's map is made into and which the
    // decoder gives back when it goes: frames of one size then cost no new memory (none: new ones).
    hbx::BinaryPair *map_images = nullptr;
};

} // namespace hbx::dmx

struct DMXDecoder {
    using Search = std::function<int(DMXDecoder &)>;
    using SetUp = hbx::dmx::DecoderSetUp;

    // Both set-ups give the status that kept the decoder from being made (a configuration without
    // pixel size or aperture, hints without outlines or types, an image the map cannot be made of).

    // Search over the whole image; the vectors are the caller's and must outlive the search.
    static hbx::dmx::Result<std::unique_ptr<DMXDecoder>> set_up_find(const DMXConfig &cfg, MatrixVector *mats,
                                                                     SymbolVector *syms, int n_hints,
                                                                     const iquad *quads, const int *types,
                                                                     const SetUp &setUp = {});
    // Decode of one stored outline: the area's own global threshold, or with a threshold the
    // tolerant map of a failed area (Sauvola, or that global threshold).
    static hbx::dmx::Result<std::unique_ptr<DMXDecoder>> set_up_area(const DMXConfig &cfg, const iquad &area,
                                                                     std::optional<uint16_t> threshold = std::nullopt,
                                                                     const SetUp &setUp = {});

    // The common driver: returns the status of the run.
    int run(bool reference_decode, bool area, bool store_found, bool tolerant);
    // The flags of the current (or last) run.
    const hbx::dmx::RunFlags &run_flags() const { return flags_; }
    int find_next();

    // Stores the current symbol into the result vectors; StatusNotAvailable without them.
    hbx::dmx::Status store_symbol();
    // Fills the ISO slots of the current symbol and returns the overall grade.
    double grade();

    // Block count, codeword placement, correction and interpretation of the current matrix, once
    // its modules are sampled; the status of the failing step.
    hbx::dmx::Status decode_matrix(bool grading);

    // Polls the continue callback of the configuration: StatusCancelled when it asks to stop (an
    // int the host's callback throws is taken as its status).
    hbx::dmx::Status poll_continue() const;
    DMXContinueCallback host_continue() const { return host_continue_; }

    // Results.
    unsigned stored_count() const { return syms_ ? unsigned(syms_->items.size()) : 0u; }
    const hbx::dmx::MeasuredSymbol &stored(unsigned i) const { return syms_->items.at(i); }
    // The stored symbols; the view is valid until the next symbol is stored.
    std::span<const hbx::dmx::MeasuredSymbol> stored_symbols() const
    {
        return syms_ ? std::span<const hbx::dmx::MeasuredSymbol>(syms_->items) : std::span<const hbx::dmx::MeasuredSymbol>();
    }
    hbx::dmx::Matrix &current_matrix() { return matrix_; }
    hbx::dmx::MeasuredSymbol &current_symbol() { return symbol_; }
    // The working grid of the search; reset before every decode attempt.
    hbx::dmx::InspectionArea &current_area() { return area_; }
    FixedPatternDamageReport &fixed_pattern_damage() { return fpd_; }
    const hbx::dmx::IsoSlots &iso_slots() const { return iso_; }
    std::optional<uint16_t> original_threshold() const { return threshold_; }
    const std::vector<hbx::dmx::HintSeed> &seeds() const { return seeds_; }
    double aperture_px() const { return aperture_px_; }
    // The grey levels and binary map built at set-up; the decoder owns both.
    hbx::dmx::GreyArray &grey() { return *grey_; }
    hbx::dmx::VirtualBWMap &map() { return *map_; }
    const hbx::dmx::SearchRegion &region() const { return region_; }
    const hbx::dmx::BinarisationSettings &binarisation() const { return binarisation_; }
    // What the L candidates read of this decoder, valid while the decoder and its result vectors
    // live and until the next candidate seed is added.
    hbx::dmx::FinderContext finder_context();
    const DMXConfig &config() const { return cfg_; }
    const hbx::dmx::Options &options() const { return options_; }

    // Replaces the finder by `search` for the following runs (an empty function: the finder).
    void set_search(Search search) { custom_search_ = std::move(search); }
    // The finder behind the last run; none before the first run or with a test's search.
    const hbx::dmx::SymbolSearch *finder() const { return search_.get(); }

    ~DMXDecoder();

private:
    DMXDecoder(const DMXConfig &cfg, const SetUp &setUp);
    // What the constructor cannot check: pixel size and aperture, and the binarisation settings.
    hbx::dmx::Status set_up();
    int search_loop(bool reference_decode, bool area, bool full_search);
    // Copies the measured working area into the current symbol's record.
    hbx::dmx::Status snapshot_area();
    // Whether a stored symbol's outline holds the centre of this one (the same symbol again).
    bool already_stored(const iquad &outline) const;
    // The set-up's images of an earlier map, taken for this decoder's map (none without them).
    hbx::BinaryPair spareImages() { return map_images_ ? std::move(*map_images_) : hbx::BinaryPair{}; }

    DMXConfig cfg_;
    std::string section_;
    hbx::dmx::Options options_;
    Search custom_search_;
    DMXContinueCallback host_continue_ = nullptr;
    hbx::BinaryPair *map_images_ = nullptr;
    hbx::dmx::RunFlags flags_;
    double aperture_px_ = 0;
    hbx::dmx::Matrix matrix_;
    hbx::dmx::MeasuredSymbol symbol_;
    hbx::dmx::InspectionArea area_;
    std::unique_ptr<hbx::dmx::SymbolSearch> search_;
    FixedPatternDamageReport fpd_{};
    MatrixVector *mats_ = nullptr;
    SymbolVector *syms_ = nullptr;
    std::vector<hbx::dmx::HintSeed> seeds_;
    std::vector<hbx::dmx::LCandidate> hintCandidates_;
    std::vector<hbx::dmx::HintSeed> tried_;
    double interval_limit_ = 0;
    hbx::dmx::IsoSlots iso_{};
    std::optional<uint16_t> threshold_;
    hbx::dmx::BinarisationSettings binarisation_;
    std::unique_ptr<hbx::dmx::GreyArray> grey_;
    hbx::dmx::SearchRegion region_;
    std::unique_ptr<hbx::dmx::VirtualBWMap> map_;
};

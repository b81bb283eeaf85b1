// The plug-in handle: settings, callbacks, the current image with its derived work images, and the
// symbols located in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <hbx/hist.h>
#include <hbx/image/owned_img.hpp>
#include <hbx/qr.h>
#include <hbx/unset_vector.hpp>

#include "qr_edges.h"
#include "qr_settings.h"
#include "qr_symbol.h"

namespace hbx::qr {

// A grey image the search reads: the shared read-only view.
using GreyView = hbx::GreyView;

// Finder crossings that the search of the inverted copy would find in its two derivative edge lists,
// per row and per column, gathered by the search of the caller's pixels (the lists are the same with
// the polarity turned). Valid for the image just set, after a whole plain pass.
// What the search of the caller's pixels leaves for the search of their inverted copy: the crossings
// of the derivative edge lists with polarity turned, the histogram and the transposed pixels (the
// inverted search reads them inverted as it goes). `transposed` is also the reused buffer of every
// column pass.
struct ReverseRuns {
    // Per column: its pixels are in `transposed`, its crossings in `columns` (the plain pass scans
    // only the columns its candidates need).
    static constexpr uint8_t kTransposed = 1, kKept = 2;
    std::vector<std::vector<FinderRun>> rows, columns;
    std::vector<uint8_t> column_state;
    std::vector<uint32_t> histogram;
    UnsetVector<uint16_t> transposed;
    std::vector<uint32_t> work_histogram; // reused by every search and threshold step: no large block each time
    // The candidates that span each column, kept by the search to reuse the room.
    std::vector<uint32_t> covering_first, covering, covering_next;
    std::vector<uint32_t> open_candidates; // of the row pass: those that may still take a row run
    bool complete = false;
};

struct Handle {
    std::vector<Symbol> symbols;
    const hbx_visual_cbs *visual_cbs = nullptr;
    const uint16_t *pixels = nullptr;      // the caller's image (not owned)
    UnsetVector<uint16_t> inverted_pixels; // 65535 - pixel, made when first needed (make_inverted)
    bool inverted_made = false;
    std::vector<uint16_t> stick, stick_inverted;
    WorkImage search_image = WorkImage::Pixels;
    WorkImage sample_image = WorkImage::Pixels;
    hbx_dpm_ref dpm_ref{};
    hbxr_info reader_info{};
    Settings settings;
    void *continue_user = nullptr;
    hbx_continue_cb continue_cb = nullptr;
    ReverseRuns reverse_runs; // work state of the finder search, not a result
    // The threshold step's histogram of a symbol's area: all zero between uses, so that each use
    // clears and reads only the levels it counted.
    std::vector<uint32_t> area_histogram = std::vector<uint32_t>(HIST_BINS, 0);
    // The whole-image histogram's spare counters (hist_img_interleaved): all zero between uses.
    std::vector<uint32_t> histogram_spare = std::vector<uint32_t>(3 * HIST_BINS, 0);

    int width() const { return reader_info.width; }
    int height() const { return reader_info.height; }
    GreyView view(WorkImage which) const;
    GreyView search_view() const { return view(search_image); }
    // The finder triples whose timing patterns the last locate read (its costliest step).
    size_t triples_measured = 0;
    // False when the continue callback asks to stop.
    bool keep_going() const;
    // Fills the inverted copy of the caller's pixels unless it is made already: a frame whose search
    // finds no finder candidate never needs it.
    void make_inverted();
    // The same in bands of rows, `done` told the pixels of each band: false, the copy left unmade,
    // when it answers false (a search's pacer, which asks the continue callback).
    bool make_inverted(const std::function<bool(size_t)> &done);
};

// Takes the caller's image: copies the reader information, drops the inverted copy of the previous
// image, clears the direct-part-mark reference and drops the symbols of the previous image.
void set_image(Handle &h, const uint16_t *pixels, const hbxr_info &info);

// Searches the image in its normal and inverted polarity (and the stick images for dpm) and returns
// the number of symbols located.
int locate(Handle &h, const uint16_t *pixels, const hbxr_info &info, bool dpm);

} // namespace hbx::qr

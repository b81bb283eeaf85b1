// Internals of the linear finder: the Hough segments of one image, their angle peaks, the decoding
// of each peak's candidates and the resolution of the results. The exports are in plugin/.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <hbx/img.h>
#include <hbx/linear_finder.h>
#include <hbx/linear.h>
#include <hbx/param_tree.h>

namespace hbx::linear_finder {

// Peak masks hold 32 bits, so the peak list never holds more.
constexpr int kMaxPeaks = 32;
// Scan lines hold at most this many samples.
constexpr int kMaxScanSamples = 8191;

struct Segment {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // end points, image pixels
    int32_t index = 0;
    double length = 0;
    double angle = 0;       // atan2(dy, dx), radians
    uint32_t peak_mask = 0; // bit k: member of the peak with index k
};

struct AnglePeak {
    int32_t bin = 0;
    int32_t height = 0;
    uint32_t members = 0;
    double direction = 0;
    double strength = 0;
    uint32_t index = 0;
    int32_t lo = 0, hi = 0; // the range of bins whose segments are members
    int32_t flank_of = -1;  // a flank peak: the index of the peak beside whose range it lies
};

// ---- Settings (per thread, see linear_finder.h) ----

// The calling thread's settings record, zero until read.
hbxl_settings &settings();
// Reads the 25 "linear" keys of `section` of store (missing keys: defaults).
void read_linear_settings(hbxl_settings &s, ini *store, const char *section);
// Whether the host lets the search go on (its continue callback); without a callback it has no say.
bool may_go_on(const hbxl_settings &s);

// ---- Laetus settings (per thread, see linear_finder.h) ----

// The "laetus" keys; lengths in micrometres. Flags keep only the lowest bit of the value read.
struct LaetusSettings {
    double min_margin = 3000;
    double max_bar = 4500;
    double min_bar = 200;
    double min_space = 200;
    double zero_thresh = 0;
    double auto_thresh = 2.0;
    int32_t shortest_code = 3;
    bool enabled = true;
    bool decode_negatives = false;
    bool auto_wide_space = true;
    bool allow_coloured_narrow = false;
    bool allow_wider_narrow_space = false;
    bool allow_all_narrow = true;
    bool allow_all_wide = true;
    bool include_space_gain = false;
    int32_t coloured_bar_count = 0;
    int32_t max_auto_wide = 3;
    int32_t default_type = -1;
    double threshold = 0;
    double aperture = 150;
    double max_skew = 5;
    int32_t loglevel = 0;
    double min_height = 2500;
    double max_defect = 0;
    double min_dark = 0;
    double min_light = 0;
};

// The one Laetus settings record; it holds the defaults until "laetus" is read.
LaetusSettings &laetus_settings();
// Reads the 26 keys of section "laetus" of store (missing keys: defaults).
void read_laetus_settings(LaetusSettings &s, ini *store);

// ---- Laetus measures and grading ----

// Element kinds of a Laetus code.
enum LaetusKind { kNarrowBar = 0, kWideBar = 1, kNarrowSpace = 2, kWideSpace = 3, kLeftQuiet = 4, kRightQuiet = 5 };

// Width tables of the four types, micrometres; -1 for a type outside 0..3 or a kind outside 0..5.
double laetus_upper(int type, int kind);
double laetus_lower(int type, int kind);
double laetus_nominal(int type, int kind);

// Mean widths, wide spaces, gain and ratio of r (stored in r); answers the ratio.
double average_dims(hbx_laetus_result &r, const LaetusSettings &s);
// Structure fault bits 0..31 of r's element sequence.
int check_structure(const hbx_laetus_result &r, const LaetusSettings &s);
// One graded width node; band non-zero allows a warning band of 50 micrometres.
void grade_element(hbx_param &node, double width, int kind, int type, int band);
// Writes r as top-level parameter entries (room for 14) and answers their number.
int laetus_params(THBXTopLevelParam *entries, const hbx_laetus_result &r, const LaetusSettings &s);

// ---- Laetus reading along one scan line ----

struct LaetusRun {
    int32_t edge = 0;    // 1 rising (dark before light), 2 falling, 3 end of line
    double width = 0;    // micrometres from the previous edge or the line start
    double contrast = 0; // the step that made the edge
};

// One scan line's read of a code.
struct LaetusRead {
    int32_t type = -1;
    int32_t standard_read = 0;
    int32_t inverted_read = 0;
    std::vector<hbx_laetus_element> elements;
};

// Cuts samples (reflectances, pixel size p micrometres) into runs between edges (at most 1024).
// From the third edge on, a run shorter than max_defect between two edges of either kind is a
// defect of the element around it: that element is one run.
std::vector<LaetusRun> find_laetus_edges(std::span<const double> samples, double threshold, double p,
                                         double max_defect, double min_dark, double min_light);
// Classifies runs into elements from the left to the right quiet zone (at most 16 bars, of two
// widths, and spaces of one width but for a few wider ones at an end: runs between two light runs
// that a pharmacode cannot hold are passed over); the run index of the left quiet zone, or -1 when
// no code lies on the line. p: the sample pitch (micrometres) the runs were measured at.
int classify_laetus_runs(std::vector<hbx_laetus_element> &elements, std::span<const LaetusRun> runs,
                         const LaetusSettings &s, double p = 0);
// Width (micrometres) from which a bar is wide.
int narrow_wide_threshold(std::span<const hbx_laetus_element> elements, double zero_thresh);
// The type whose width limits hold most of the element means, or -1.
int guess_laetus_type(std::span<const hbx_laetus_element> elements);
// The code value from the first bar (forwards) or from the last.
int32_t laetus_value(std::span<const hbx_laetus_element> elements, bool forwards);
// Reads the code on the line from start to end (image pixels) sampled one sample per pixel; the run
// index of the left quiet zone, or -1 / -2 when the line holds no acceptable code.
int extract_laetus_elements(LaetusRead &read, std::span<const double> samples, struct dpoint start, struct dpoint end, double p,
                            const LaetusSettings &s);

// ---- Angle peaks ----

// Fills index, length, angle and peak_mask of every segment and returns the peaks found (at most
// min(capacity, kMaxPeaks)), highest histogram value first. num_bins below 1 finds none.
std::vector<AnglePeak> find_angle_peaks(std::span<Segment> segments, int capacity, const hbxl_angle_settings &a);
// Flank peaks: beside each peak's range (highest first), the bins on which the histogram falls
// away from it (rising by no more than the lumpiness) that no peak holds, as a peak of their own
// appended to the list, while the peak masks have room. The lines along the rows of pixels give a
// steep maximum at bin 0 on a sheet, whose flanks hold no maximum: a symbol a few degrees off the
// rows, whose segments lie there, was never searched at its angle, though it reads alone. The
// search tries a flank only when its peak gave entries: the flanks of vertical stripes, which give
// none, cost some 50 % more.
void add_flank_peaks(std::vector<AnglePeak> &peaks, std::span<Segment> segments, const hbxl_angle_settings &a);
// Strongest first; equal strengths keep their order.
void sort_by_strength(std::vector<AnglePeak> &peaks);
// The maxima the list's capacity left out (those in no range of `listed`, the list with its flanks),
// each widened as the list's are, as peaks ranked by their segments outside the symbols read
// (inside_read): at most kMaxPeaks of those with at least the threshold's. Once the list is searched
// its bits are free: the masks of all segments are rewritten for these peaks, indices from 0. On a
// sheet of symbols turned every way each symbol makes a maximum of its own, more than the list
// holds; most are read from the lines along the rows of pixels, and what is left of the maxima left
// out is the symbols not read (a DataBar Stacked Omnidirectional at 67 degrees among 80 at 3 px).
std::vector<AnglePeak> find_left_out_peaks(std::span<Segment> segments, std::span<const AnglePeak> listed,
                                           const hbxl_angle_settings &a, std::span<const hbx_linear_find_result> read);
// Peaks of a symbol whose segments spread over neighbouring bins, none of which reaches the
// threshold: each bin with its two neighbours, where their segments outside the symbols read
// (inside_read) reach it, a window of three bins holding no bin of a stronger window, strongest
// first, at most kMaxPeaks. Where nothing was read, no bin of the three lies in a range of `listed`;
// once a symbol was read, a window counts such bins for nothing and may hold them, after the windows
// that hold none. Each window of a plateau may be a peak. Rewrites the masks of all segments for
// these peaks, indices from 0, as find_left_out_peaks does. A small symbol's few short segments,
// their ends on whole pixels, lie a degree or more apart: a DataBar Stacked at 2.3 to 3.5 pixels a
// module gave 5 and 3, 4 and 4. Which segments the Hough transform draws depends on every edge pixel
// of its band, so the same symbol beside another spreads so too (on a sheet of 80 DataBar at 3 px a
// module, three of them).
std::vector<AnglePeak> find_spread_peaks(std::span<Segment> segments, std::span<const AnglePeak> listed,
                                         const hbxl_angle_settings &a,
                                         std::span<const hbx_linear_find_result> read = {});

// ---- Geometry of scan lines ----

using Point = struct dpoint;

Point point_along(const Segment &s, bool from_second, double distance);
// The piece of s between the fractions `from` and `to` of its length from its first end.
Segment piece_of(const Segment &s, double from, double to);
// The line through p at angle between two edges of quad, running in the direction of angle; NaN
// points when it does not cross two edges.
dline scan_line_through(double angle, Point p, const iquad &quad);
// The stretch of the line through s inside the convex quad, as fractions of s from its first end
// (beyond 0 and 1 where the line runs on); false when the line misses it.
bool through_quad(const Segment &s, const iquad &q, double &from, double &to);
// Where the ray from p at angle leaves quad; NaN when p lies outside.
Point ray_exit(double angle, Point p, const iquad &quad);
// Index (interpolated) where profile first goes past level; n when it never does.
double first_crossing(std::span<const double> profile, double level, bool rising);

// Scan lines of one image through one Gaussian aperture of get_scanline (in pixels), from a copy of
// the image filtered with its weights, made in tiles as the lines reach them: get_scanline's
// samples but for rounding (and weights below 1e-9 of the sum, left out), at the cost of bilinear
// ones once the tiles are made.
class ApertureSampler {
public:
    // Apertures get_scanline does not sum (1 and below, not finite) or refuses (above this) are
    // left to get_scanline itself.
    static constexpr double kMaxAperture = 1000;

    ApertureSampler(const img &image, double aperture);
    // The n samples of get_scanline from `from` to `to` with this aperture; false when it fails.
    bool sample(double *out, int n, Point from, Point to);
    double aperture() const { return aperture_; }

private:
    double pixel(int64_t x, int64_t y) const;
    double direct(int64_t x, int64_t y) const;
    const double *tile(int tx, int ty);
    double filtered(int64_t x, int64_t y);

    const img &image_;
    double aperture_;
    std::vector<double> offsets_; // -a, -a + 1, ... as get_scanline steps; empty: not filtered
    std::vector<double> weights_; // Gaussian weight of each offset along one axis
    double scale_ = 0;            // pixel values to reflectance, and the weights' norm
    int origin_ = 0;              // filtered coordinates from here on are held in tiles
    int tile_ = 0;                // side of a tile
    int cols_ = 0, rows_ = 0;
    std::vector<std::vector<double>> tiles_;
};

// Multi-scans of one place that may give no message before its candidates are scanned no more: a
// later candidate may lay a better outline than the first (a turned MicroPDF417's first two lie at
// its edge and read none of its rows; the third reads them). A packed crop of ten symbols then takes
// about 6,500 lines, against 23,000 unbounded.
constexpr int kMultiscansAPlace = 3;

// Scan slots of a polyscan the finder creates (a candidate's two lines fit; a PDF417 symbol's extra
// lines grow it). A spare polyscan holding more scans is freed rather than kept.
constexpr int kKeptScans = 10;

// Scan lines that decoded nothing, kept by direction, so that a later line that runs the same way
// within a given distance of one of them over its whole length is known.
class FailedLines {
public:
    void add(const dline &line);
    // Whether a line was added that runs the same way as `line` and lies within `near` pixels of
    // both its ends.
    bool covers(const dline &line, double near) const;
    // Whether every point of `line` lies within `band` pixels of an added line running nearly the
    // same way, either way along it (the lines near it may each cover a part of it).
    bool spans(const dline &line, double band) const;
    bool empty() const { return by_direction_.empty(); }
    // The added lines spans has weighed so far: what its questions cost.
    long weighed() const { return weighed_; }

private:
    // By direction in steps of kDirectionStep, each step's lines by the offset of their start square
    // with the step: a field of stripes adds thousands of lines a step, and spans weighs only those
    // whose offsets may come within its band of the line asked about.
    std::map<int, std::multimap<double, dline>> by_direction_;
    // The farthest any added line's end lies from the origin: how far an added line's offset at the
    // line asked about may differ from its start's.
    double reach_ = 0;
    mutable long weighed_ = 0;
};

// The scan lines of one search: what it costs beyond the edge map.
struct ScanCounts {
    long sampled = 0; // linear scan lines sampled
    long decoded = 0; // ... and decoded
    long samples = 0; // samples of the lines decoded (a line decoded again from a sample on, from there)
    long laetus = 0;  // Laetus scan lines sampled
};

// What one search keeps from candidate to candidate: one sample buffer for every scan line, with the
// line it holds (the PDF417 pass scans the line the normal pass just scanned), and the first scan
// lines that decoded nothing in each pass. The segments of one edge, and the many short edges of a
// dense 2D symbol or of text, give first lines that repeat or nearly repeat one that decoded
// nothing: such a line is refused without sampling.
struct ScanMemo {
    ScanCounts counts;
    std::vector<double> samples;
    std::array<double, 5> sampled{}; // start, end, sample count; count 0: nothing held
    FailedLines refused[2];          // normal pass, PDF417 pass
    // First lines whose samples repeat from end to end, in either pass: a line that runs within a
    // pixel or two of them over its whole length crosses the same field of stripes.
    FailedLines periodic;
    // The Laetus reader's lines through its aperture, and the lines on which it found no code from
    // their start, with its answer (start, end, sample count): the candidates of one edge lay the
    // same lines, and a code that is not there at one candidate is not there at the next.
    std::optional<ApertureSampler> laetus_lines;
    std::map<std::array<double, 5>, int> laetus_refused;
    // Polyscans of slots that became Laetus entries, for the next slot that needs one: a polyscan's
    // scan slots are large, and allocating them anew took much of a search.
    std::vector<std::unique_ptr<hbx_polyscan, decltype(&hbx_linear_free)>> spare;
    // Outlines of PDF417 symbols whose multi-scan gave no message.
    std::vector<iquad> failed_multiscans;
    // The polyscan every multi-scan of the search reads its rows into. A multi-scan that gives no
    // message (a symbol cut off by the frame's edge) keeps some 250 rows, and the slot it ran in
    // kept that many scans' room for the symbol it read next: a crop of ten packed MicroPDF417 held
    // seven such polyscans, 320 scans of some 340 kB each, allocated and cleared in every frame.
    std::unique_ptr<hbx_polyscan, decltype(&hbx_linear_free)> multiscan_scans{nullptr, &hbx_linear_free};

    // How many multi-scans failed at the place of `outline` (each holding the other's middle).
    int multiscans_failed_at(const iquad &outline) const;
    void multiscan_failed(const iquad &outline);

    // The multi-scans' polyscan, emptied; null when none could be allocated.
    hbx_polyscan *multiscan_polyscan();
    // A spare polyscan, or null.
    hbx_polyscan *take_spare();
    // Keeps ps for a later slot.
    void give_spare(hbx_polyscan *ps);
    // Hands the spare polyscans to the entries without one (the caller keeps the entries for
    // its next search); the rest are freed with the memo.
    void leave_spares(std::span<hbx_linear_find_result> entries);
};

// The image searched, with what the candidate steps need of the call.
struct Search {
    const img *image = nullptr;
    double pixel_size = 0; // micrometres
    iquad bounds{};        // (0,0) (w,0) (w,h) (0,h)
    const hbx_visual_cbs *ops = nullptr;
    ScanMemo *memo = nullptr; // none: every line sampled and decoded afresh
    // The settings whose continue callback is asked before each candidate and between the scan
    // lines of one (a PDF417 symbol's multi-scan, a bar's height); none: never asked. Once it said
    // stop, `stopped` stays set, every step ends early and none asks again.
    const hbxl_settings *host = nullptr;
    mutable bool stopped = false;

    // Whether the search may go on, asking the host.
    bool go_on() const;
};

// Samples from light point s and dark point b along angle to the image border and answers the
// shorter distance at which either profile crosses the middle level; 0 when the host said stop.
double measure_bar_height(const Search &in, Point s, Point b, double angle, double aperture_um);
// Fills the record's symbol end points (caller area 4..7) from its scan line (caller area 0..3).
void scan_symbol_ends(hbx_scanline_result &r, double pixel_size);

// ---- Candidates ----

// What lies beside a candidate, by how often the image changes between dark and light along its
// middle (at most 100 pixels; on a line beside it on either side, the fewer) against across it over
// the same length.
enum class Beside {
    Bars,    // unbroken for a while: the bars of a linear symbol (or too little contrast to tell)
    Rows,    // three times or more, and at least half as often as across: no linear symbol's bars,
             // but perhaps the rows of a PDF417 symbol or a composite component
    Modules, // three times or more, and at least three quarters as often as across: the modules of
             // a matrix symbol, print
    Across,  // all the time, and hardly ever across: a line across the bars of a linear symbol, along
             // which the edges of neighbouring bars lie in line
};
Beside what_lies_beside(const Search &in, const Segment &c);

// Where a read lies across the bars: its first and last edge projected on a scan direction (pixels).
struct ReadSpan {
    double from, to;
};
// A symbol a scan line reads: its symbology, where it lies and its module (pixels), and the end of
// its span where it ends in its own reading order (an EAN/UPC's add-on follows there).
struct SymbolRead {
    int symbology;
    ReadSpan span;
    double module_px;
    double end;
};
// The first symbol the line through `through` at angle u reads (normal pass) that does not end
// before `own` (projected on u) by more than `tolerance` pixels: symbols printed side by side on one
// row are read past (into `read_past`, when given). None when the line reads none there, or only with a
// fault its decoder found.
std::optional<SymbolRead> symbol_reaching(const Search &in, Point through, double u, ReadSpan own, double tolerance,
                                          std::vector<SymbolRead> *read_past = nullptr);

// Decodes one candidate into entry: 0 decoded; -1 rejected; -2 a scan line without length; 2 the
// second line disagrees with the first; 3 (PDF417 pass) the lines read two symbols, one above the
// other, whose bars line up. With `short_of_neighbour`, a normal-pass line that reads and locates
// nothing at all is read again for a DataBar up to the widest quiet zone beyond the candidate.
int decode_candidate(const Search &in, hbx_linear_find_result &entry, const Segment &candidate, int side,
                     bool pdf_pass, const hbxl_scan_settings &scan, bool short_of_neighbour = false);
int pdf417_multiscan(const Search &in, hbx_linear_find_result &entry, int count);
// The PDF417 pass on each half of a candidate, into entry: a composite component's outer edge
// often runs on into the separator pattern below it, where the scan line at that end reads
// nothing. Halves with an end inside an entry found are skipped; whether one decoded as PDF417
// (the pass reads other symbologies too, and a piece of a linear symbol found is no new entry).
bool decode_component_half(std::span<const hbx_linear_find_result> found, const Search &in,
                           hbx_linear_find_result &entry, const Segment &c, const hbxl_scan_settings &scan);
// The same for the part of c beyond an entry found that holds one of its ends (the other end
// outside every entry): a component's edge that runs on into the bars of its linear symbol.
bool component_beyond_found(std::span<const hbx_linear_find_result> found, const Search &in,
                            hbx_linear_find_result &entry, const Segment &c, const hbxl_scan_settings &scan);
// The same for the part of c beyond the top of a linear symbol found that may carry a component
// and that c runs across from end to end: a component's edge tried, and failed, before that
// symbol was found.
bool component_across_found(std::span<const hbx_linear_find_result> found, const Search &in,
                            hbx_linear_find_result &entry, const Segment &c, const hbxl_scan_settings &scan);
// Decodes the candidates of one peak into results; the number of entries produced, those read
// before the continue callback abandoned the search included (in.stopped then). Candidates inside a symbol that an earlier peak read
// (`earlier`, entries with a message) are its bars or lines across them, read already.
int decode_angle_peak(std::span<hbx_linear_find_result> results, const AnglePeak &peak,
                      std::span<const Segment> segments, const Search &in, const hbxl_settings &s,
                      std::span<const hbx_linear_find_result> earlier = {});
// Drops those of the first n entries of results that hold a read another one holds around the same
// middle, keeping the larger outline of the two; the count left.
size_t drop_repeated_reads(std::span<hbx_linear_find_result> results, size_t n);

// ---- Laetus codes across a candidate ----

// Moves points 0 and 1 of q by a pixels away from points 3 and 2, and those by b pixels away from them.
iquad extend_quad(const iquad &q, double a, double b);
// Merges agreeing reads of one code into result (averaged widths, outlines from the reads near the
// first and the second end of the segment, bar height); 0, or -1 when they disagree or the code is skewed.
int merge_laetus_reads(hbx_laetus_result &result, const Search &in, std::span<const LaetusRead> reads, int near_first,
                       int near_second, const LaetusSettings &s);
// Reads a Laetus code on five lines across segment into entry: 0 when entry now holds it (one part of
// kind 5, no polyscan), a negative value otherwise.
int read_laetus_candidate(const Search &in, hbx_linear_find_result &entry, const Segment &segment, double end_ignore,
                          const LaetusSettings &s);

// Whether an end of c lies inside the first part of one of the entries found.
bool inside_found(std::span<const hbx_linear_find_result> found, const Segment &c);
// The same of the entries that read a linear symbol (a message, no Laetus code).
bool inside_read(std::span<const hbx_linear_find_result> found, const Segment &c);
// Offers the candidates of a peak (longest first) to the Laetus reader, into results from n on, until
// one is shorter than "min_height"; the new count, or -1 when the continue callback abandoned the search.
int read_laetus_candidates(std::span<hbx_linear_find_result> results, size_t n,
                           std::span<const Segment *const> candidates, const Search &in, const hbxl_settings &s);

// ---- Results ----

// Drops entries covered by a wider entry of the same symbol and writes the messages; the new count.
int combine_results(std::span<hbx_linear_find_result> entries, int n, double scan_angle);
// The outline of a linear symbol's bars: its part's outline holds the quiet zones the symbol needs
// (corners 0 and 1 at the end of its last bar's zone, 2 and 3 at the start of its first bar's),
// which the outline of a symbol printed beside it on the same row may share. False for entries of
// other kinds (PDF417, stacked rows, pharmacodes) and outlines too short for their zones.
bool bars_outline(const hbx_linear_find_result &e, iquad &bars);
// Whether a pharmacode's bars hold a linear symbol's (outline `bars`): the same bars read as both.
// A pharmacode's spaces alike and bars of two widths are no linear symbol's (see
// pharmacode_widths), but the MSI decoder reads a pharmacode 4096 as "0": the code stands.
bool code_holds_bars(const hbx_laetus_result &code, const iquad &bars);
// Whether the middle of a's first part lies inside b's.
bool centre_inside(const hbx_linear_find_result &a, const hbx_linear_find_result &b);
// Frees entry index, moves the later ones down and answers count - 1.
int remove_result(hbx_linear_find_result *entries, int count, int index);
// Drops overlapping results in favour of the stronger of each pair; the remaining count.
int resolve_overlaps(hbx_linear_find_result *entries, int count);
// Writes entry's message from its polyscan (none where the library gives none).
void write_message(hbx_linear_find_result &entry);
// Joins the rows of stacked DataBar symbols read in different peaks (a symbol's rows turned a
// little apart fall into neighbouring angle bins), each into the entry of the first; the new count.
int join_rows_across_peaks(hbx_linear_find_result *entries, int count);

// Grows entry's parts to hold `count`; ends the process when out of memory.
void reserve_parts(hbx_linear_find_result &entry, uint64_t count);
// Frees entry's Laetus record: a slot that takes a linear symbol is no longer a pharmacode.
void drop_laetus(hbx_linear_find_result &entry);

// ---- The whole search ----

// Edge pixels one Hough transform takes at most where it can be helped: its cost is about its edge
// pixels' votes, some 0.15 s for this many on a busy machine (noise, whose lines run on far).
constexpr long kTransformEdgePixels = 150000;
// Edge pixels in the own rows of one band of a larger image.
constexpr long kBandEdgePixels = 50000;
// Overlaps a band owns at least where its searched rows stay within kTransformEdgePixels: each
// edge pixel of a dense map is then searched about one and a half times at any size, where bands
// owning a single overlap searched it twice at 4096 pixels a side and some 1.6 times at 1024.
constexpr int kBandOverlaps = 2;

// Rows [top, bottom) of the edge map searched by one transform; the segments whose upper end lies
// in rows [from, to) are its own. A strip of columns is planned alike: columns [top, bottom), the
// segments whose left end lies in columns [from, to) its own.
struct Band {
    int top = 0, bottom = 0, from = 0, to = 0;
};
// The part of the edge map one transform searches: the rows of a band within the columns of a strip.
struct Tile {
    Band columns, rows;
};
// The bands of an edge map of row_edges.size() rows holding row_edges[y] edge pixels each: their
// own rows hold about 50,000 edge pixels (and are at least kBandOverlaps overlaps), each searched
// `overlap` rows further down, and the rows each searches hold no more than kTransformEdgePixels
// where a row less would help (dense edges give bands of fewer own rows, down to one). What a band owns begins
// `gap` rows below its top: a piece of a line that runs on above the top has its upper end within
// the largest gap of it.
std::vector<Band> plan_bands(std::span<const long> row_edges, int overlap, int gap);
// The tiles of an edge map (8-bit, non-zero at an edge pixel): strips of columns, each as wide as
// lets its bands own kBandOverlaps overlaps of rows (kTransformEdgePixels / (kBandOverlaps + 1) /
// `overlap` edge pixels in any row of the columns it searches) and owning `overlap` columns or
// more, each searched `overlap` columns further right; the bands of each strip by plan_bands over
// its columns. Every edge pixel is then searched by about one and a half transforms however wide
// the map, where bands alone across a dense map of thousands of edge pixels a row owned a row each
// and searched each row some `overlap` times.
// Strip by strip, band by band within a strip.
std::vector<Tile> plan_tiles(int rows, int cols, const uint8_t *edges, size_t step, int overlap, int gap);

// The Canny edge map of the high byte of the image with the settings' thresholds and aperture, row
// by row, 255 on an edge and 0 elsewhere: found whole (band_rows 0), or `band_rows` rows at a
// time with the continue callback of s asked between (the same pixels). False when it said stop;
// throws on OpenCV failure.
bool edge_map(const img &image, const hbxl_settings &s, int band_rows, std::vector<uint8_t> &edges);
// Segments of the image by edge map and probabilistic Hough transform; throws on OpenCV failure.
// The edge map of a large image is searched in bands, the continue callback of s asked before each:
// when it says stop, no segments, and *abandoned (when given) is set.
std::vector<Segment> hough_segments(const img &image, const hbxl_settings &s, int scale, bool *abandoned = nullptr);
// Runs the search into results, keeping what candidates share in memo; the number found (before
// overlap resolution).
int find_barcodes_run(std::span<hbx_linear_find_result> results, const hbxl_image_input &input,
                      const hbxl_settings &s, const hbx_visual_cbs *ops, ScanMemo &memo);
// The whole export: settings checks, search and overlap resolution; the scan lines it took into
// `counts` when given.
int find_barcodes(hbx_linear_find_result *results, int32_t max_results, const hbxl_image_input *input,
                  const hbx_visual_cbs *ops, ScanCounts *counts = nullptr);

} // namespace hbx::linear_finder

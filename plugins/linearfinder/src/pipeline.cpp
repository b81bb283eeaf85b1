// The search of one image: optional enlargement, edge map, probabilistic Hough segments, angle
// peaks and the decoding of each peak, then the resolution of overlapping results.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <hbx/fmt.h>
#include <hbx/image/owned_img.hpp>
#include <hbx/interp.h>
#include <hbx/threshold.h>

#include "finder.h"

namespace hbx::linear_finder {

namespace {

// 255 where the two-level image changes from its left or upper neighbour.
cv::Mat sauvola_edges(const img &image, int window, double k)
{
    hbx::OwnedImg b;
    sauvola(b.get(), &image, window, k);
    cv::Mat edges(image.height, image.width, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const uint16_t v = b.at(x, y);
            const bool left = x > 0 && b.at(x - 1, y) != v;
            const bool up = y > 0 && b.at(x, y - 1) != v;
            if (left || up)
                edges.at<uint8_t>(y, x) = 255;
        }
    return edges;
}

// The high byte of every pixel, the image the Canny edges are found in.
cv::Mat high_byte(const img &image)
{
    cv::Mat high(image.height, image.width, CV_8UC1);
    for (int y = 0; y < image.height; ++y) {
        const uint16_t *row = image.data + size_t(y) * size_t(image.width);
        auto *out = high.ptr<uint8_t>(y);
        for (int x = 0; x < image.width; ++x)
            out[x] = static_cast<uint8_t>(row[x] >> 8);
    }
    return high;
}

// Pixels whose gradients and edge candidates are found between two asks where the edge map is
// found in bands: some 30 ms of process CPU on a band of noise.
constexpr long kEdgeBandPixels = 1L << 20;
// Candidates joined to the edges between two asks while the weak edges are followed.
constexpr long kFollowedPerAsk = 1L << 20;

// Marks of the edge map while it is found in bands.
constexpr uint8_t kWeak = 1, kEdge = 255;

// cv::Canny of the whole image, with the pixels it finds in one parallel section: 0.4-0.6 s of
// process CPU on a 4096 x 4096 frame of noise. Found in bands of `band_rows` rows instead (above
// 0), the host asked before each: each band's gradients (OpenCV's own Sobel, which reads the rows
// beside the band) and the candidates that pass the non-maximum suppression (cv::Canny of the band
// with both thresholds at the lower one, a row more above and below so that each own row sees its
// neighbours), then the weak candidates joined to the strong ones across the whole frame. The
// result is the same pixels: the edges Canny keeps are the candidates 8-connected through
// candidates to one above the upper threshold, whatever order they are followed in. Apertures of
// 7 pixels, whose gradients OpenCV scales down, are found whole. False when the host said stop.
bool canny_edges(const cv::Mat &high, const hbxl_settings &s, int band_rows, cv::Mat &edges)
{
    const int aperture = s.canny_aperture_size;
    if (band_rows <= 0 || (aperture != 3 && aperture != 5)) {
        cv::Canny(high, edges, s.canny_threshold1, s.canny_threshold2, aperture, false);
        return true;
    }
    // As cv::Canny takes its thresholds: in either order, the magnitude |dx| + |dy| above each.
    const int low = std::min(s.canny_threshold1, s.canny_threshold2);
    const int strong = std::max(s.canny_threshold1, s.canny_threshold2);
    edges.create(high.size(), CV_8UC1);
    cv::Mat dx, dy, candidates;
    for (int top = 0; top < high.rows; top += band_rows) {
        if (!may_go_on(s))
            return false;
        const int bottom = std::min(high.rows, top + band_rows);
        const int above = std::max(0, top - 1), below = std::min(high.rows, bottom + 1);
        const cv::Mat rows = high.rowRange(above, below);
        cv::Sobel(rows, dx, CV_16S, 1, 0, aperture, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(rows, dy, CV_16S, 0, 1, aperture, 1, 0, cv::BORDER_REPLICATE);
        cv::Canny(dx, dy, candidates, low, low, false);
        for (int y = top; y < bottom; ++y) {
            const uint8_t *c = candidates.ptr<uint8_t>(y - above);
            const int16_t *gx = dx.ptr<int16_t>(y - above), *gy = dy.ptr<int16_t>(y - above);
            uint8_t *e = edges.ptr<uint8_t>(y);
            for (int x = 0; x < high.cols; ++x)
                e[x] = c[x] == 0 ? 0 : std::abs(int(gx[x])) + std::abs(int(gy[x])) > strong ? kEdge : kWeak;
        }
    }
    // Only a weak candidate beside an edge starts a chain: the strong ones, most of the edges of
    // texture, have nothing to follow unless a weak one lies beside them, which this finds. Edges
    // made behind the scan are followed from where they were made.
    std::vector<cv::Point> grown; // edges whose neighbours are still to be followed
    long followed = 0;
    const auto beside_edge = [&](int x, int y) {
        for (int v = std::max(0, y - 1); v <= std::min(high.rows - 1, y + 1); ++v) {
            const uint8_t *e = edges.ptr<uint8_t>(v);
            for (int u = std::max(0, x - 1); u <= std::min(high.cols - 1, x + 1); ++u)
                if (e[u] == kEdge)
                    return true;
        }
        return false;
    };
    for (int top = 0; top < high.rows; top += band_rows) {
        if (!may_go_on(s))
            return false;
        for (int y = top; y < std::min(high.rows, top + band_rows); ++y) {
            uint8_t *row = edges.ptr<uint8_t>(y);
            for (uint8_t *w = row; (w = static_cast<uint8_t *>(std::memchr(w, kWeak, size_t(row + high.cols - w)))) != nullptr; ++w) {
                const int x = int(w - row);
                if (!beside_edge(x, y))
                    continue;
                *w = kEdge;
                grown.emplace_back(x, y);
                for (; !grown.empty(); ++followed) {
                    if (followed % kFollowedPerAsk == 0 && followed > 0 && !may_go_on(s))
                        return false;
                    const cv::Point p = grown.back();
                    grown.pop_back();
                    for (int v = std::max(0, p.y - 1); v <= std::min(high.rows - 1, p.y + 1); ++v) {
                        uint8_t *e = edges.ptr<uint8_t>(v);
                        for (int u = std::max(0, p.x - 1); u <= std::min(high.cols - 1, p.x + 1); ++u)
                            if (e[u] == kWeak) {
                                e[u] = kEdge;
                                grown.emplace_back(u, v);
                            }
                    }
                }
            }
        }
    }
    // Weak candidates joined to no edge are none.
    for (int top = 0; top < high.rows; top += band_rows) {
        if (!may_go_on(s))
            return false;
        cv::Mat rows = edges.rowRange(top, std::min(high.rows, top + band_rows));
        cv::threshold(rows, rows, kWeak, kEdge, cv::THRESH_BINARY);
    }
    return true;
}

// Images up to this many pixels (after the enlargement) and edge pixels are searched by one
// transform, as they always were: a 1280 x 960 frame enlarged twice, or a 2048 x 2048 sheet of
// linear symbols.
constexpr double kOneTransformPixels = 2560.0 * 1920.0;

// Rows of the bands the edge map of an image this large is found in; 0: the whole image at once.
int edge_band_rows(int width, int height)
{
    if (double(width) * height <= kOneTransformPixels)
        return 0;
    return int(std::max(1L, kEdgeBandPixels / std::max(width, 1)));
}

// Squares of the edge map judged for texture, pixels a side.
constexpr int kTextureBlock = 32;
// A square whose edge pixels hold this share of its pixels or more, and whose edges' directions
// agree less than this (the length of the mean of their doubled-angle unit vectors: 1 all alike, 0
// every way alike), is texture.
constexpr double kTextureDensity = 0.15;
constexpr double kTextureAgreement = 0.25;

// A square judged texture between two squares of bars that agree, on opposite sides of it across
// the bars (the pair of neighbours, along a row, a column or a diagonal of squares, nearest the
// bars' edge direction), whose own edges, however few agree, run along those bars (their
// doubled-angle means within twice this), and beside no other square of texture, is a piece of
// the symbol those bars belong to. The row address patterns and codewords of a short PDF417 row
// give a square or two below the agreement of texture, and cleared, they cut the symbol's rows: a
// sheet of 84 MicroPDF417 lost one at three places of fourteen.
constexpr double kAlongBarsDegrees = 15;

namespace {

// What clear_texture weighs of one square of the edge map.
struct Square {
    long count = 0;
    double c = 0, d = 0; // summed doubled-angle unit vectors
    bool dense = false;

    bool texture() const { return dense && std::hypot(c, d) < kTextureAgreement * double(count); }
    bool bars() const { return dense && !texture(); }
};

// Whether the doubled-angle directions (c1, d1) and (c2, d2) lie within 2 * kAlongBarsDegrees of
// each other.
bool directions_agree(double c1, double d1, double c2, double d2)
{
    const double n = std::hypot(c1, d1) * std::hypot(c2, d2);
    return n > 0 && (c1 * c2 + d1 * d2) / n >= std::cos(2 * kAlongBarsDegrees * std::numbers::pi / 180);
}

// Whether texture square (i, j) of the grid (rows x cols, row-major) lies between agreeing bars.
bool between_bars(const std::vector<Square> &grid, int rows, int cols, int i, int j)
{
    const auto at = [&](int r, int c) -> const Square * {
        return r >= 0 && r < rows && c >= 0 && c < cols ? &grid[size_t(r) * size_t(cols) + size_t(c)] : nullptr;
    };
    for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj)
            if ((di != 0 || dj != 0) && at(i + di, j + dj) != nullptr && at(i + di, j + dj)->texture())
                return false;
    const Square &own = *at(i, j);
    // Pairs of opposite neighbours, (row, column) steps at 0, 45, 90 and 135 degrees (y down).
    const int pairs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}};
    for (int k = 0; k < 4; ++k) {
        const Square *a = at(i + pairs[k][0], j + pairs[k][1]), *b = at(i - pairs[k][0], j - pairs[k][1]);
        if (a == nullptr || b == nullptr || !a->bars() || !b->bars() || !directions_agree(a->c, a->d, b->c, b->d))
            continue;
        // The bars' edge direction, -90 to 90 degrees: the pair across them lies nearest it.
        const double across = std::atan2(a->d + b->d, a->c + b->c) / 2;
        if (int(std::lround(across / (std::numbers::pi / 4)) + 4) % 4 == k &&
            directions_agree(own.c, own.d, a->c + b->c, a->d + b->d))
            return true;
    }
    return false;
}

// Adds the edge pixels of `cell` (pixels of the edge map) to q: their count and their gradients'
// doubled-angle unit vectors, from gx and gy, whose pixel (0, 0) is the map's `origin`.
void add_directions(Square &q, const cv::Mat &edges, const cv::Mat &gx, const cv::Mat &gy, cv::Rect cell,
                    cv::Point origin)
{
    for (int y = cell.y; y < cell.y + cell.height; ++y) {
        const uint8_t *e = edges.ptr<uint8_t>(y);
        const int16_t *px = gx.ptr<int16_t>(y - origin.y) - origin.x, *py = gy.ptr<int16_t>(y - origin.y) - origin.x;
        for (int x = cell.x; x < cell.x + cell.width; ++x) {
            if (e[x] == 0)
                continue;
            ++q.count;
            const double u = px[x], v = py[x], m = u * u + v * v;
            if (m > 0) {
                q.c += (u * u - v * v) / m;
                q.d += 2 * u * v / m;
            }
        }
    }
}

} // namespace

// Clears the squares of texture from the edge map: noise, checkerboards, the modules of matrix
// symbols. The bars of a linear symbol give edges of one direction in every square they fill
// (0.4 to 1 at 2 to 8 pixels a module, turned, blurred, photographed; a PDF417 symbol's rows and a
// stacked symbol's separators leave a square or two below 0.25 at most, its bars go on beside
// them), while noise and checkerboards stay below 0.16 and the squares of a matrix symbol mostly
// below 0.25. Texture gives dense edges every way, from which the transform walks lines far across
// it: a 4096 x 4096 frame of noise took 9 s of the transform and 13 s of scan lines. A square
// between bars is kept (`between_bars`). The host is asked between rows of squares; false when it
// said stop.
bool clear_texture(cv::Mat &edges, const cv::Mat &high, const hbxl_settings &s)
{
    const int b = kTextureBlock;
    const int rows = (edges.rows + b - 1) / b, cols = (edges.cols + b - 1) / b;
    std::vector<Square> grid(size_t(rows) * size_t(cols));
    cv::Mat gx, gy;
    for (int i = 0; i < rows; ++i) {
        if (!may_go_on(s))
            return false;
        const int top = i * b, h = std::min(b, edges.rows - top);
        // The rows of squares alone, with their neighbours above and below for the gradient.
        const cv::Mat strip = high.rowRange(top, top + h);
        cv::Sobel(strip, gx, CV_16S, 1, 0, 3);
        cv::Sobel(strip, gy, CV_16S, 0, 1, 3);
        for (int j = 0; j < cols; ++j) {
            const int left = j * b, w = std::min(b, edges.cols - left);
            Square &q = grid[size_t(i) * size_t(cols) + size_t(j)];
            add_directions(q, edges, gx, gy, cv::Rect(left, top, w, h), cv::Point(0, top));
            q.dense = q.count >= kTextureDensity * w * h;
        }
    }
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (grid[size_t(i) * size_t(cols) + size_t(j)].texture() && !between_bars(grid, rows, cols, i, j))
                edges(cv::Rect(j * b, i * b, std::min(b, edges.cols - j * b), std::min(b, edges.rows - i * b))).setTo(0);
    return true;
}

struct HoughArgs {
    double rho = 1, theta = 1;
    int threshold = 0;
    double min_length = 0, max_gap = 0;
};

std::vector<cv::Vec4i> transform(const cv::Mat &edges, const HoughArgs &a)
{
    std::vector<cv::Vec4i> lines;
    cv::HoughLinesP(edges, lines, a.rho, a.theta, a.threshold, a.min_length, a.max_gap);
    return lines;
}

// Whether the segment from lo to hi (rows, or columns) is kept from band b, the bands before it
// having searched up to `searched`: its own, or a piece of a longer one that runs on beyond them.
bool kept(int lo, int hi, const Band &b, int searched)
{
    return (lo >= b.from && lo < b.to) || (lo < b.from && hi >= searched);
}

// Whether segment l runs along the rows of pixels, within 14 degrees.
bool along_rows(const cv::Vec4i &l)
{
    return 4 * std::abs(l[3] - l[1]) <= std::abs(l[2] - l[0]);
}

// Whether a segment of `known` (along the rows of pixels, sorted by their middles' rows) lies
// within a pixel of l, beside any part of it: a short line of a tile is not kept again from a piece.
bool covered(const cv::Vec4i &l, const std::vector<cv::Vec4i> &known)
{
    const int twice_y = l[1] + l[3];
    const int lo = std::min(l[0], l[2]), hi = std::max(l[0], l[2]);
    auto k = std::lower_bound(known.begin(), known.end(), twice_y - 2,
                              [](const cv::Vec4i &p, int y) { return p[1] + p[3] < y; });
    for (; k != known.end() && (*k)[1] + (*k)[3] <= twice_y + 2; ++k) {
        const int overlap = std::min(hi, std::max((*k)[0], (*k)[2])) - std::max(lo, std::min((*k)[0], (*k)[2]));
        if (overlap > 0)
            return true;
    }
    return false;
}

// The segments of the rows `r` of strip `c` of the edge map that are theirs (the rows before
// searched up to `searched_rows`, the columns up to `searched_columns`), added to `lines`; with
// `known`, only those along the rows of pixels that no segment in it covers.
void search_tile(const cv::Mat &edges, const HoughArgs &a, const Band &c, const Band &r, int searched_rows,
                 int searched_columns, const std::vector<cv::Vec4i> *known, std::vector<cv::Vec4i> &lines)
{
    const cv::Rect area(c.top, r.top, c.bottom - c.top, r.bottom - r.top);
    for (cv::Vec4i l : transform(edges(area), a)) {
        l[0] += c.top;
        l[2] += c.top;
        l[1] += r.top;
        l[3] += r.top;
        if (kept(std::min(l[1], l[3]), std::max(l[1], l[3]), r, searched_rows) &&
            kept(std::min(l[0], l[2]), std::max(l[0], l[2]), c, searched_columns) &&
            (known == nullptr || (along_rows(l) && !covered(l, *known))))
            lines.push_back(l);
    }
}

// The rows `r` of strip `c`, whose own segments are lines[first...], searched again in pieces
// owning `own` rows each, and their lines along the rows of pixels beside none of the tile's added:
// a line along the pixel columns of a tall tile gathers the votes of every symbol above and below
// it, and once over the threshold, though each symbol's piece of it is shorter than a segment, it
// takes the edge pixels of the lines along the rows of pixels, which read stacked symbols at a few
// pixels a module. False when the callback said stop.
bool search_pieces(const cv::Mat &edges, const HoughArgs &a, const Band &c, const Band &r, int own, int overlap,
                   int gap, int searched_rows, int searched_columns, size_t first, const hbxl_settings &s,
                   std::vector<cv::Vec4i> &lines)
{
    std::vector<cv::Vec4i> known;
    for (size_t i = first; i < lines.size(); ++i)
        if (along_rows(lines[i]))
            known.push_back(lines[i]);
    std::sort(known.begin(), known.end(),
              [](const cv::Vec4i &p, const cv::Vec4i &q) { return p[1] + p[3] < q[1] + q[3]; });
    int piece_searched = searched_rows;
    for (int top = r.top;; top += own) {
        const bool last = top + own + overlap >= r.bottom; // the rest lies in this piece's overlap
        Band piece;
        piece.top = top;
        piece.bottom = last ? r.bottom : top + own + overlap;
        piece.from = top == r.top ? r.from : top + gap;
        piece.to = last ? r.to : top + own + gap;
        if (!may_go_on(s))
            return false;
        search_tile(edges, a, c, piece, piece_searched, searched_columns, &known, lines);
        piece_searched = piece.bottom;
        if (last)
            return true;
    }
}

// The stretches of `used` (one flag a row or column) holding nonzeros, each ending where `gap`
// zeros follow (a stretch no segment bridges), as bands of their own.
std::vector<Band> nonzero_stretches(std::span<const uint8_t> used, int gap)
{
    const int n = int(used.size());
    std::vector<Band> out;
    for (int x = 0; x < n;) {
        if (used[size_t(x)] == 0) {
            ++x;
            continue;
        }
        const int first = x;
        for (int blank = 0; x < n && blank < gap; ++x)
            blank = used[size_t(x)] != 0 ? 0 : blank + 1;
        int end = x;
        while (end > first && used[size_t(end) - 1] == 0)
            --end;
        out.push_back(Band{first, end, first, end});
    }
    return out;
}

// The rows `r` of strip `c` of the map (a tile, or the whole map searched by one transform), whose
// own segments are lines[first...]: each stretch of its columns holding edge pixels between blank
// stretches no segment bridges, whose edge pixels lie in several stretches of rows apart from each
// other, together more than twice as tall as it is wide (a column of symbols), searched again in
// pieces as a tall tile is, each line kept as the tile keeps its own. The lines across the blank
// stretches still gather the votes of the edge pixels on them: beside a column of symbols alone
// nothing adds to the lines along the rows of pixels (on a 2048 x 2048 frame 14 MicroPDF417 of 3
// pixels a module 40 pixels apart, each read alone, read 2 to 13 in their column). A single tall
// symbol is left as it was. False when the callback said stop.
bool search_columns_in_pieces(const cv::Mat &edges, const HoughArgs &a, const Band &c, const Band &r, int overlap,
                              int gap, int searched_rows, int searched_columns, size_t first, const hbxl_settings &s,
                              std::vector<cv::Vec4i> &lines)
{
    const cv::Mat tile = edges(cv::Rect(c.top, r.top, c.bottom - c.top, r.bottom - r.top));
    // The columns holding edge pixels, a pass over the tile (cv::reduce took most of a millisecond
    // a megapixel).
    std::vector<uint8_t> in_column(size_t(tile.cols), 0), in_row(size_t(tile.rows), 0);
    for (int y = 0; y < tile.rows; ++y) {
        const uint8_t *e = tile.ptr<uint8_t>(y);
        for (int x = 0; x < tile.cols; ++x)
            in_column[size_t(x)] |= e[x];
    }
    for (const Band &stretch : nonzero_stretches(in_column, gap)) {
        const int own = std::max(stretch.bottom - stretch.top, overlap);
        if (tile.rows <= 2 * own)
            continue;
        for (int y = 0; y < tile.rows; ++y) {
            const uint8_t *e = tile.ptr<uint8_t>(y);
            in_row[size_t(y)] =
                std::any_of(e + stretch.top, e + stretch.bottom, [](uint8_t v) { return v != 0; }) ? 1 : 0;
        }
        const std::vector<Band> parts = nonzero_stretches(in_row, gap);
        if (parts.size() < 2 || parts.back().bottom - parts.front().top <= 2 * own)
            continue;
        // In the map's places, with the tile's own rows and columns.
        const Band columns{c.top + stretch.top, c.top + stretch.bottom, c.from, c.to};
        const Band rows{r.top + parts.front().top, r.top + parts.back().bottom, r.from, r.to};
        if (!search_pieces(edges, a, columns, rows, own, overlap, gap, searched_rows, searched_columns, first, s,
                           lines))
            return false;
    }
    return true;
}

// The transform of a large edge map tile by tile, the continue callback asked before each tile.
// A segment that spans `overlap` - `gap` rows and columns or fewer lies whole in the tile that owns
// its upper end's row and its left end's column and is kept from there only. A longer one is kept
// as its piece in that tile and, from each tile below or right of that it runs into, as the piece
// that runs on beyond the rows (columns) the tiles above (left) searched.
// False when the callback said stop.
bool banded_transform(const cv::Mat &edges, const HoughArgs &a, int overlap, int gap, const hbxl_settings &s,
                      std::vector<cv::Vec4i> &lines)
{
    const std::vector<Tile> tiles = plan_tiles(edges.rows, edges.cols, edges.ptr<uint8_t>(), edges.step, overlap, gap);
    int searched_columns = 0; // columns the strips before this tile's searched
    int searched_rows = 0;    // rows the bands so far in this tile's strip searched
    for (size_t k = 0; k < tiles.size(); ++k) {
        const Band &c = tiles[k].columns, &r = tiles[k].rows;
        if (k > 0 && tiles[k - 1].columns.top != c.top) {
            searched_columns = tiles[k - 1].columns.bottom;
            searched_rows = 0;
        }
        if (!may_go_on(s))
            return false;
        const size_t first = lines.size();
        search_tile(edges, a, c, r, searched_rows, searched_columns, nullptr, lines);
        // A tile much taller than wide again in pieces about as tall as it is wide: in a narrow
        // strip of the edge map as tall as a sheet, the lines along the pixel columns gather the
        // votes of every symbol in the column. In a wider one, a column of symbols alone in it so.
        const int width = c.bottom - c.top;
        if (r.bottom - r.top > 2 * width
                ? !search_pieces(edges, a, c, r, std::max(width, overlap), overlap, gap, searched_rows,
                                 searched_columns, first, s, lines)
                : !search_columns_in_pieces(edges, a, c, r, overlap, gap, searched_rows, searched_columns, first, s,
                                            lines))
            return false;
        searched_rows = r.bottom;
    }
    return true;
}

} // namespace

std::vector<Band> plan_bands(std::span<const long> row_edges, int overlap, int gap)
{
    const int rows = int(row_edges.size());
    std::vector<long> before(row_edges.size() + 1, 0); // edge pixels above each row
    for (int y = 0; y < rows; ++y)
        before[size_t(y) + 1] = before[size_t(y)] + row_edges[size_t(y)];
    const auto in_rows = [&](int from, int to) { return before[size_t(std::min(to, rows))] - before[size_t(from)]; };
    std::vector<Band> bands;
    int top = 0;
    while (top < rows) {
        int end = top + 1;
        while (end < rows && (end - top < kBandOverlaps * overlap || in_rows(top, end) < kBandEdgePixels) &&
               in_rows(top, end + 1 + overlap) <= kTransformEdgePixels)
            ++end;
        if (rows - end < overlap)
            end = rows; // the rest lies in this band's overlap anyway
        Band b;
        b.top = top;
        b.bottom = std::min(rows, end + overlap);
        b.from = top == 0 ? 0 : top + gap;
        b.to = end == rows ? rows : end + gap;
        bands.push_back(b);
        top = end;
    }
    return bands;
}

std::vector<Tile> plan_tiles(int rows, int cols, const uint8_t *edges, size_t step, int overlap, int gap)
{
    std::vector<Tile> tiles;
    if (rows < 1 || cols < 1 || edges == nullptr)
        return tiles;
    // Edge pixels a row of a strip may hold: its bands own kBandOverlaps overlaps, so that each row
    // is searched some one and a half times, each column a little more (strips of several hundred
    // columns), at any size. A frame of symbols alone mostly stays one strip.
    const long cap = std::max(1L, kTransformEdgePixels / ((kBandOverlaps + 1) * std::max(overlap, 1)));
    const cv::Mat map(rows, cols, CV_8UC1, const_cast<uint8_t *>(edges), step);
    std::vector<long> in_row(static_cast<size_t>(rows)); // edge pixels of each row in the columns searched
    // Where no row holds more, every column fits the one strip: no need to go column by column.
    for (int y = 0; y < rows; ++y)
        in_row[size_t(y)] = cv::countNonZero(map.row(y));
    if (*std::max_element(in_row.begin(), in_row.end()) <= cap) {
        Band strip;
        strip.bottom = strip.to = cols;
        for (const Band &b : plan_bands(in_row, overlap, gap))
            tiles.push_back(Tile{strip, b});
        return tiles;
    }
    // Column by column, contiguous.
    cv::Mat by_column;
    cv::transpose(map, by_column);
    const auto fits = [&](int x) {
        const uint8_t *e = by_column.ptr<uint8_t>(x);
        for (int y = 0; y < rows; ++y)
            if (e[y] != 0 && in_row[size_t(y)] >= cap)
                return false;
        return true;
    };
    const auto add = [&](int x) {
        const uint8_t *e = by_column.ptr<uint8_t>(x);
        for (int y = 0; y < rows; ++y)
            in_row[size_t(y)] += e[y] != 0 ? 1 : 0;
    };
    int left = 0;
    while (left < cols) {
        std::fill(in_row.begin(), in_row.end(), 0L);
        int end = left, right = left; // own columns [left, end), searched [left, right)
        while (end < cols) {
            const int need = std::min(cols, end + 1 + overlap);
            while (right < need && (end - left < overlap || fits(right)))
                add(right++);
            if (right < need)
                break;
            end = right == cols ? cols : end + 1; // the rest lies in this strip's overlap anyway
        }
        Band strip;
        strip.top = left;
        strip.bottom = right;
        strip.from = left == 0 ? 0 : left + gap;
        strip.to = end == cols ? cols : end + gap;
        for (const Band &b : plan_bands(in_row, overlap, gap))
            tiles.push_back(Tile{strip, b});
        left = end;
    }
    return tiles;
}

bool edge_map(const img &image, const hbxl_settings &s, int band_rows, std::vector<uint8_t> &edges)
{
    cv::Mat map;
    if (!canny_edges(high_byte(image), s, band_rows, map))
        return false;
    edges.assign(map.datastart, map.dataend);
    return true;
}

namespace {

// The edge map the segments were drawn from, cleared of texture, kept for the search by places.
struct SegmentMap {
    cv::Mat edges, high; // of the enlarged image
    int zoom = 1;
    HoughArgs args;
    int overlap = 0, gap = 0; // of banded_transform
};

// The segments of the image, as hough_segments; with `map`, the edge map they came from.
// A line of the transform of the edge map's pixels from `at` on, as a segment of the image.
Segment segment_of(const cv::Vec4i &l, cv::Point at, int zoom)
{
    Segment seg;
    seg.x0 = (l[0] + at.x) / zoom;
    seg.y0 = (l[1] + at.y) / zoom;
    seg.x1 = (l[2] + at.x) / zoom;
    seg.y1 = (l[3] + at.y) / zoom;
    return seg;
}

std::vector<Segment> segments_of(const img &image, const hbxl_settings &s, int scale, bool *abandoned,
                                 SegmentMap *map)
{
    if (abandoned != nullptr)
        *abandoned = false;
    const int z = std::max(s.hough_zoom, 1);
    const double zs = double(z) * scale;
    hbx::OwnedImg enlarged;
    const img *src = &image;
    if (z > 1) {
        const irect all{0, 0, image.width - 1, image.height - 1};
        resample_area(enlarged.get(), &image, &all, image.width * z, image.height * z, bilinear_interp);
        src = enlarged.get();
    }
    const cv::Mat high = high_byte(*src);
    cv::Mat edges;
    if (s.sauvola_enable != 0)
        edges = sauvola_edges(*src, int(s.sauvola_window * zs), s.sauvola_k);
    else if (!canny_edges(high, s, edge_band_rows(high.cols, high.rows), edges)) {
        if (abandoned != nullptr)
            *abandoned = true;
        return {};
    }
    HoughArgs a;
    a.rho = s.hough_rho;
    a.theta = s.hough_theta;
    a.threshold = int(s.hough_quality_threshold * zs);
    a.min_length = s.hough_minimal_length * zs;
    a.max_gap = s.hough_max_gap * zs;
    // A large image in tiles, so that the host is asked within its transform. A segment up to
    // twice the longer of a shortest segment and a line of as many points as the threshold asks
    // for lies whole in one tile (and a piece of a longer line still gets its votes); its upper
    // (left) end may lie a gap below (right of) the rows (columns) the tile owns.
    const double gap = std::ceil(std::max(a.max_gap, 0.0)) + 1;
    const double overlap = 2 * std::ceil(std::max(a.min_length, double(a.threshold))) + gap;
    long count = cv::countNonZero(edges);
    if (count > kTransformEdgePixels) {
        if (!clear_texture(edges, high, s)) {
            if (abandoned != nullptr)
                *abandoned = true;
            return {};
        }
        count = cv::countNonZero(edges);
    }
    std::vector<cv::Vec4i> lines;
    if ((double(edges.rows) * edges.cols <= kOneTransformPixels && count <= kTransformEdgePixels) ||
        !(2 * overlap < edges.rows)) {
        lines = transform(edges, a);
        const Band columns{0, edges.cols, 0, edges.cols}, rows{0, edges.rows, 0, edges.rows};
        if (!search_columns_in_pieces(edges, a, columns, rows, int(overlap), int(gap), 0, 0, 0, s, lines)) {
            if (abandoned != nullptr)
                *abandoned = true;
            return {};
        }
    } else if (!banded_transform(edges, a, int(overlap), int(gap), s, lines)) {
        if (abandoned != nullptr)
            *abandoned = true;
        return {};
    }
    std::vector<Segment> out;
    out.reserve(lines.size());
    for (const cv::Vec4i &l : lines)
        out.push_back(segment_of(l, {}, z));
    if (map != nullptr) {
        map->edges = std::move(edges);
        map->high = high;
        map->zoom = z;
        map->args = a;
        map->overlap = int(overlap);
        map->gap = int(gap);
    }
    return out;
}

// Cells, pixels a side, in which the segments outside the symbols read are gathered into places.
constexpr int kPlaceCell = 32;

// Cells crossed by segments outside the symbols read, 8-connected, and what lies in them.
struct Place {
    std::vector<int> cells; // row-major in the grid of kPlaceCell
    cv::Rect box;           // image pixels of its cells
    int segments = 0;       // whose middle lies in its cells
};

// The grid of cells over an image.
struct PlaceGrid {
    int cols = 0, rows = 0;

    PlaceGrid(int width, int height) : cols((width + kPlaceCell - 1) / kPlaceCell), rows((height + kPlaceCell - 1) / kPlaceCell) {}
    int at(double x, double y) const
    {
        const int i = std::clamp(int(std::floor(y / kPlaceCell)), 0, rows - 1);
        const int j = std::clamp(int(std::floor(x / kPlaceCell)), 0, cols - 1);
        return i * cols + j;
    }
};

// The places of the segments outside the symbols read, most segments first: each a few symbols at
// most, apart from the rest of the frame. A place covering more than a quarter of the frame (stripes,
// print) is none; nor is one with fewer segments than a peak needs, nor one holding every segment
// outside the reads (the frame's own histogram was of those already).
std::vector<Place> places_apart(std::span<const Segment> segments, std::span<const hbx_linear_find_result> read,
                                int width, int height, int threshold)
{
    const PlaceGrid grid(width, height);
    std::vector<int> owner(size_t(grid.cols) * size_t(grid.rows), -1); // -2: crossed, place not yet known
    std::vector<int> middles;                                          // cell of each segment outside the reads
    for (const Segment &g : segments) {
        if (inside_read(read, g))
            continue;
        const double length = std::hypot(g.x1 - g.x0, g.y1 - g.y0);
        const int steps = std::max(1, int(std::ceil(length / (kPlaceCell / 4.0))));
        for (int k = 0; k <= steps; ++k) {
            const double f = double(k) / steps;
            owner[size_t(grid.at(g.x0 + f * (g.x1 - g.x0), g.y0 + f * (g.y1 - g.y0)))] = -2;
        }
        middles.push_back(grid.at((g.x0 + g.x1) / 2, (g.y0 + g.y1) / 2));
        owner[size_t(middles.back())] = -2;
    }
    std::vector<Place> places;
    std::vector<int> todo;
    for (size_t first = 0; first < owner.size(); ++first) {
        if (owner[first] != -2)
            continue;
        Place p;
        const int id = int(places.size());
        owner[first] = id;
        todo.assign(1, int(first));
        int top = grid.rows, bottom = -1, left = grid.cols, right = -1;
        while (!todo.empty()) {
            const int c = todo.back();
            todo.pop_back();
            p.cells.push_back(c);
            const int i = c / grid.cols, j = c % grid.cols;
            top = std::min(top, i), bottom = std::max(bottom, i), left = std::min(left, j), right = std::max(right, j);
            for (int v = std::max(0, i - 1); v <= std::min(grid.rows - 1, i + 1); ++v)
                for (int u = std::max(0, j - 1); u <= std::min(grid.cols - 1, j + 1); ++u)
                    if (int &o = owner[size_t(v) * size_t(grid.cols) + size_t(u)]; o == -2) {
                        o = id;
                        todo.push_back(v * grid.cols + u);
                    }
        }
        p.box = cv::Rect(left * kPlaceCell, top * kPlaceCell, (right - left + 1) * kPlaceCell,
                         (bottom - top + 1) * kPlaceCell) &
                cv::Rect(0, 0, width, height);
        places.push_back(std::move(p));
    }
    for (const int c : middles)
        ++places[size_t(owner[size_t(c)])].segments;
    const double quarter = double(width) * height / 4;
    std::erase_if(places, [&](const Place &p) {
        return double(p.box.area()) > quarter || p.segments < threshold || p.segments >= int(middles.size());
    });
    std::stable_sort(places.begin(), places.end(), [](const Place &a, const Place &b) { return a.segments > b.segments; });
    return places;
}

// The pixels of the map's edge image in the cell c of the grid over the image.
cv::Rect cell_pixels(const SegmentMap &map, const PlaceGrid &grid, int c)
{
    const int z = map.zoom, side = kPlaceCell * z;
    return cv::Rect((c % grid.cols) * side, (c / grid.cols) * side, side, side) &
           cv::Rect(0, 0, map.edges.cols, map.edges.rows);
}

// Whether the edges in the place agree as bars' edges do (clear_texture's measure over all its
// cells): a place of a matrix symbol's modules, which the frame's histogram already searched, is
// not searched again.
bool place_of_bars(const SegmentMap &map, const Place &p)
{
    const PlaceGrid grid(map.edges.cols / map.zoom, map.edges.rows / map.zoom);
    Square q;
    cv::Mat gx, gy;
    for (const int cell : p.cells) {
        const cv::Rect r = cell_pixels(map, grid, cell);
        if (r.empty())
            continue;
        // The gradient with the pixels about the cell.
        const cv::Rect around = cv::Rect(r.x - 1, r.y - 1, r.width + 2, r.height + 2) &
                                cv::Rect(0, 0, map.high.cols, map.high.rows);
        cv::Sobel(map.high(around), gx, CV_16S, 1, 0, 3);
        cv::Sobel(map.high(around), gy, CV_16S, 0, 1, 3);
        add_directions(q, map.edges, gx, gy, r, around.tl());
    }
    return q.count > 0 && std::hypot(q.c, q.d) >= kTextureAgreement * double(q.count);
}

// The segments of the place's edges alone (its cells and the ring of cells about them) outside the
// symbols read, as hough_segments gives them, into `out`; in tiles where they are many, the host
// asked before each. False when it said stop.
bool place_segments(const SegmentMap &map, const Place &p, std::span<const hbx_linear_find_result> read,
                    const hbxl_settings &s, std::vector<Segment> &out)
{
    const int z = map.zoom;
    const PlaceGrid grid(map.edges.cols / z, map.edges.rows / z);
    const cv::Rect area = cv::Rect(p.box.x * z - kPlaceCell * z, p.box.y * z - kPlaceCell * z,
                                   p.box.width * z + 2 * kPlaceCell * z, p.box.height * z + 2 * kPlaceCell * z) &
                          cv::Rect(0, 0, map.edges.cols, map.edges.rows);
    cv::Mat crop(area.size(), CV_8UC1, cv::Scalar(0));
    std::vector<uint8_t> taken(size_t(grid.cols) * size_t(grid.rows), 0);
    for (const int cell : p.cells) {
        const int i = cell / grid.cols, j = cell % grid.cols;
        for (int v = std::max(0, i - 1); v <= std::min(grid.rows - 1, i + 1); ++v)
            for (int u = std::max(0, j - 1); u <= std::min(grid.cols - 1, j + 1); ++u) {
                const int k = v * grid.cols + u;
                if (taken[size_t(k)] != 0)
                    continue;
                taken[size_t(k)] = 1;
                const cv::Rect r = cell_pixels(map, grid, k) & area;
                if (!r.empty())
                    map.edges(r).copyTo(crop(r - area.tl()));
            }
    }
    std::vector<cv::Vec4i> lines;
    if (cv::countNonZero(crop) <= kTransformEdgePixels || !(2 * map.overlap < crop.rows))
        lines = transform(crop, map.args);
    else if (!banded_transform(crop, map.args, map.overlap, map.gap, s, lines))
        return false;
    out.clear();
    for (const cv::Vec4i &l : lines)
        if (const Segment seg = segment_of(l, area.tl(), z); !inside_read(read, seg))
            out.push_back(seg);
    return true;
}

} // namespace

std::vector<Segment> hough_segments(const img &image, const hbxl_settings &s, int scale, bool *abandoned)
{
    return segments_of(image, s, scale, abandoned, nullptr);
}

int find_barcodes_run(std::span<hbx_linear_find_result> results, const hbxl_image_input &input,
                      const hbxl_settings &s, const hbx_visual_cbs *ops, ScanMemo &memo)
{
    const img &image = *input.image;
    const int scale = std::max(input.scale, 1);
    std::vector<Segment> segments;
    SegmentMap map;
    bool abandoned = false;
    try {
        segments = segments_of(image, s, scale, &abandoned, &map);
    } catch (const cv::Exception &) {
        return 0; // settings OpenCV refuses find nothing
    }
    // The segments are the longest step without a candidate: its host may want to stop by now, and
    // an image without candidates would otherwise never ask.
    if (abandoned || !may_go_on(s))
        return 0;
    std::vector<AnglePeak> peaks = find_angle_peaks(segments, s.angle.n_distances, s.angle);
    sort_by_strength(peaks);
    // After the maxima: their flanks are searched last, where the maxima's reads cover most of them.
    add_flank_peaks(peaks, segments, s.angle);

    Search in;
    in.image = &image;
    in.pixel_size = input.pixel_size;
    in.bounds = iquad{{{0, 0}, {image.width, 0}, {image.width, image.height}, {0, image.height}}};
    in.ops = ops;
    in.memo = &memo;
    in.host = &s;

    size_t found = 0;
    std::array<bool, kMaxPeaks> gave{}; // by peak index: the peak gave entries
    // Searches one peak, the j-th of count; whether the search goes on.
    const auto search = [&](const AnglePeak &peak, int j, int count, std::span<const Segment> of) {
        if (peak.members < uint32_t(std::max(s.angle.min_bars, 0)))
            return true;
        if (peak.flank_of >= 0 && !gave[size_t(peak.flank_of) % gave.size()])
            return true;
        const int got = decode_angle_peak(results.subspan(found), peak, of, in, s, results.first(found));
        if (got < 0)
            return false;
        gave[peak.index % gave.size()] = got > 0;
        found += size_t(got);
        if (in.stopped)
            return false;
        if (ops != nullptr && ops->message != nullptr && ops->update != nullptr) {
            char *text = afmt("done anglepeak %d of %d, %d codes", j, count, got);
            const int answer = ops->message(text != nullptr ? text : "");
            std::free(text);
            if (answer < 0)
                return false;
            if (answer > 0)
                ops->update();
        }
        return true;
    };
    // Whether a slot is left: once they are full, the reads that repeat one of an earlier peak are
    // dropped. A line across a symbol read that runs on beyond its outline reads it again from a
    // later peak, with the same outline, and such repeats took the slots of the symbols still to
    // read (40 Code 128 at every angle read 36 into 40 slots).
    const auto room = [&] {
        if (found >= results.size())
            found = drop_repeated_reads(results, found);
        return found < results.size();
    };
    const int npeaks = int(peaks.size());
    bool going = true;
    for (int j = 0; j < npeaks && going && room(); ++j)
        going = search(peaks[size_t(j)], j, npeaks, segments);
    // Then the maxima the list left out, by what the symbols read leave of them; as with the flanks,
    // only where the list gave symbols (a frame of stripes or print has no more to find there).
    std::vector<AnglePeak> searched = peaks;
    if (going && found > 0 && room()) {
        const std::vector<AnglePeak> more = find_left_out_peaks(segments, peaks, s.angle, results.first(found));
        const int count = npeaks + int(more.size());
        for (size_t k = 0; k < more.size() && going && room(); ++k)
            going = search(more[k], npeaks + int(k), count, segments);
        searched.insert(searched.end(), more.begin(), more.end());
    }
    // Last, the peaks of the segments outside the symbols read that spread over neighbouring bins,
    // none of which reached the threshold (a small symbol, alone in its frame or beside others).
    if (going && room()) {
        const std::vector<AnglePeak> spread = find_spread_peaks(segments, searched, s.angle, results.first(found));
        const int count = int(searched.size() + spread.size());
        for (size_t k = 0; k < spread.size() && going && room(); ++k)
            going = search(spread[k], int(searched.size() + k), count, segments);
    }
    // Last, each place apart from the rest of the frame whose edges are bars', in the histogram of its
    // own segments: a small symbol's few segments, spread over the bins of its angle, are outvoted
    // there by the edges of the symbols elsewhere (a MicroPDF417 of 3 px a module turned by 15
    // degrees beside a QR Code and a Data Matrix read at five places of ten, alone at all).
    if (going && room() && !map.edges.empty()) try {
        std::vector<Place> places =
            places_apart(segments, results.first(found), image.width, image.height, s.angle.peak_threshold);
        std::vector<const Place *> of_bars;
        for (const Place &p : places) {
            if (of_bars.size() >= size_t(kMaxPeaks) || !(going = may_go_on(s)))
                break;
            if (place_of_bars(map, p))
                of_bars.push_back(&p);
        }
        int j = 0;
        for (const Place *p : of_bars) {
            if (!going || !room() || !(going = may_go_on(s)))
                break;
            std::vector<Segment> own;
            if (!(going = place_segments(map, *p, results.first(found), s, own)))
                break;
            std::vector<AnglePeak> local = find_angle_peaks(own, s.angle.n_distances, s.angle);
            sort_by_strength(local);
            add_flank_peaks(local, own, s.angle);
            gave.fill(false);
            for (size_t k = 0; k < local.size() && going && room(); ++k)
                going = search(local[k], j++, int(local.size()), own);
        }
    } catch (const cv::Exception &) {
        // A last look: the reads found so far stand.
    }
    return int(found);
}

int find_barcodes(hbx_linear_find_result *results, int32_t max_results, const hbxl_image_input *input,
                  const hbx_visual_cbs *ops, ScanCounts *counts)
{
    const hbxl_settings &s = settings();
    if (results == nullptr || max_results < 1 || input == nullptr || input->image == nullptr)
        return 0;
    const img &image = *input->image;
    if (image.data == nullptr || image.width < 1 || image.height < 1)
        return 0;
    // Settings that cannot search: no angle bins would never end the binning, a zero Hough
    // resolution is refused by OpenCV, and micrometre settings are divided by the pixel size.
    if (s.angle.num_bins < 1 || !(s.hough_rho > 0) || !(s.hough_theta > 0) || !(input->pixel_size > 0) ||
        !std::isfinite(input->pixel_size))
        return 0;
    ScanMemo memo;
    const int found = find_barcodes_run(std::span(results, size_t(max_results)), *input, s, ops, memo);
    const int count = found > 0 ? resolve_overlaps(results, join_rows_across_peaks(results, found)) : 0;
    // After the resolution, which leaves the slots of dropped Laetus entries without a polyscan.
    memo.leave_spares(std::span(results, size_t(max_results)).subspan(size_t(count)));
    if (counts != nullptr)
        *counts = memo.counts;
    return count;
}

} // namespace hbx::linear_finder

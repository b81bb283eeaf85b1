/*
 * Composes larger test pictures out of rendered symbols and makes plain frames that hold none.
 * Pasting turns a rendered image about its centre, resamples it onto the sheet and records each
 * symbol's message with its four corners in sheet coordinates, so that a detection can be checked
 * against them. A grid is a blank sheet with one paste for each tile. Coordinates put pixel
 * borders on whole numbers and pixel centres at halves.
 */
#include <hbx/sheet.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace hbx::test {

struct dpoint SheetSymbol::centre() const
{
    struct dpoint c{0, 0};
    // The mean of the corners, which for a turned rectangle is where its diagonals cross.
    for (const struct dpoint &p : outline)
        c.x += p.x / 4, c.y += p.y / 4;
    return c;
}

bool SheetSymbol::contains(double x, double y) const
{
    // Inside a convex quad: on the same side of every edge, whichever way round its corners run.
    int left = 0, right = 0;
    for (size_t i = 0; i < 4; ++i) {
        const struct dpoint a = outline[i], b = outline[(i + 1) % 4];
        const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        left += cross > 0;
        right += cross < 0;
    }
    // A point on an edge has a cross product of zero, adds to neither count, and so belongs to the
    // symbol.
    return left == 0 || right == 0;
}

Sheet blank_sheet(int width, int height, uint16_t grey)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("blank_sheet: empty sheet");
    Sheet sheet;
    sheet.image = Image(width, height);
    std::fill_n(sheet.image.get()->data, size_t(width) * size_t(height), grey);
    return sheet;
}

// Puts the image's centre at (cx, cy) and overwrites what lies beneath, so later pastes cover
// earlier ones. The arguments are checked before the sheet is touched.
void paste(Sheet &sheet, const Rendered &rendered, const std::vector<std::string> &messages, double cx, double cy,
           double angle_deg)
{
    const Image &src = rendered.image;
    if (src.empty() || sheet.image.empty())
        throw std::invalid_argument("paste: empty image");
    if (messages.size() != rendered.geometry.size())
        throw std::invalid_argument("paste: one message a symbol");
    const double a = angle_deg * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double hw = src.width() / 2.0, hh = src.height() / 2.0;
    // Image to sheet as Placement turns a symbol: the image's +x axis turns towards -y.
    const auto to_sheet = [&](double u, double v) -> struct dpoint {
        const double du = u - hw, dv = v - hh;
        return {cx + c * du + s * dv, cy - s * du + c * dv};
    };
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto &[u, v] : {std::pair{0.0, 0.0}, {2 * hw, 0.0}, {2 * hw, 2 * hh}, {0.0, 2 * hh}}) {
        const struct dpoint p = to_sheet(u, v);
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    Image &dst = sheet.image;
    // Clipped to the sheet. For an image entirely outside it the range is empty and no pixel is
    // written.
    const int xa = std::max(0, int(std::floor(x0))), xb = std::min(dst.width() - 1, int(std::ceil(x1)));
    const int ya = std::max(0, int(std::floor(y0))), yb = std::min(dst.height() - 1, int(std::ceil(y1)));
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            // The sheet pixel's centre in the image, then its bilinear sample between pixel centres.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // The inverse of to_sheet, its rotation transposed. Going from sheet to image gives
            // each covered pixel exactly one value, where the forward way would leave holes.
            const double u = hw + c * dx - s * dy, v = hh + s * dx + c * dy;
            // The corners of the bounding box lie outside a turned image, and the sheet keeps its
            // own grey there.
            if (u < 0 || v < 0 || u >= src.width() || v >= src.height())
                continue;
            // Measured from pixel centres; the outer half pixel, say u = 0.3, is held at 0 and
            // repeats the border pixel.
            const double fu = std::max(0.0, u - 0.5), fv = std::max(0.0, v - 0.5);
            const int i = std::min(int(fu), src.width() - 1), j = std::min(int(fv), src.height() - 1);
            const int i1 = std::min(i + 1, src.width() - 1), j1 = std::min(j + 1, src.height() - 1);
            const double wu = fu - i, wv = fv - j;
            const double value = (1 - wv) * ((1 - wu) * src.at(i, j) + wu * src.at(i1, j)) +
                                 wv * ((1 - wu) * src.at(i, j1) + wu * src.at(i1, j1));
            dst.at(x, y) = uint16_t(std::lround(std::clamp(value, 0.0, 65535.0)));
        }
    for (size_t k = 0; k < messages.size(); ++k) {
        SheetSymbol placed;
        placed.message = messages[k];
        const std::array<struct dpoint, 4> corners = rendered.geometry[k].corners();
        // Goes through the same mapping as the pixels and keeps the corner order. Corners are not
        // clipped, so they may lie off the sheet.
        for (size_t i = 0; i < 4; ++i)
            placed.outline[i] = to_sheet(corners[i].x, corners[i].y);
        sheet.symbols.push_back(std::move(placed));
    }
}

// For an image that holds exactly one symbol; any other number makes the call above throw.
void paste(Sheet &sheet, const Rendered &rendered, const std::string &message, double cx, double cy, double angle_deg)
{
    paste(sheet, rendered, std::vector<std::string>{message}, cx, cy, angle_deg);
}

// Fills the grid row by row, one single-symbol tile for each message. The cells take the size of
// the first tile, so the tiles are expected to be equally large.
Sheet grid_sheet(const std::vector<Rendered> &tiles, const std::vector<std::string> &messages, int across, int gap,
                 int border, uint16_t grey)
{
    if (tiles.empty() || tiles.size() != messages.size() || across < 1 || gap < 0 || border < 0)
        throw std::invalid_argument("grid_sheet: no tiles, or not one message a tile");
    const int w = tiles[0].image.width(), h = tiles[0].image.height();
    // Rounded up so that an unfinished row still gets its space: 7 tiles, 3 across, need 3 rows.
    const int rows = int((tiles.size() + size_t(across) - 1) / size_t(across));
    Sheet sheet = blank_sheet(2 * border + across * w + (across - 1) * gap, 2 * border + rows * h + (rows - 1) * gap,
                              grey);
    for (size_t k = 0; k < tiles.size(); ++k) {
        // With border 10, gap 5 and tiles 100 wide, column 1 is centred at 10 + 105 + 50 = 165 and
        // starts at pixel 115.
        const int column = int(k % size_t(across)), row = int(k / size_t(across));
        // The tile's centre on a whole pixel less half its size: copied as rendered.
        paste(sheet, tiles[k], messages[k], border + column * (w + gap) + w / 2.0, border + row * (h + gap) + h / 2.0);
    }
    return sheet;
}

// Fills a frame with evenly spread greys from low to high, both included; the same seed gives the
// same frame.
Image noise_frame(int width, int height, uint32_t seed, uint16_t low, uint16_t high)
{
    if (width <= 0 || height <= 0 || high < low)
        throw std::invalid_argument("noise_frame: empty frame or range");
    Image out(width, height);
    // splitmix64: four grey values from each draw, fast enough for 4096 x 4096 under the sanitizers.
    uint64_t state = seed;
    uint64_t bits = 0;
    int left = 0;
    // 64 bits wide because the full range holds 65536 values, one more than uint16_t can count.
    const uint64_t span = uint64_t(high) - low + 1;
    uint16_t *px = out.get()->data;
    for (size_t k = 0, n = size_t(width) * size_t(height); k < n; ++k) {
        if (left == 0) {
            uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            bits = z ^ (z >> 31);
            left = 4;
        }
        // Scales 16 random bits to the range without a division: for 1000 to 1999 the largest draw
        // gives (65535 * 1000) >> 16 = 999, which is 1999 and not beyond.
        px[k] = uint16_t(low + (((bits & 0xffff) * span) >> 16));
        bits >>= 16;
        --left;
    }
    return out;
}

// The top left cell is dark. Cells at the right and bottom are cut when the size is no multiple of
// cell: a width of 10 with cells of 4 ends in one 2 wide.
Image checkerboard_frame(int width, int height, int cell, uint16_t dark, uint16_t light)
{
    if (width <= 0 || height <= 0 || cell < 1)
        throw std::invalid_argument("checkerboard_frame: empty frame or cell");
    Image out(width, height);
    for (int y = 0; y < height; ++y) {
        uint16_t *row = out.row(y);
        for (int x = 0; x < width; ++x)
            row[x] = (x / cell + y / cell) % 2 == 0 ? dark : light;
    }
    return out;
}

} // namespace hbx::test

// Test support: symbols encoded by libzint (an encoder independent of ours) rendered into grey
// images the way a camera sees them, with the true geometry kept for comparison.
//
// Pixel convention: pixel (x, y) covers [x, x+1) x [y, y+1); its centre is (x + 0.5, y + 0.5).
// Module (row, col) of a symbol covers [col, col+1) x [row, row+1) in module units, row 0 on top.
#pragma once

#include <hbx/image/owned_img.hpp>
#include <hbx/img.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hbx::test {

// zint symbol options; the defaults leave every choice to zint.
struct SymbolOptions {
    int option_1 = -1;        // e.g. QR error-correction level 1..4
    int option_2 = 0;         // e.g. Data Matrix size 1..48, QR version 1..40
    int option_3 = 0;         // e.g. DM_SQUARE, DM_DMRE; QR mask (mask + 1) << 8
    int input_mode = 0;       // DATA_MODE, UNICODE_MODE, GS1_MODE, ... | ESCAPE_MODE
    int eci = 0;
    bool reader_init = false; // reader programming symbol
    int output_options = 0;   // more zint output options, e.g. GS1_GS_SEPARATOR
    int structapp_index = 0;  // Structured Append position 1..count, with structapp_count > 0
    int structapp_count = 0;
    std::string primary{};    // composite symbols: the linear part's data (the 2D part is `data`)
};

// The module matrix zint made. Matrix symbols have one module per row height; stacked and
// linear symbols have taller rows.
struct Symbol {
    int barcode = 0;
    int rows = 0;
    int cols = 0;
    std::vector<uint8_t> modules;   // rows * cols, 1 = dark, row-major
    std::vector<double> row_height; // in modules, one per row

    bool dark(int row, int col) const { return modules[size_t(row) * size_t(cols) + size_t(col)] != 0; }
    double height() const;          // total height in modules
};

// Encodes `data` with zint; throws std::runtime_error with zint's message when zint refuses.
Symbol make_symbol(int zint_barcode, std::string_view data, const SymbolOptions &options = {});

// A one-row symbol of bars and spaces alternating from a bar, `widths` modules each, `height` modules
// tall: codes that zint does not make (pharmacodes of other element widths), drawn with one module
// as the unit of the widths.
Symbol bar_row_symbol(const std::vector<int> &widths, double height);

// Damage printed with a symbol, in module units (u along the symbol's width, v down from its top,
// as in Geometry): a light or dark band `width` modules wide along the segment from (u0, v0) to
// (u1, v1) (a dead print-head element, a scratch, a smudge); with width 0, the rectangle the two points
// span (a void, a blotch). Marks cover the symbol and its quiet zone only.
struct Mark {
    double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    double width = 0;
    bool dark = false;

    bool covers(double u, double v) const;
};

// A light streak over the whole width of the bar of a one-row symbol that starts at module `first`,
// from the symbol's top down over `height_fraction` of its height.
Mark streak_over_bar(const Symbol &symbol, int first, double height_fraction);

// Where and how one symbol is drawn.
struct Placement {
    double cx = 0, cy = 0;        // image position of the symbol's centre (without quiet zone)
    double ppm = 6;               // pixels per module (fractional allowed)
    double angle_deg = 0;         // counter-clockwise as seen on screen (image y points down)
    double quiet_zone = 2;        // light margin around the symbol, in modules
    uint16_t dark = 6000;         // reflectance of dark modules
    uint16_t light = 52000;       // reflectance of light modules and of the quiet zone
    bool inverted = false;        // light modules on a dark ground (quiet zone dark as well)
    bool dots = false;            // dot-peened: round dots instead of square modules
    double dot_diameter = 0.85;   // dot diameter as a fraction of the module pitch
    double stretch_x = 1;         // module pitch factor along the symbol's own horizontal axis
    double stretch_y = 1;         // ... and along its vertical axis
    double growth_px = 0;         // dark modules grown (negative: shrunk) by this many pixels
    std::vector<Mark> marks{};    // damage drawn over the symbol, in order, before blur and noise
};

// The true placement of a drawn symbol: an affine map from module units to image pixels.
struct Geometry {
    std::array<double, 6> m{}; // x = m0 + m1 u + m2 v, y = m3 + m4 u + m5 v
    int rows = 0, cols = 0;
    double height = 0;          // in modules

    struct dpoint to_image(double u, double v) const;
    struct dpoint module_centre(int row, int col) const; // matrix symbols: rows of one module
    // Corners of the symbol without quiet zone: top-left, top-right, bottom-right, bottom-left
    // of the symbol as printed (module (0,0) is at the top-left corner).
    std::array<struct dpoint, 4> corners() const;
};

struct Scene {
    int width = 0, height = 0;
    int background = -1;       // grey outside every quiet zone; -1: the light value of the first symbol
    double blur_sigma = 0;     // Gaussian blur in pixels, applied after drawing
    double noise_sigma = 0;    // additive Gaussian noise in grey levels, applied after blurring
    uint32_t seed = 1;
    int supersample = 8;       // area sampling: supersample^2 points per pixel
};

// The image owner of the system (freed with img_free; movable, not copyable).
using Image = hbx::OwnedImg;

struct Rendered {
    Image image;
    std::vector<Geometry> geometry; // one per placement, in the order given
};

// Draws the symbols in order (later ones over earlier ones), then blurs, then adds noise.
Rendered render(const Scene &scene, const std::vector<std::pair<const Symbol *, Placement>> &symbols);

// One symbol centred in an image just large enough for it, its quiet zone and `margin_px` more.
Rendered render_single(const Symbol &symbol, Placement placement, Scene scene = {}, double margin_px = 4);

// Text of n characters (lot numbers and dates) that fills dense symbols.
std::string lot_text(size_t n);

// Gaussian blur of a w x h plane of grey values, borders mirrored.
void gaussian_blur(std::vector<double> &plane, int w, int h, double sigma);

// Geometry a placement gives a symbol, without drawing it.
Geometry place(const Symbol &symbol, const Placement &placement);

} // namespace hbx::test

#include <hbx/symbol_render.h>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>

namespace hbx::test {

double Symbol::height() const
{
    double h = 0;
    for (double r : row_height)
        h += r;
    return h;
}

Symbol make_symbol(int zint_barcode, std::string_view data, const SymbolOptions &options)
{
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> z(ZBarcode_Create(), ZBarcode_Delete);
    if (!z)
        throw std::bad_alloc();
    z->symbology = zint_barcode;
    z->option_1 = options.option_1;
    z->option_2 = options.option_2;
    z->option_3 = options.option_3;
    z->input_mode = options.input_mode;
    z->eci = options.eci;
    z->output_options |= options.output_options;
    if (options.reader_init)
        z->output_options |= READER_INIT;
    if (!options.primary.empty()) {
        if (options.primary.size() >= sizeof z->primary)
            throw std::runtime_error("zint: primary data too long");
        options.primary.copy(z->primary, options.primary.size());
        z->primary[options.primary.size()] = '\0';
    }
    if (options.structapp_count > 0) {
        z->structapp.index = options.structapp_index;
        z->structapp.count = options.structapp_count;
    }
    const int rc = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char *>(data.data()),
                                   static_cast<int>(data.size()));
    if (rc >= ZINT_ERROR)
        throw std::runtime_error(std::string("zint: ") + z->errtxt);

    Symbol s;
    s.barcode = zint_barcode;
    s.rows = z->rows;
    s.cols = z->width;
    s.modules.resize(size_t(s.rows) * size_t(s.cols));
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c)
            s.modules[size_t(r) * size_t(s.cols) + size_t(c)] = (z->encoded_data[r][c >> 3] >> (c & 7)) & 1;
    // Linear symbols leave their row height 0: such rows share what remains of the total height.
    double fixed = 0;
    int open = 0;
    for (int r = 0; r < s.rows; ++r) {
        if (z->row_height[r] > 0)
            fixed += z->row_height[r];
        else
            ++open;
    }
    const double share = open ? std::max(1.0, (double(z->height) - fixed) / open) : 0;
    for (int r = 0; r < s.rows; ++r)
        s.row_height.push_back(z->row_height[r] > 0 ? double(z->row_height[r]) : share);
    return s;
}

Symbol bar_row_symbol(const std::vector<int> &widths, double height)
{
    Symbol s;
    s.rows = 1;
    for (int w : widths)
        s.cols += std::max(w, 0);
    s.modules.reserve(size_t(s.cols));
    for (size_t i = 0; i < widths.size(); ++i)
        s.modules.insert(s.modules.end(), size_t(std::max(widths[i], 0)), i % 2 == 0 ? 1 : 0);
    s.row_height.push_back(height);
    return s;
}

struct dpoint Geometry::to_image(double u, double v) const
{
    return {m[0] + m[1] * u + m[2] * v, m[3] + m[4] * u + m[5] * v};
}

struct dpoint Geometry::module_centre(int row, int col) const
{
    return to_image(col + 0.5, row + 0.5);
}

std::array<struct dpoint, 4> Geometry::corners() const
{
    return {to_image(0, 0), to_image(cols, 0), to_image(cols, height), to_image(0, height)};
}

Geometry place(const Symbol &symbol, const Placement &p)
{
    const double a = p.angle_deg * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double px = p.ppm * p.stretch_x, py = p.ppm * p.stretch_y;
    Geometry g;
    g.rows = symbol.rows;
    g.cols = symbol.cols;
    g.height = symbol.height();
    // Screen counter-clockwise rotation with y down: the symbol's +u axis turns towards -y.
    g.m[1] = c * px;
    g.m[2] = s * py;
    g.m[4] = -s * px;
    g.m[5] = c * py;
    g.m[0] = p.cx - g.m[1] * g.cols / 2.0 - g.m[2] * g.height / 2.0;
    g.m[3] = p.cy - g.m[4] * g.cols / 2.0 - g.m[5] * g.height / 2.0;
    return g;
}

namespace {

// Decides for a point in module units whether ink covers it.
class Coverage {
public:
    Coverage(const Symbol &s, const Placement &p) : s_(s), p_(p)
    {
        double top = 0;
        for (double h : s.row_height) {
            row_top_.push_back(top);
            top += h;
        }
        row_top_.push_back(top);
        height_ = top;
        gu_ = p.growth_px / (p.ppm * p.stretch_x);
        gv_ = p.growth_px / (p.ppm * p.stretch_y);
    }

    bool in_quiet_area(double u, double v) const
    {
        const double q = p_.quiet_zone + std::max(0.0, std::max(gu_, gv_));
        return u >= -q && u < s_.cols + q && v >= -q && v < height_ + q;
    }

    bool ink(double u, double v) const { return p_.dots ? dot_ink(u, v) : square_ink(u, v); }

private:
    int row_of(double v) const
    {
        if (v < 0 || v >= height_)
            return -1;
        auto it = std::upper_bound(row_top_.begin(), row_top_.end(), v);
        return int(it - row_top_.begin()) - 1;
    }

    bool dark_at(int row, int col) const
    {
        return row >= 0 && row < s_.rows && col >= 0 && col < s_.cols && s_.dark(row, col);
    }

    bool dark_point(double u, double v) const
    {
        return u >= 0 && u < s_.cols && dark_at(row_of(v), int(std::floor(u)));
    }

    // Growth dilates (shrinking erodes) the ink by a box of half-size (gu, gv): with growth the
    // point is inked when any module under the box is dark, with shrinking when all of them are.
    bool square_ink(double u, double v) const
    {
        if (gu_ == 0 && gv_ == 0)
            return dark_point(u, v);
        const bool grow = gu_ > 0;
        const double hu = std::abs(gu_), hv = std::abs(gv_);
        const double ua = u - hu, ub = u + hu, va = v - hv, vb = v + hv;
        if (!grow && (ua < 0 || ub >= s_.cols || va < 0 || vb >= height_))
            return false;
        const int c0 = std::max(0, int(std::floor(ua))), c1 = std::min(s_.cols - 1, int(std::ceil(ub)) - 1);
        const int r0 = std::max(0, row_of(std::clamp(va, 0.0, height_ - 1e-9)));
        const int r1 = row_of(std::clamp(vb - 1e-12, 0.0, height_ - 1e-9));
        if (c0 > c1 || vb <= 0 || va >= height_ || ub <= 0 || ua >= s_.cols)
            return false;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (dark_at(r, c) == grow)
                    return grow;
        return !grow;
    }

    bool dot_ink(double u, double v) const
    {
        const double sx = p_.ppm * p_.stretch_x, sy = p_.ppm * p_.stretch_y;
        const double r = p_.dot_diameter * p_.ppm / 2.0 + p_.growth_px;
        if (r <= 0)
            return false;
        const int c0 = int(std::floor(u - r / sx)), c1 = int(std::floor(u + r / sx));
        const int r0 = row_of(std::clamp(v - r / sy, 0.0, height_ - 1e-9));
        const int r1 = row_of(std::clamp(v + r / sy, 0.0, height_ - 1e-9));
        for (int row = r0; row <= r1; ++row)
            for (int col = c0; col <= c1; ++col) {
                if (!dark_at(row, col))
                    continue;
                const double du = (u - (col + 0.5)) * sx;
                const double dv = (v - (row_top_[row] + row_top_[row + 1]) / 2.0) * sy;
                if (du * du + dv * dv < r * r)
                    return true;
            }
        return false;
    }

    const Symbol &s_;
    const Placement &p_;
    std::vector<double> row_top_;
    double height_ = 0;
    double gu_ = 0, gv_ = 0;
};

void draw(std::vector<double> &plane, int w, int h, const Symbol &symbol, const Placement &p,
          const Geometry &g, int ss)
{
    const Coverage cov(symbol, p);
    // Inverse of the affine map: image pixels to module units.
    const double det = g.m[1] * g.m[5] - g.m[2] * g.m[4];
    const double i11 = g.m[5] / det, i12 = -g.m[2] / det, i21 = -g.m[4] / det, i22 = g.m[1] / det;
    const double q = p.quiet_zone + std::abs(p.growth_px) / std::min(p.ppm * p.stretch_x, p.ppm * p.stretch_y) + 1;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto [u, v] : {std::pair{-q, -q}, {g.cols + q, -q}, {g.cols + q, g.height + q}, {-q, g.height + q}}) {
        const auto pt = g.to_image(u, v);
        x0 = std::min(x0, pt.x), x1 = std::max(x1, pt.x), y0 = std::min(y0, pt.y), y1 = std::max(y1, pt.y);
    }
    const int xa = std::max(0, int(std::floor(x0))), xb = std::min(w - 1, int(std::ceil(x1)));
    const int ya = std::max(0, int(std::floor(y0))), yb = std::min(h - 1, int(std::ceil(y1)));
    const double ink = p.inverted ? p.light : p.dark;
    const double ground = p.inverted ? p.dark : p.light;
    const double n = double(ss) * ss;
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            int inside = 0, inked = 0;
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    const double dx = x + (i + 0.5) / ss - g.m[0], dy = y + (j + 0.5) / ss - g.m[3];
                    const double u = i11 * dx + i12 * dy, v = i21 * dx + i22 * dy;
                    if (!cov.in_quiet_area(u, v))
                        continue;
                    ++inside;
                    bool dark = cov.ink(u, v);
                    for (const Mark &m : p.marks)
                        if (m.covers(u, v))
                            dark = m.dark != p.inverted;
                    inked += dark;
                }
            if (!inside)
                continue;
            double &px = plane[size_t(x) + size_t(y) * size_t(w)];
            px = px * (n - inside) / n + (inked * ink + (inside - inked) * ground) / n;
        }
}

} // namespace

void gaussian_blur(std::vector<double> &plane, int w, int h, double sigma)
{
    const int radius = std::max(1, int(std::ceil(3.5 * sigma)));
    std::vector<double> k(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += k[size_t(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double &v : k)
        v /= sum;
    // Mirrored border: index -1 reads 1, index n reads n - 2.
    auto reflect = [](int i, int n) {
        if (n == 1)
            return 0;
        const int period = 2 * (n - 1);
        i %= period;
        if (i < 0)
            i += period;
        return i < n ? i : period - i;
    };
    std::vector<double> tmp(plane.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double acc = 0;
            for (int i = -radius; i <= radius; ++i)
                acc += k[size_t(i + radius)] * plane[size_t(reflect(x + i, w)) + size_t(y) * size_t(w)];
            tmp[size_t(x) + size_t(y) * size_t(w)] = acc;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double acc = 0;
            for (int i = -radius; i <= radius; ++i)
                acc += k[size_t(i + radius)] * tmp[size_t(x) + size_t(reflect(y + i, h)) * size_t(w)];
            plane[size_t(x) + size_t(y) * size_t(w)] = acc;
        }
}

Mark streak_over_bar(const Symbol &symbol, int first, double height_fraction)
{
    int end = first;
    while (end < symbol.cols && symbol.dark(0, end))
        ++end;
    const double u = (first + end) / 2.0;
    // A little wider than the bar, so that no sliver of it stays dark at its edges.
    return Mark{.u0 = u, .v0 = 0, .u1 = u, .v1 = height_fraction * symbol.height(), .width = end - first + 0.3};
}

bool Mark::covers(double u, double v) const
{
    if (width <= 0)
        return u >= std::min(u0, u1) && u < std::max(u0, u1) && v >= std::min(v0, v1) && v < std::max(v0, v1);
    const double du = u1 - u0, dv = v1 - v0, len2 = du * du + dv * dv;
    const double t = len2 > 0 ? std::clamp(((u - u0) * du + (v - v0) * dv) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(u - (u0 + t * du), v - (v0 + t * dv)) < width / 2;
}

Rendered render(const Scene &scene, const std::vector<std::pair<const Symbol *, Placement>> &symbols)
{
    if (scene.width <= 0 || scene.height <= 0)
        throw std::invalid_argument("render: empty scene");
    const int w = scene.width, h = scene.height;
    double bg = scene.background;
    if (bg < 0)
        bg = symbols.empty() ? 65535.0 : double(symbols.front().second.light);
    std::vector<double> plane(size_t(w) * size_t(h), bg);
    Rendered out;
    for (const auto &[sym, p] : symbols) {
        out.geometry.push_back(place(*sym, p));
        draw(plane, w, h, *sym, p, out.geometry.back(), std::max(1, scene.supersample));
    }
    if (scene.blur_sigma > 0)
        gaussian_blur(plane, w, h, scene.blur_sigma);
    if (scene.noise_sigma > 0) {
        std::mt19937 rng(scene.seed);
        std::normal_distribution<double> noise(0.0, scene.noise_sigma);
        for (double &v : plane)
            v += noise(rng);
    }
    out.image = Image(w, h);
    for (size_t i = 0; i < plane.size(); ++i)
        out.image.get()->data[i] = uint16_t(std::lround(std::clamp(plane[i], 0.0, 65535.0)));
    return out;
}

Rendered render_single(const Symbol &symbol, Placement p, Scene scene, double margin_px)
{
    p.cx = p.cy = 0;
    const Geometry g = place(symbol, p);
    const double q = p.quiet_zone;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto [u, v] : {std::pair{-q, -q}, {g.cols + q, -q}, {g.cols + q, g.height + q}, {-q, g.height + q}}) {
        const auto pt = g.to_image(u, v);
        x0 = std::min(x0, pt.x), x1 = std::max(x1, pt.x), y0 = std::min(y0, pt.y), y1 = std::max(y1, pt.y);
    }
    scene.width = int(std::ceil(x1 - x0 + 2 * margin_px));
    scene.height = int(std::ceil(y1 - y0 + 2 * margin_px));
    p.cx = margin_px - x0;
    p.cy = margin_px - y0;
    return render(scene, {{&symbol, p}});
}

std::string lot_text(size_t n)
{
    std::string s;
    for (size_t i = 0; s.size() < n; ++i)
        s += "Lot " + std::to_string(1000 + i * 7) + " exp 2031-0" + std::to_string(i % 9 + 1) + "; ";
    s.resize(n);
    return s;
}

} // namespace hbx::test

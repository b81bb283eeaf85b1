/*
 * Simulates photographs of printed symbols, with the same inputs giving the same picture. A case
 * starts from a seeded generator that picks camera faults, grey levels, sizes and random text; the
 * symbols are rendered onto flat paper, clutter is printed around them, and the paper is then
 * photographed. The photograph is built backwards: each output pixel is traced through the camera
 * geometry to a point on the paper, lit, and then blurred, given noise and passed through JPEG
 * loss, in that order. Random numbers come from shared generators, so adding, removing or
 * reordering a draw changes what follows it.
 */
#include <hbx/photo_render.h>

#include <zint.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace hbx::test {

namespace {

constexpr double kPi = std::numbers::pi;

double rad(double deg)
{
    return deg * kPi / 180.0;
}

// Bilinear grey value of the paper at a point (pixel centres at half-integer positions); -1 outside.
double paper_at(const Image &paper, double x, double y)
{
    // Shifts to coordinates in which pixel centres are whole numbers: the centre of the first
    // pixel, 0.5, becomes 0.
    x -= 0.5, y -= 0.5;
    // After the shift the paper spans -0.5 to width - 0.5, so the outer half of a border pixel
    // still counts as paper.
    if (x < -0.5 || y < -0.5 || x > paper.width() - 0.5 || y > paper.height() - 0.5)
        return -1;
    // Stopping at width - 2 leaves room for the right-hand neighbour; paper one pixel wide gets 0
    // here and x1 = x0 below.
    const int x0 = std::clamp(int(std::floor(x)), 0, std::max(0, paper.width() - 2));
    const int y0 = std::clamp(int(std::floor(y)), 0, std::max(0, paper.height() - 2));
    const int x1 = std::min(x0 + 1, paper.width() - 1), y1 = std::min(y0 + 1, paper.height() - 1);
    // The clamp repeats border pixels: at x = -0.3, x0 is 0 and fx becomes 0 instead of -0.3, so
    // nothing is extrapolated.
    const double fx = std::clamp(x - x0, 0.0, 1.0), fy = std::clamp(y - y0, 0.0, 1.0);
    return (1 - fx) * (1 - fy) * paper.at(x0, y0) + fx * (1 - fy) * paper.at(x1, y0) +
           (1 - fx) * fy * paper.at(x0, y1) + fx * fy * paper.at(x1, y1);
}

// Photograph point (relative to its centre) to paper point, or false where the camera sees no paper.
class CameraMap {
public:
    CameraMap(const Image &paper, const Photo &ph) : ph_(ph)
    {
        // The paper's diagonal in photograph pixels, used as the depth of the scene when the photo
        // sets no extent.
        const double diag = std::hypot(paper.width(), paper.height()) * ph.scale;
        // extent is given in paper pixels and scaled to photograph pixels, the unit of x and y in
        // operator(). For far_scale 0.6, k_ * extent / 2 is 0.4 / 1.6 = 0.25, so the scale runs
        // from 0.75 on the far side to 1.25 on the near one, a ratio of 0.6.
        const double extent = (ph.extent > 0 ? ph.extent * ph.scale : diag);
        // The far side at -extent/2 along t, the near one at +extent/2: far / near = far_scale.
        k_ = 2.0 / extent * (1 - ph.far_scale) / (1 + ph.far_scale);
        // Unit vector towards the near side, with y pointing down: a tilt of 0 brings the top of
        // the photograph nearest, 90 the right side.
        t_ = {std::sin(rad(ph.tilt_deg)), -std::cos(rad(ph.tilt_deg))};
        const double a = rad(ph.angle_deg);
        // The paper's axes as seen in the photograph; a positive angle turns its +x axis upwards,
        // towards -y.
        ex_ = {std::cos(a), -std::sin(a)};
        ey_ = {std::sin(a), std::cos(a)};
        // An arc as long as extent subtends bend_deg: 157 pixels over 90 degrees give a radius of
        // 100. Zero stands for flat paper.
        radius_ = ph.bend_deg > 0 ? extent / rad(ph.bend_deg) : 0;
        pcx_ = paper.width() / 2.0;
        pcy_ = paper.height() / 2.0;
    }

    // The steps run from the camera back to the paper, and their order matters: extent and radius_
    // are in photograph pixels, so the division by the photo's scale has to come last. u and v are
    // written only when the result is true.
    bool operator()(double x, double y, double &u, double &v) const
    {
        // Undo the perspective: a scale growing towards the near side.
        const double s = 1 + k_ * (x * t_[0] + y * t_[1]);
        // The scale falls to zero at the horizon and turns negative behind it; stopping at 0.05
        // avoids the division blowing up and a mirrored copy of the paper.
        if (s <= 0.05)
            return false;
        x /= s, y /= s;
        // Projecting onto the two orthogonal unit axes undoes the rotation without a matrix
        // inverse.
        double cu = x * ex_[0] + y * ex_[1];
        const double cv = x * ey_[0] + y * ey_[1];
        // Undo the cylinder: its axis runs along the paper's vertical.
        if (radius_ > 0) {
            // Past the cylinder's outline there is no surface to see, and asin would have no
            // result.
            if (std::fabs(cu) >= radius_)
                return false;
            // The camera sees radius * sin(angle) while the paper runs along radius * angle: with
            // radius 100, a point seen at 50 lies 52.4 along the paper.
            cu = radius_ * std::asin(cu / radius_);
        }
        // Back to paper pixels measured from the top left corner, the convention paper_at expects.
        u = pcx_ + cu / ph_.scale;
        v = pcy_ + cv / ph_.scale;
        return true;
    }

private:
    // Held by reference, so the Photo must outlive the map.
    const Photo &ph_;
    // k_ = 0 means no perspective and radius_ = 0 no bend; pcx_ and pcy_ are the paper's centre.
    double k_ = 0, radius_ = 0, pcx_ = 0, pcy_ = 0;
    std::array<double, 2> t_{}, ex_{}, ey_{};
};

// The standard luminance quantisation table of baseline JPEG, in row order.
constexpr int kLumaQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

} // namespace

// Reproduces in place the loss of a grey JPEG: each 8 x 8 block is transformed, quantised and
// transformed back. Entropy coding is left out because it loses nothing.
void jpeg_round_trip(Image &image, int quality)
{
    // A quality of zero or less switches the step off and keeps the full 16-bit greys.
    if (quality <= 0 || image.empty())
        return;
    quality = std::clamp(quality, 1, 100);
    // Percentage applied to the table: quality 50 gives 100 and leaves it as it is, 75 gives 50,
    // 25 gives 200. Quality 100 gives 0, and the clamp below then makes every divisor 1.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<double, 64> q{};
    for (int i = 0; i < 64; ++i)
        q[size_t(i)] = std::clamp((kLumaQuant[i] * scale + 50) / 100, 1, 255);
    // The rows are orthonormal, so one table serves the forward transform and, summed over the
    // frequency instead, the inverse.
    std::array<std::array<double, 8>, 8> basis{}; // basis[u][x] = C(u) cos((2x + 1) u pi / 16) / 2
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            basis[size_t(u)][size_t(x)] = (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * kPi / 16) / 2;
    const int w = image.width(), h = image.height();
    std::array<double, 64> block{}, tmp{}, coef{};
    for (int by = 0; by < h; by += 8)
        for (int bx = 0; bx < w; bx += 8) {
            // Dividing by 257 takes 65535 to exactly 255, and subtracting 128 centres the samples
            // on zero, as JPEG does before its transform.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) // edge pixels repeated into partial blocks
                    block[size_t(y * 8 + x)] =
                        std::round(image.at(std::min(bx + x, w - 1), std::min(by + y, h - 1)) / 257.0) - 128;
            for (int y = 0; y < 8; ++y) // rows, then columns
                for (int u = 0; u < 8; ++u) {
                    double acc = 0;
                    for (int x = 0; x < 8; ++x)
                        acc += basis[size_t(u)][size_t(x)] * block[size_t(y * 8 + x)];
                    tmp[size_t(y * 8 + u)] = acc;
                }
            // tmp holds row frequencies by now; summing down its columns completes the
            // two-dimensional transform, v being the vertical frequency.
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    double acc = 0;
                    for (int y = 0; y < 8; ++y)
                        acc += basis[size_t(v)][size_t(y)] * tmp[size_t(y * 8 + u)];
                    const double qq = q[size_t(v * 8 + u)];
                    // This is where detail is lost: with a divisor of 16, a coefficient of 37
                    // becomes 2 * 16 = 32, and one below 8 vanishes.
                    coef[size_t(v * 8 + u)] = std::round(acc / qq) * qq;
                }
            // The inverse goes columns first, then rows. tmp can be reused because its forward
            // values are already spent.
            for (int y = 0; y < 8; ++y)
                for (int u = 0; u < 8; ++u) {
                    double acc = 0;
                    for (int v = 0; v < 8; ++v)
                        acc += basis[size_t(v)][size_t(y)] * coef[size_t(v * 8 + u)];
                    tmp[size_t(y * 8 + u)] = acc;
                }
            // The repeated pixels of a partial block are not written back. Working in place is
            // possible because a block is read completely before it is written and blocks do not
            // overlap.
            for (int y = 0; y < 8 && by + y < h; ++y)
                for (int x = 0; x < 8 && bx + x < w; ++x) {
                    double acc = 0;
                    for (int u = 0; u < 8; ++u)
                        acc += basis[size_t(u)][size_t(x)] * tmp[size_t(y * 8 + u)];
                    // Quantisation can overshoot black or white, hence the clamp before the cast.
                    // The result is a multiple of 257, so at most 256 grey levels remain.
                    image.at(bx + x, by + y) = uint16_t(std::clamp(std::lround(acc + 128), 0L, 255L) * 257);
                }
        }
}

// Takes the paper as flat and evenly lit and returns a new image; the paper is unchanged. Zero
// width or height in the photo means the paper's own size.
Image photograph(const Image &paper, const Photo &ph)
{
    if (paper.empty())
        throw std::invalid_argument("photograph: empty paper");
    const int w = ph.width > 0 ? ph.width : paper.width(), h = ph.height > 0 ? ph.height : paper.height();
    const CameraMap map(paper, ph);
    // The spot and moire draws below are made even when those effects are off, so switching one on
    // leaves the noise pattern as it was.
    std::mt19937 rng(ph.seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const double diag = std::hypot(w, h);
    const double la = rad(ph.light_angle_deg);
    // Relative to the centre of the photograph and at most 30 % of a side away from it, so the
    // glare is centred inside the picture.
    const double spot_x = (unit(rng) - 0.5) * w * 0.6, spot_y = (unit(rng) - 0.5) * h * 0.6;
    const double spot_r = diag / 8;
    // The first wave runs at 15 to 75 degrees and the second 40 to 80 degrees further round, which
    // keeps the two from being parallel.
    const double m1 = rad(15 + 60 * unit(rng)), m2 = m1 + rad(40 + 40 * unit(rng));
    // Kept as doubles so that light, blur and noise add no rounding or clipping of their own; the
    // clamp comes once, at the end.
    std::vector<double> plane(size_t(w) * size_t(h));
    constexpr int ss = 2; // sub-samples per pixel side
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    // Sub-samples sit at 0.25 and 0.75 of the pixel. Averaging four of them
                    // softens the jagged edges a turned symbol would otherwise get.
                    const double px = x + (i + 0.5) / ss - w / 2.0, py = y + (j + 0.5) / ss - h / 2.0;
                    double u = 0, v = 0, g = -1;
                    if (map(px, py, u, v))
                        g = paper_at(paper, u, v);
                    // A negative g stands both for a ray that misses the paper's surface and for a
                    // point beyond its borders.
                    sum += g < 0 ? ph.surround : g;
                }
            const double cx = x + 0.5 - w / 2.0, cy = y + 0.5 - h / 2.0;
            double g = sum / (ss * ss);
            // Brightness grows along the light direction and is one half at the centre: with
            // light_low 0.6 the centre is multiplied by 0.8, and the extremes lie between 0.6 and
            // 1.
            const double ramp = std::clamp(0.5 + (cx * std::cos(la) + cy * std::sin(la)) / diag, 0.0, 1.0);
            g *= ph.light_low + (1 - ph.light_low) * ramp;
            if (ph.spot > 0) {
                const double d2 = (cx - spot_x) * (cx - spot_x) + (cy - spot_y) * (cy - spot_y);
                // Covers a share of the remaining distance to white, so a spot of up to 1 cannot
                // pass 65535: at its centre, a spot of 0.5 covers 40 % of that distance.
                g += ph.spot * std::exp(-d2 / (2 * spot_r * spot_r)) * (65535 - g) * 0.8;
            }
            // A fine wave multiplied by one seven times longer gives stripes that swell and fade.
            // moire_period is a divisor and must not be zero when moire is set.
            if (ph.moire > 0)
                g *= 1 + ph.moire * std::sin(2 * kPi * (cx * std::cos(m1) + cy * std::sin(m1)) / ph.moire_period) *
                             std::sin(2 * kPi * (cx * std::cos(m2) + cy * std::sin(m2)) / (ph.moire_period * 7));
            plane[size_t(y) * size_t(w) + size_t(x)] = g;
        }
    // Blur belongs to the lens and noise to the sensor: blurring after the noise would smooth the
    // grain away.
    if (ph.blur_sigma > 0)
        gaussian_blur(plane, w, h, ph.blur_sigma);
    if (ph.noise_sigma > 0) {
        std::normal_distribution<double> noise(0.0, ph.noise_sigma);
        for (double &v : plane)
            v += noise(rng);
    }
    Image out(w, h);
    for (size_t i = 0; i < plane.size(); ++i)
        out.get()->data[i] = uint16_t(std::lround(std::clamp(plane[i], 0.0, 65535.0)));
    // Comes last so that the noise is compressed along with the picture.
    jpeg_round_trip(out, ph.jpeg_quality);
    return out;
}

// Prints random marks in one ink. A mark is not dropped when it meets a symbol's box; just the
// pixels that touch the box are left out.
void print_clutter(Image &paper, const std::vector<Geometry> &keep_clear, double quiet_zone, int marks,
                   uint32_t seed, uint16_t ink)
{
    // Axis-aligned boxes around each symbol and its quiet zone.
    std::vector<std::array<double, 4>> clear;
    for (const Geometry &g : keep_clear) {
        // Half a module more than the quiet zone, so that ink does not end right at its border.
        const double q = quiet_zone + 0.5;
        // An inside-out box, which the first corner replaces. For a turned symbol the finished box
        // is larger than the symbol itself.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (auto [u, v] : {std::pair{-q, -q}, {g.cols + q, -q}, {g.cols + q, g.height + q}, {-q, g.height + q}}) {
            const auto p = g.to_image(u, v);
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        clear.push_back({x0, y0, x1, y1});
    }
    const int w = paper.width(), h = paper.height();
    std::mt19937 rng(seed);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    // Strict comparisons: a rectangle that merely shares an edge with a box is not blocked.
    auto blocked = [&](double x0, double y0, double x1, double y1) {
        for (const auto &c : clear)
            if (x0 < c[2] && x1 > c[0] && y0 < c[3] && y1 > c[1])
                return true;
        return false;
    };
    // Clips the area to the paper, then tests the shape at the pixel's centre but the clear boxes
    // against the whole pixel, so a pixel partly inside a box stays untouched.
    auto fill = [&](double x0, double y0, double x1, double y1, auto &&inside) {
        for (int y = std::max(0, int(y0)); y < std::min(h, int(std::ceil(y1))); ++y)
            for (int x = std::max(0, int(x0)); x < std::min(w, int(std::ceil(x1))); ++x)
                if (inside(x + 0.5, y + 0.5) && !blocked(x, y, x + 1, y + 1))
                    paper.at(x, y) = ink;
    };
    for (int m = 0; m < marks; ++m) {
        const double x = uni(0, w), y = uni(0, h);
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0: { // a line of text: letters of random widths
            const double size = uni(6, 30), len = uni(40, 300);
            // A letter is at least 0.3 * 6 = 1.8 pixels wide, so cx keeps advancing and the loop
            // ends.
            for (double cx = x; cx < x + len;) {
                const double lw = uni(0.3, 0.9) * size;
                // A seventh of the letter height: 3 pixels at size 21, while a size of 6 is held
                // at 1.5 so that strokes do not vanish.
                const double stroke = std::max(1.5, size / 7);
                const int shape = std::uniform_int_distribution<int>(0, 2)(rng);
                fill(cx, y, cx + lw, y + size, [&](double px, double py) {
                    const bool edge_l = px < cx + stroke, edge_r = px > cx + lw - stroke;
                    const bool edge_t = py < y + stroke, edge_b = py > y + size - stroke;
                    // Three letter-like shapes: an L, an arch open at the bottom and a bracket
                    // open to the left.
                    return shape == 0 ? edge_l || edge_b : shape == 1 ? edge_l || edge_r || edge_t : edge_r || edge_t || edge_b;
                });
                cx += lw + uni(0.15, 0.6) * size;
            }
            break;
        }
        case 1: { // a box outline
            // Thick lines may fill a small box completely, for instance 8 pixels on both sides of
            // one 15 wide.
            const double bw = uni(15, 200), bh = uni(15, 200), t = uni(1.5, 8);
            fill(x, y, x + bw, y + bh,
                 [&](double px, double py) { return px < x + t || px > x + bw - t || py < y + t || py > y + bh - t; });
            break;
        }
        case 2: { // a bar or a rule
            const double bw = uni(3, 150), bh = uni(3, 40);
            fill(x, y, x + bw, y + bh, [](double, double) { return true; });
            break;
        }
        default: { // a blot
            const double r = uni(3, 40);
            fill(x - r, y - r, x + r, y + r,
                 [&](double px, double py) { return (px - x) * (px - x) + (py - y) * (py - y) < r * r; });
            break;
        }
        }
    }
}

const char *photo_class_name(PhotoClass c)
{
    switch (c) {
    case PhotoClass::Clean: return "clean";
    case PhotoClass::Slanted: return "slanted";
    case PhotoClass::Curved: return "curved";
    case PhotoClass::UnevenLight: return "uneven light";
    case PhotoClass::Inverted: return "inverted";
    case PhotoClass::BusyBackground: return "busy background";
    case PhotoClass::Several: return "several symbols";
    case PhotoClass::Blank: return "blank 1280x960";
    }
    // Reached for a value that matches no enumerator. With no default in the switch, compilers can
    // warn when a new class has no name.
    return "?";
}

namespace {

// Printable text of about `length` characters, digits, capitals and lower case mixed.
std::string random_text(std::mt19937 &rng, size_t length)
{
    static constexpr std::string_view kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz-./:";
    std::string s;
    std::uniform_int_distribution<size_t> pick(0, kChars.size() - 1);
    // The last run is cut at the requested length, so the text has exactly that many characters; a
    // length of 0 gives an empty string.
    while (s.size() < length) {
        // Runs of digits and of capitals give the encoder mode changes.
        const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
        const size_t run = std::uniform_int_distribution<size_t>(3, 12)(rng);
        for (size_t i = 0; i < run && s.size() < length; ++i)
            s += kind == 0 ? char('0' + pick(rng) % 10) : kind == 1 ? char('A' + pick(rng) % 26) : kChars[pick(rng)];
    }
    return s;
}

// A symbol of about `version` (QR: exactly that version) holding random text.
Symbol random_symbol(std::mt19937 &rng, const PhotoSetOptions &o, int version, std::string &data)
{
    const bool qr = o.zint_barcode == BARCODE_QRCODE;
    // For QR Code version 1 this is 21 modules a side, so the estimate below is (441 - 200) / 16,
    // about 15, and the text gets 4 to 13 characters.
    const double modules = qr ? 4.0 * version + 17 : 10;
    // Roughly the byte capacity at level M, of which 30 to 90 % is used.
    size_t length = qr ? size_t(std::max(4.0, (modules * modules - 200) / 16 * std::uniform_real_distribution<double>(0.3, 0.9)(rng)))
                       : std::uniform_int_distribution<size_t>(5, 60)(rng);
    // Text that does not encode is replaced by new text of half the length, so data on return is
    // what the returned symbol holds.
    for (;;) {
        data = random_text(rng, length);
        try {
            // For QR Code, Zint reads option_1 = 2 as level M and option_2 as the version.
            return make_symbol(o.zint_barcode, data, {.option_1 = qr ? 2 : -1, .option_2 = qr ? version : 0});
        } catch (const std::runtime_error &) {
            // One character cannot be halved any further, so the encoder's error goes to the
            // caller.
            if (length <= 1)
                throw;
            length /= 2;
        }
    }
}

} // namespace

// Only the image is replaced by its photograph: the geometry returned still describes the symbol
// on the flat paper.
Rendered photograph_symbol(const Symbol &symbol, const Placement &placement, int width, int height, const Photo &photo)
{
    Scene scene;
    scene.width = width, scene.height = height, scene.supersample = 3;
    Rendered paper = render(scene, {{&symbol, placement}});
    paper.image = photograph(paper.image, photo);
    return paper;
}

// Builds one test case, fixed entirely by class, index and options. Camera faults are chosen first
// because they decide how large a symbol may and must be printed.
PhotoCase make_photo_case(PhotoClass c, int index, const PhotoSetOptions &o)
{
    // Unsigned arithmetic wraps harmlessly, and the odd multiplier gives each class its own seed
    // for the same index.
    std::mt19937 rng(uint32_t(index) * 7919u + uint32_t(c) * 104729u + 17u);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    PhotoCase out;
    const int w = c == PhotoClass::Blank ? 1280 : o.width, h = c == PhotoClass::Blank ? 960 : o.height;

    Photo ph;
    ph.width = w;
    ph.height = h;
    ph.seed = uint32_t(index) + 1;
    ph.blur_sigma = uni(0.4, 0.9);
    ph.noise_sigma = uni(200, 900);
    ph.jpeg_quality = pick(70, 95);
    ph.light_low = uni(0.8, 1.0);
    ph.light_angle_deg = uni(0, 360);
    ph.surround = pick(8000, 30000);

    const bool inverted = c == PhotoClass::Inverted;
    // The two ranges lie at least 28000 apart, so there is contrast before lighting and noise
    // reduce it.
    const uint16_t dark = uint16_t(pick(3000, 14000)), light = uint16_t(pick(42000, 60000));
    const double quiet = c == PhotoClass::BusyBackground ? uni(1.5, 4) : 4;
    const int count = c == PhotoClass::Several ? pick(2, 4) : c == PhotoClass::Blank ? 0 : 1;
    // Far and bent symbols need room for their nearest, widest part, and modules of at least
    // min_ppm at their farthest, narrowest part.
    double room = 0.75, shrink = 1;
    if (c == PhotoClass::Slanted) {
        ph.far_scale = uni(0.6, 0.85);
        ph.tilt_deg = uni(0, 360);
        // The near side is enlarged by 2 / (1 + far_scale): for 0.6 that is 1.25, so room drops
        // from 0.75 to 0.6 and grows back to 0.75 in the photograph.
        room = 0.75 * (1 + ph.far_scale) / 2;
        shrink = (1 + ph.far_scale) / 2;
    }
    if (c == PhotoClass::Curved) {
        ph.bend_deg = uni(40, 90);
        // At the ends of the bent extent the paper leans away by half the bend, which narrows
        // modules by its cosine: 0.71 for 90 degrees.
        shrink = std::cos(rad(ph.bend_deg / 2));
    }
    if (c == PhotoClass::UnevenLight) {
        ph.light_low = uni(0.25, 0.6);
        ph.spot = pick(0, 1) ? uni(0.2, 0.6) : 0;
        if (pick(0, 1)) {
            ph.moire = uni(0.08, 0.2);
            ph.moire_period = uni(3, 8);
        }
    }

    // Cells of a 2 x 2 grid for several symbols, the whole photograph for one.
    const int cells = count > 1 ? 2 : 1;
    std::vector<int> cell_order = {0, 1, 2, 3};
    // Shuffled so that two or three symbols do not always leave the same cells empty. At most four
    // are drawn, one to a cell.
    std::shuffle(cell_order.begin(), cell_order.end(), rng);
    std::vector<Symbol> symbols;
    std::vector<Placement> placements;
    symbols.reserve(size_t(count));
    // Larger than any real module size, so the first symbol replaces it; with no symbol it is set
    // to 0 below.
    out.min_ppm = 1e9;
    for (int k = 0; k < count; ++k) {
        const double cw = double(w) / cells, chh = double(h) / cells;
        const double fit = room * std::min(cw, chh);
        int version = pick(1, count > 1 ? std::min(o.max_version, 10) : o.max_version);
        const bool qr = o.zint_barcode == BARCODE_QRCODE;
        // Turned by any angle, the symbol's diagonal must fit.
        const double min_ppm = o.min_ppm / shrink;
        // Steps down to a version that fits. With fit 600, quiet 4 and min_ppm 4, version 21 gets
        // 600 / (109 * 1.414) = 3.89 and is rejected; version 20 gets 4.04 and stays. Other
        // symbologies take their size from the text, so they are not tested here.
        while (qr && version > 1 && fit / ((4 * version + 17 + 2 * quiet) * std::numbers::sqrt2) < min_ppm)
            --version;
        std::string data;
        symbols.push_back(random_symbol(rng, o, version, data));
        const Symbol &s = symbols.back();
        const double span = std::max(s.cols, s.rows) + 2 * quiet;
        // The minimum wins over the fit: a symbol too large for its room is still printed at
        // min_ppm. The inner max keeps the range valid when shrink lifts min_ppm above max_ppm.
        const double ppm = std::max(min_ppm, std::min(uni(min_ppm, std::max(min_ppm, o.max_ppm)), fit / (span * std::numbers::sqrt2)));
        Placement p;
        p.ppm = ppm;
        p.angle_deg = uni(0, 360);
        p.quiet_zone = quiet;
        p.dark = dark;
        p.light = light;
        p.inverted = inverted;
        const int cell = cell_order[size_t(k)];
        // A single symbol sits within 5 % of the centre; several take the cell centres, cell 3 for
        // example at 0.75 w and 0.75 h.
        p.cx = (cells == 1 ? w / 2.0 : (cell % 2 + 0.5) * cw) + (cells == 1 ? uni(-0.05, 0.05) * w : 0);
        p.cy = (cells == 1 ? h / 2.0 : (cell / 2 + 0.5) * chh) + (cells == 1 ? uni(-0.05, 0.05) * h : 0);
        placements.push_back(p);
        out.messages.push_back(std::move(data));
        out.min_ppm = std::min(out.min_ppm, p.ppm * shrink);
        // Perspective and bend are measured over the symbol, not the paper, so extent has to wait
        // for its printed size. These classes hold one symbol, so nothing is overwritten.
        if (c == PhotoClass::Curved)
            ph.extent = span * p.ppm;
        if (c == PhotoClass::Slanted)
            ph.extent = span * p.ppm * std::numbers::sqrt2;
    }
    if (count == 0)
        out.min_ppm = 0;
    Scene scene;
    scene.width = w;
    scene.height = h;
    // An inverted symbol lies on dark paper, which is why the clutter below switches to the light
    // grey.
    scene.background = inverted ? dark : light;
    scene.supersample = 3;
    // Holds pointers into symbols, which must not grow from here until render returns.
    std::vector<std::pair<const Symbol *, Placement>> drawn;
    for (size_t k = 0; k < symbols.size(); ++k)
        drawn.emplace_back(&symbols[k], placements[k]);
    Rendered paper = drawn.empty() ? Rendered{} : render(scene, drawn);
    // Without symbols the page is filled by hand, and its empty geometry lets clutter fall
    // anywhere.
    if (drawn.empty()) {
        paper.image = Image(w, h);
        std::fill(paper.image.get()->data, paper.image.get()->data + size_t(w) * size_t(h), light);
    }
    const int marks = c == PhotoClass::BusyBackground ? pick(40, 120) : c == PhotoClass::Blank ? pick(0, 30) : pick(0, 8);
    // Printed before the photograph, so clutter is bent, lit and blurred like the symbols. Its
    // dark ink is slightly lighter than theirs, at most 17000.
    print_clutter(paper.image, paper.geometry, quiet, marks, ph.seed * 31u, inverted ? light : uint16_t(dark + 3000));
    out.image = photograph(paper.image, ph);
    return out;
}

} // namespace hbx::test

// Test images of QR Code symbols made by libzint: each symbol is placed with its module size, angle
// and position, then the image is blurred and noise is added. The finder centres of every placed
// symbol are known exactly.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <zint.h>

namespace qrtest {

struct XY {
    double x, y;
};

// Dark modules of a symbol without quiet zone, row-major.
struct Matrix {
    int size = 0;
    std::vector<uint8_t> dark;
    bool at(int col, int row) const { return dark[size_t(row) * size + col] != 0; }
};

inline Matrix qr_matrix(const std::string &text, int version, int ecc = 2)
{
    zint_symbol *z = ZBarcode_Create();
    z->symbology = BARCODE_QRCODE;
    z->option_1 = ecc;
    z->option_2 = version;
    z->input_mode = DATA_MODE;
    if (ZBarcode_Encode(z, reinterpret_cast<const unsigned char *>(text.data()), int(text.size())) >= 5) {
        ZBarcode_Delete(z);
        throw std::runtime_error("zint cannot encode the test symbol");
    }
    Matrix m;
    m.size = z->width;
    m.dark.resize(size_t(m.size) * m.size);
    for (int r = 0; r < z->rows; ++r)
        for (int c = 0; c < z->width; ++c)
            m.dark[size_t(r) * m.size + c] = (z->encoded_data[r][c >> 3] >> (c & 7)) & 1;
    ZBarcode_Delete(z);
    return m;
}

// A symbol placed in the image: module (u, v) of the symbol covers the pixels around
// origin + rotation * (u, v) * module_px; pixel (x, y) covers x - 0.5 .. x + 0.5.
struct Placement {
    Matrix matrix;
    double module_px = 6;
    double angle_deg = 0;
    XY origin{40, 40}; // pixel position of the symbol's upper-left corner (without quiet zone)

    XY to_pixel(double u, double v) const
    {
        const double a = angle_deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
        const double px = u * module_px, py = v * module_px;
        return {origin.x + c * px - s * py, origin.y + s * px + c * py};
    }
    // Finder centres: 3.5 modules inside the corners.
    std::array<XY, 3> finders() const
    {
        const double far = matrix.size - 3.5;
        return {to_pixel(3.5, 3.5), to_pixel(far, 3.5), to_pixel(3.5, far)};
    }
};

struct SceneOptions {
    int width = 300, height = 300;
    double light = 0.8, dark = 0.1; // reflectances
    bool reversed = false;           // light modules on a dark ground
    double blur_px = 0;              // Gaussian sigma
    double noise = 0;                // standard deviation as a fraction of full scale
    unsigned seed = 1;
};

inline std::vector<uint16_t> render(const std::vector<Placement> &symbols, const SceneOptions &o)
{
    const int n = 4; // supersamples per pixel side
    std::vector<double> refl(size_t(o.width) * o.height, o.reversed ? o.dark : o.light);
    for (const Placement &p : symbols) {
        const double a = p.angle_deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
        for (int y = 0; y < o.height; ++y)
            for (int x = 0; x < o.width; ++x) {
                int darks = 0, inside = 0;
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i) {
                        const double sx = x - 0.5 + (i + 0.5) / n - p.origin.x;
                        const double sy = y - 0.5 + (j + 0.5) / n - p.origin.y;
                        const double u = (c * sx + s * sy) / p.module_px, v = (-s * sx + c * sy) / p.module_px;
                        if (u < 0 || v < 0 || u >= p.matrix.size || v >= p.matrix.size)
                            continue;
                        ++inside;
                        darks += p.matrix.at(int(u), int(v));
                    }
                if (inside == 0)
                    continue;
                double lightv = o.reversed ? o.dark : o.light, darkv = o.reversed ? o.light : o.dark;
                double &r = refl[size_t(y) * o.width + x];
                r = (r * (n * n - inside) + darkv * darks + lightv * (inside - darks)) / (n * n);
            }
    }
    if (o.blur_px > 0) {
        const int rad = int(std::ceil(3 * o.blur_px));
        std::vector<double> k(size_t(2 * rad + 1));
        double sum = 0;
        for (int i = -rad; i <= rad; ++i)
            sum += k[size_t(i + rad)] = std::exp(-i * i / (2 * o.blur_px * o.blur_px));
        for (double &v : k)
            v /= sum;
        std::vector<double> tmp(refl.size());
        for (int pass = 0; pass < 2; ++pass) {
            for (int y = 0; y < o.height; ++y)
                for (int x = 0; x < o.width; ++x) {
                    double acc = 0;
                    for (int i = -rad; i <= rad; ++i) {
                        const int xx = pass == 0 ? std::clamp(x + i, 0, o.width - 1) : x;
                        const int yy = pass == 1 ? std::clamp(y + i, 0, o.height - 1) : y;
                        acc += k[size_t(i + rad)] * refl[size_t(yy) * o.width + xx];
                    }
                    tmp[size_t(y) * o.width + x] = acc;
                }
            refl.swap(tmp);
        }
    }
    std::mt19937 rng(o.seed);
    std::normal_distribution<double> gauss(0, o.noise);
    std::vector<uint16_t> out(refl.size());
    for (size_t i = 0; i < refl.size(); ++i) {
        const double v = refl[i] + (o.noise > 0 ? gauss(rng) : 0);
        out[i] = uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
    }
    return out;
}

} // namespace qrtest

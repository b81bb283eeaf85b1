#include "qr_perspective.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace hbx::qr {

namespace {

// Centre and mean distance from it, so that the equations stay well conditioned.
std::pair<Point, double> normaliser(std::span<const Point> pts)
{
    Point c{0, 0};
    for (Point p : pts)
        c = c + p;
    c = c * (1.0 / double(pts.size()));
    double d = 0;
    for (Point p : pts)
        d += distance(p, c);
    d /= double(pts.size());
    return {c, d > 0 ? d : 1};
}

// Solves the 8 x 8 system a x = b in place by elimination with partial pivoting.
bool solve8(std::array<std::array<double, 9>, 8> &a)
{
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::fabs(a[size_t(r)][size_t(col)]) > std::fabs(a[size_t(pivot)][size_t(col)]))
                pivot = r;
        if (!(std::fabs(a[size_t(pivot)][size_t(col)]) > 1e-12))
            return false;
        std::swap(a[size_t(col)], a[size_t(pivot)]);
        for (int r = 0; r < 8; ++r) {
            if (r == col)
                continue;
            const double f = a[size_t(r)][size_t(col)] / a[size_t(col)][size_t(col)];
            for (int k = col; k < 9; ++k)
                a[size_t(r)][size_t(k)] -= f * a[size_t(col)][size_t(k)];
        }
    }
    for (int r = 0; r < 8; ++r)
        a[size_t(r)][8] /= a[size_t(r)][size_t(r)];
    return true;
}

} // namespace

std::optional<Projective> Projective::fit(std::span<const Point> grid, std::span<const Point> image)
{
    if (grid.size() != image.size() || grid.size() < 4)
        return std::nullopt;
    Projective p;
    std::tie(p.grid_offset_, p.grid_scale_) = normaliser(grid);
    std::tie(p.image_offset_, p.image_scale_) = normaliser(image);
    // x = (h0 u + h1 v + h2) / (h6 u + h7 v + 1), y = (h3 u + h4 v + h5) / (...): two linear equations
    // a pair, summed into the normal equations.
    std::array<std::array<double, 9>, 8> n{};
    for (size_t i = 0; i < grid.size(); ++i) {
        const Point g = (grid[i] - p.grid_offset_) * (1 / p.grid_scale_);
        const Point m = (image[i] - p.image_offset_) * (1 / p.image_scale_);
        const double rows[2][9] = {{g.x, g.y, 1, 0, 0, 0, -g.x * m.x, -g.y * m.x, m.x},
                                   {0, 0, 0, g.x, g.y, 1, -g.x * m.y, -g.y * m.y, m.y}};
        for (const auto &r : rows)
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 9; ++k)
                    n[size_t(j)][size_t(k)] += r[j] * r[k];
    }
    if (!solve8(n))
        return std::nullopt;
    for (size_t j = 0; j < 8; ++j)
        p.h_[j] = n[j][8];
    return p;
}

Point Projective::operator()(double column, double row) const
{
    const double u = (column - grid_offset_.x) / grid_scale_, v = (row - grid_offset_.y) / grid_scale_;
    const double w = h_[6] * u + h_[7] * v + 1;
    const Point m{(h_[0] * u + h_[1] * v + h_[2]) / w, (h_[3] * u + h_[4] * v + h_[5]) / w};
    return m * image_scale_ + image_offset_;
}

} // namespace hbx::qr

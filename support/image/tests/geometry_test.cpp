#include <hbx/img.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

extern "C" int img_header_c_check(void);

namespace {

constexpr double pi = std::numbers::pi;

iquad quad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3)
{
    return iquad{{{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}}};
}

iquad reversed(const iquad &q)
{
    return iquad{{q.p[3], q.p[2], q.p[1], q.p[0]}};
}

dline line(double ax, double ay, double bx, double by)
{
    return dline{{ax, ay}, {bx, by}};
}

const iquad square = quad(0, 0, 10, 0, 10, 10, 0, 10);

} // namespace

TEST(ImgHeader, CompilesAsC)
{
    EXPECT_EQ(img_header_c_check(), 1);
}

TEST(Geometry, PointInQuadEdgeRules)
{
    const iquad diamond = quad(5, 0, 10, 5, 5, 10, 0, 5);
    const struct {
        const iquad *q;
        double x, y;
        int inside;
    } cases[] = {
        // Left and top edges belong to an axis-aligned quad, right and bottom edges do not.
        {&square, 0, 5, 1},   {&square, 5, 0, 1},    {&square, 0, 0, 1},    {&square, 10, 5, 0},
        {&square, 5, 10, 0},  {&square, 10, 0, 0},   {&square, 0, 10, 0},   {&square, 10, 10, 0},
        {&square, 5, 5, 1},   {&square, -0.001, 5, 0}, {&square, 9.999, 9.999, 1},
        {&diamond, 5, 5, 1},  {&diamond, 1, 1, 0},   {&diamond, 9.5, 5, 1}, {&diamond, 10.5, 5, 0},
        {&diamond, 5, 9.9, 1}, {&diamond, 5, 10.1, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(xy_in_iquad(c.x, c.y, c.q), c.inside) << c.x << "," << c.y;
        const iquad other = reversed(*c.q); // the orientation does not matter
        EXPECT_EQ(xy_in_iquad(c.x, c.y, &other), c.inside) << c.x << "," << c.y << " reversed";
    }
}

TEST(Geometry, QuadContainsAndIntersects)
{
    const iquad big = quad(0, 0, 20, 0, 20, 20, 0, 20);
    const iquad small = quad(5, 5, 15, 5, 15, 15, 5, 15);
    const iquad overlapping = quad(15, 15, 25, 15, 25, 25, 15, 25);
    const iquad far = quad(30, 30, 40, 30, 40, 40, 30, 40);
    const iquad beside = quad(11, 0, 20, 0, 20, 10, 11, 10); // one pixel right of the square
    const iquad apart = quad(12, 0, 20, 0, 20, 10, 12, 10);  // two pixels right of the square
    const struct {
        const iquad *a, *b;
        int contains, intersects;
    } cases[] = {
        {&square, &square, 0, 1}, // its own right and bottom corners are outside
        {&big, &small, 1, 1},
        {&small, &big, 0, 1},
        {&big, &overlapping, 0, 1},
        {&big, &far, 0, 0},
        {&square, &beside, 0, 1}, // edges meet within the one-pixel tolerance
        {&square, &apart, 0, 0},
    };
    for (const auto &c : cases) {
        const int i = int(&c - cases);
        EXPECT_EQ(iquad_contains(c.a, c.b), c.contains) << "case " << i;
        EXPECT_EQ(iquad_intersects(c.a, c.b), c.intersects) << "case " << i;
        EXPECT_EQ(iquad_intersects(c.b, c.a), c.intersects) << "case " << i << " swapped";
        const iquad rb = reversed(*c.b);
        EXPECT_EQ(iquad_intersects(c.a, &rb), c.intersects) << "case " << i << " reversed";
    }
}

TEST(Geometry, SegmentsCross)
{
    const struct {
        dline l1, l2;
        int cross;
    } cases[] = {
        {line(0, 0, 10, 10), line(0, 10, 10, 0), 1},
        {line(0, 0, 10, 0), line(2, 0, 8, 0), 0},      // collinear
        {line(0, 0, 10, 0), line(0, 3, 10, 3), 0},     // parallel
        {line(0, 0, 10, 0), line(10.5, -5, 10.5, 5), 1}, // misses the end by half a pixel
        {line(0, 0, 10, 0), line(11.5, -5, 11.5, 5), 0},
        {line(0, 0, 10, 0), line(5, 0.8, 5, 9), 1},    // stops 0.8 short of the other
        {line(0, 0, 10, 0), line(5, 1.2, 5, 9), 0},
        {line(0, 0, 0, 0), line(0, -1, 0, 1), 0},      // a point has no line
    };
    for (const auto &c : cases) {
        EXPECT_EQ(lines_cross(&c.l1, &c.l2), c.cross) << "case " << (&c - cases);
        EXPECT_EQ(lines_cross(&c.l2, &c.l1), c.cross) << "case " << (&c - cases) << " swapped";
    }
}

TEST(Geometry, LineIntersections)
{
    struct dpoint out;
    const dline diag = line(0, 0, 10, 10), anti = line(0, 10, 10, 0);
    line_isect(&out, &diag, &anti);
    EXPECT_DOUBLE_EQ(out.x, 5);
    EXPECT_DOUBLE_EQ(out.y, 5);

    const struct {
        dline l1, l2;
        int rc;
        double x, y; // when rc is 0
    } cases[] = {
        {line(0, 0, 10, 10), line(0, 10, 10, 0), 0, 5, 5},
        {line(1, 1, 3, 1), line(7, -4, 7, 9), 0, 7, 1}, // intersection beyond both segments
        {line(0, 0, 10, 0), line(0, 3, 10, 3), -1, 0, 0},
        {line(0, 0, 10, 5), line(2, 1, 6, 3), -1, 0, 0}, // collinear
        {line(4, 4, 4, 4), line(0, 3, 10, 3), -1, 0, 0}, // degenerate first line
    };
    for (const auto &c : cases) {
        struct dpoint p = {-77, -77};
        EXPECT_EQ(find_dline_intersection(&p, &c.l1, &c.l2), c.rc) << "case " << (&c - cases);
        if (c.rc == 0) {
            EXPECT_NEAR(p.x, c.x, 1e-12);
            EXPECT_NEAR(p.y, c.y, 1e-12);
        } else { // left unchanged
            EXPECT_EQ(p.x, -77);
            EXPECT_EQ(p.y, -77);
        }
    }
}

TEST(Geometry, LineThroughPointAtAngle)
{
    const struct {
        dline l;
        struct dpoint p;
        double angle;
        int rc;
        double x, y;
    } cases[] = {
        {line(0, 0, 10, 0), {3, 5}, pi / 2, 0, 3, 0},
        {line(0, 0, 1, 1), {4, 0}, pi / 2, 0, 4, 4},
        {line(2, 0, 2, 8), {-3, 1}, pi / 4, 0, 2, 6},
        {line(0, 0, 10, 0), {3, 5}, 0, -1, INFINITY, INFINITY},     // parallel
        {line(0, 0, 10, 0), {3, 5}, pi, -1, INFINITY, INFINITY},    // antiparallel
        {line(0, 0, 10, 0), {3, 5}, 1e-8, -1, INFINITY, INFINITY},  // below the float threshold
        {line(0, 0, 10, 0), {0, 5}, 1e-3, 0, -5 / std::tan(1e-3), 0}, // nearly parallel, but not
    };
    for (const auto &c : cases) {
        struct dpoint out = {0, 0};
        EXPECT_EQ(find_intersection(&out, &c.l, &c.p, c.angle), c.rc) << "case " << (&c - cases);
        if (std::isinf(c.x)) {
            EXPECT_EQ(out.x, c.x);
            EXPECT_EQ(out.y, c.y);
        } else {
            EXPECT_NEAR(out.x, c.x, 1e-6);
            EXPECT_NEAR(out.y, c.y, 1e-6);
        }
    }
    const dline point = line(4, 4, 4, 4);
    const struct dpoint p = {0, 0};
    struct dpoint out = {0, 0};
    EXPECT_EQ(find_intersection(&out, &point, &p, 1.0), -2);
    EXPECT_TRUE(std::isnan(out.x) && std::isnan(out.y));
}

TEST(Geometry, AnglesAndDegrees)
{
    const struct {
        dline l;
        double angle;
    } angles[] = {
        {line(0, 0, 1, 0), 0},          {line(0, 0, 0, 1), pi / 2},
        {line(0, 0, -1, 0), pi},        {line(0, 0, 0, -1), 3 * pi / 2},
        {line(2, 2, 3, 1), 7 * pi / 4}, {line(5, 5, 4, 6), 3 * pi / 4},
    };
    for (const auto &c : angles)
        EXPECT_DOUBLE_EQ(line_angle(&c.l), c.angle);

    const struct {
        double radians, degrees;
    } degrees[] = {
        {-pi, -180}, {3 * pi, 180},   {0, 0},         {pi / 2, 90},         {-3 * pi / 2, 90},
        {5 * pi, 180}, {-7 * pi, -180}, {7 * pi / 4, -45}, {2 * pi * 1e9 + pi / 2, 90},
    };
    for (const auto &c : degrees)
        EXPECT_NEAR(r2dn(c.radians), c.degrees, 1e-6) << c.radians;
    EXPECT_TRUE(std::isnan(r2dn(INFINITY))); // would otherwise never come into range
    EXPECT_TRUE(std::isnan(r2dn(NAN)));

    EXPECT_DOUBLE_EQ(perpendicular(1.0), 1.0 + pi / 2);
    EXPECT_DOUBLE_EQ(perpendicular(2 * pi), 2.5 * pi); // not normalised

    const struct dpoint p = {3, 4};
    EXPECT_NEAR(distance_from_baseline(&p, 0), 4, 1e-12);
    EXPECT_NEAR(distance_from_baseline(&p, pi / 2), -3, 1e-12);
    EXPECT_NEAR(distance_from_baseline(&p, pi / 4), std::sqrt(0.5), 1e-12);

    struct dpoint m;
    const dline l = line(1, 2, 4, -6);
    EXPECT_EQ(line_mid(&m, &l), &m);
    EXPECT_DOUBLE_EQ(m.x, 2.5);
    EXPECT_DOUBLE_EQ(m.y, -2);

    EXPECT_NEAR(sigma_estimate(10, 2.0, 4.0), 6 / 2.0 / 2.35482, 1e-12);
    EXPECT_EQ(sigma_estimate(10, 1.0, 11.0), 0);
    EXPECT_EQ(sigma_estimate(10, 1.0, 10.0), 0);
}

TEST(Geometry, QuadFromLine)
{
    const struct {
        struct dpoint from, to;
        double thickness;
        iquad expected;
    } cases[] = {
        {{0, 0}, {10, 0}, 4, quad(0, -2, 0, 2, 10, 2, 10, -2)},
        // n = (1.06, -1.06): truncation toward zero on both sides of 0.
        {{0, 0}, {10, 10}, 3, quad(1, -1, -1, 1, 8, 11, 11, 8)},
        {{10, 0}, {0, 0}, 4, quad(10, 2, 10, -2, 0, -2, 0, 2)},
        {{5, 7}, {5, 7}, 4, quad(5, 7, 5, 7, 5, 7, 5, 7)}, // no direction: collapses onto the point
    };
    for (const auto &c : cases) {
        iquad q;
        EXPECT_EQ(iquad_from_line(&q, &c.from, &c.to, c.thickness), &q);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(q.p[i].x, c.expected.p[i].x) << "case " << (&c - cases) << " P" << i;
            EXPECT_EQ(q.p[i].y, c.expected.p[i].y) << "case " << (&c - cases) << " P" << i;
        }
    }
}

TEST(Geometry, QuadMeasures)
{
    const iquad rect = quad(0, -2, 0, 2, 10, 2, 10, -2);
    const iquad trapezoid = quad(0, 0, 0, 4, 10, 6, 10, 0);
    const iquad slanted = quad(0, 0, 10, 0, 15, 10, 5, 10);
    const struct {
        const iquad *q;
        double area, width, height, skew;
    } cases[] = {
        {&rect, 40, 10, 4, 0},
        // Corners 0 and 1 deviate by -atan 0.2 and +atan 0.2: ties keep the first.
        {&trapezoid, 50, (std::sqrt(104.0) + 10) / 2, 4, -std::atan(0.2)},
        {&slanted, 100, std::sqrt(125.0), 100 / std::sqrt(125.0), std::atan(0.5)},
    };
    for (const auto &c : cases) {
        const int i = int(&c - cases);
        EXPECT_NEAR(iquad_area(c.q), c.area, 1e-9) << i;
        const iquad r = reversed(*c.q);
        EXPECT_NEAR(iquad_area(&r), c.area, 1e-9) << i;
        EXPECT_NEAR(iquad_width(c.q), c.width, 1e-9) << i;
        EXPECT_NEAR(iquad_height(c.q), c.height, 1e-9) << i;
        EXPECT_NEAR(furthest_from_right_angle(c.q), c.skew, 1e-9) << i;
    }
}

TEST(Geometry, RectanglesAndClipping)
{
    irect r;
    const iquad q = quad(5, 1, 2, 7, 9, 3, 4, -2);
    EXPECT_EQ(iquad2irect(&r, &q), &r);
    EXPECT_EQ(r.x0, 2);
    EXPECT_EQ(r.y0, -2);
    EXPECT_EQ(r.x1, 9);
    EXPECT_EQ(r.y1, 7);

    img im{nullptr, 10, 8}; // only the size matters
    const struct {
        irect in, out;
    } cases[] = {
        {{-5, 3, 20, 100}, {0, 3, 9, 7}},
        {{12, 9, -3, -1}, {9, 7, 0, 0}}, // inverted corners stay inverted
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        irect x = c.in;
        EXPECT_EQ(clip_irect(&im, &x), &x);
        EXPECT_EQ(x.x0, c.out.x0);
        EXPECT_EQ(x.y0, c.out.y0);
        EXPECT_EQ(x.x1, c.out.x1);
        EXPECT_EQ(x.y1, c.out.y1);
    }
    ipoint p = {-1, 8};
    clip_ipoint(&im, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 7);
}

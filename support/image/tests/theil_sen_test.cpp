/*
 * Checks a robust line fit through integer points, first the fitted direction and point, then the
 * fit clipped to an image of given width and height. The tests hold hand-worked tables of points
 * and expected results. Order of the points matters, since reversing them turns the direction
 * round. Failing calls must return -1 or null and leave the caller's outputs as they were.
 */
#include <hbx/theil_sen.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {
constexpr double pi = std::numbers::pi;
}

TEST(TheilSen, DirectionAndPoint)
{
    struct Case {
        const char *name;
        std::vector<ipoint> pts;
        // Quarter turn nearest the angle, with y growing downwards: 0 left, 1 up, 2 right, 3 down.
        // At pi / 4 the half turn rounds to even, giving 2.
        int code;
        // For codes 0 and 2 the point is where the line meets x = 0, for 1 and 3 where it meets y
        // = 0. The outlier touches 9 of the 45 point pairs, so the median slope stays 1.
        double angle, x, y;
    } cases[] = {
        {"horizontal", {{0, 2}, {1, 2}, {2, 2}, {5, 2}}, 2, 0.0, 0, 2},
        {"diagonal rounds to even: horizontal", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 2, pi / 4, 0, 0},
        {"right to left", {{9, 4}, {6, 4}, {3, 4}, {0, 4}}, 0, pi, 0, 4},
        {"downwards", {{3, 0}, {3, 4}, {3, 9}}, 3, pi / 2, 3, 0},
        {"upwards, slanted", {{10, 20}, {11, 10}, {12, 0}}, 1, std::atan2(-10, 1), 12, 0},
        {"one outlier among ten", {{0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 30}, {5, 10}, {6, 11}, {7, 12}, {8, 13}, {9, 14}},
         2, pi / 4, 0, 5},
        {"repeated points ignored", {{0, 1}, {0, 1}, {4, 1}, {4, 1}, {8, 1}}, 2, 0.0, 0, 1},
    };
    for (const auto &c : cases) {
        struct dpoint p{-1, -1};
        // No case expects 99 or a coordinate of -1, so an output left unwritten fails.
        double angle = 99;
        EXPECT_EQ(theil_sen_estimator(c.pts.data(), int(c.pts.size()), &p, &angle), c.code) << c.name;
        EXPECT_NEAR(angle, c.angle, 1e-12) << c.name;
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.name;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.name;
    }
}

TEST(TheilSen, FewerThanTwoDistinctPointsFail)
{
    const ipoint same[] = {{4, 4}, {4, 4}, {4, 4}};
    struct dpoint p{7, 7};
    double angle = 7;
    EXPECT_EQ(theil_sen_estimator(same, 3, &p, &angle), -1);
    EXPECT_EQ(theil_sen_estimator(same, 1, &p, &angle), -1);
    EXPECT_EQ(theil_sen_estimator(same, 0, &p, &angle), -1);
    EXPECT_EQ(theil_sen_estimator(nullptr, 5, &p, &angle), -1);
    // Still the starting values after four failed calls.
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(angle, 7);
    dline l{{1, 2}, {3, 4}};
    EXPECT_EQ(theil_sen_best_fit(&l, same, 3, 100, 50), nullptr);
    EXPECT_EQ(l.b.y, 4);
}

TEST(TheilSen, BestFitRunsBorderToBorderAlongTheFit)
{
    struct Case {
        const char *name;
        std::vector<ipoint> pts;
        dline want;
    } cases[] = {
        {"row y = 5 pointing right", {{10, 5}, {20, 5}, {30, 5}}, {{0, 5}, {99, 5}}},
        {"row y = 5 pointing left", {{30, 5}, {20, 5}, {10, 5}}, {{99, 5}, {0, 5}}},
        {"column x = 7 downwards", {{7, 3}, {7, 10}, {7, 20}}, {{7, 0}, {7, 49}}},
        {"diagonal", {{0, 0}, {10, 10}, {20, 20}}, {{0, 0}, {49, 49}}},
        {"diagonal reversed", {{20, 20}, {10, 10}, {0, 0}}, {{49, 49}, {0, 0}}},
        {"shallow slope", {{0, 10}, {50, 20}, {100, 30}}, {{0, 10}, {99, 29.8}}},
    };
    for (const auto &c : cases) {
        dline l{};
        ASSERT_EQ(theil_sen_best_fit(&l, c.pts.data(), int(c.pts.size()), 100, 50), &l) << c.name;
        // The shallow case rises 0.2 per pixel, so x = 99 gives 10 + 19.8 = 29.8.
        EXPECT_NEAR(l.a.x, c.want.a.x, 0.3) << c.name;
        EXPECT_NEAR(l.a.y, c.want.a.y, 0.3) << c.name;
        EXPECT_NEAR(l.b.x, c.want.b.x, 0.3) << c.name;
        EXPECT_NEAR(l.b.y, c.want.b.y, 0.3) << c.name;
    }
}

TEST(TheilSen, BestFitOfALineMissingTheImage)
{
    // Steep line entirely to the right of a 100 x 50 image: no two border crossings.
    const ipoint pts[] = {{300, 0}, {301, 10}, {302, 20}};
    // At y = 49 the line is at x = 304.9, far beyond column 99.
    dline l{{1, 1}, {1, 1}};
    EXPECT_EQ(theil_sen_best_fit(&l, pts, 3, 100, 50), nullptr);
    EXPECT_EQ(l.a.x, 1);
}

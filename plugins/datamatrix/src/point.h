// The decoder's plane point with its rounding, equality and ordering rules, and the direction
// codes of scan lines, edges and clock tracks.
#pragma once

#include <cstdint>
#include <span>

namespace hbx::dmx {

// Direction codes: up is y decreasing (image rows grow downwards).
enum Direction : int { DirNone = 0, DirUp = 1, DirDown = 2, DirRight = 3, DirLeft = 4 };
enum Axis : int { AxisHorizontal = 1, AxisVertical = 2 };

// Nearest integer with halves away from zero, kept as a double so that NaN and huge values stay
// comparable without an integer overflow.
double roundHalfAway(double v);

// Image pixels, x to the right, y downwards. A point's pixel is its rounded coordinates.
struct Point {
    double x = 0.0;
    double y = 0.0;

    // Distance below which two coordinates count as the same (tuning value).
    static double quasiIdenticalityThreshold;

    static double distance(Point p, Point q);
    static double roundedDistance(Point p, Point q);
    static Point midpoint(Point p, Point q);
    static bool lessRounded(Point p, Point q);
    static bool equalsRounded(Point p, Point q);
    static bool quasiEquals(Point p, Point q);
    // Whether o lies between p and q on both axes (an axis on which p and q agree accepts any o).
    static bool withinSpan(Point o, Point p, Point q);
    // Even-odd crossing test against the closed polygon of the vertices; no vertices: false.
    static bool insidePolygon(Point p, std::span<const Point> vertices);

    // The y offset comes first, as in every caller's (row, column) order.
    void translate(double dy, double dx)
    {
        x += dx;
        y += dy;
    }
    Point rounded() const { return {roundHalfAway(x), roundHalfAway(y)}; }
    bool hasNaN() const { return x != x || y != y; }
};

int opposite(int direction);
// Axis of a direction; throws StatusGeometry for a code outside 1..4.
int axisOf(int direction);
// 0 when both directions lie on one axis, else 3 or 4 (the turn from a to b); throws
// StatusGeometry for a code outside 1..4.
int turnOf(int a, int b);

} // namespace hbx::dmx

// The edge walk against a plain copy of the walk it replaced: the one that rounded both coordinates
// and read both colours at every try. From many seeds on rendered scenes and on random maps, in
// both polarities, on two-level and global-threshold maps, with seeds on whole, half and other
// fractional coordinates and on the image borders, every half, joined edge and extension must give
// the same chain of points (to the bit), the same answer and the same status.

#include "finder_fixture.h"

#include "core/dmx_status.h"
#include "finder/edge_follow.h"
#include "stage_result.h"

#include <hbx/photo_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace hbx::dmx;
using hbx::dmx::test::DrawnMap;
using hbx::dmx::test::RecordingDecoder;
namespace t = hbx::test;

namespace {

// The walk as it was: every try moves a copy of the point by one pixel per move, checks the new
// rounded coordinate against the border the move heads to, and reads the state there and at the
// point itself through the map.
class ReferenceEdge {
public:
    ReferenceEdge(Point seed, int scan, int follow, const Decoder &d) : d_(&d), scan_(scan), follow_(follow)
    {
        chain_.push_back(seed);
    }
    ReferenceEdge() = default;

    static ReferenceEdge join(const ReferenceEdge &a, const ReferenceEdge &b)
    {
        ReferenceEdge j;
        j.assignReversed(a);
        j.chain_.insert(j.chain_.end(), b.chain_.begin(), b.chain_.end());
        j.lastCross_ = b.lastCross_;
        j.lastAlong_ = b.lastAlong_;
        j.succeeded_ = true;
        return j;
    }

    void assignReversed(const ReferenceEdge &source)
    {
        d_ = source.d_;
        chord_ = source.chord_;
        scan_ = source.scan_;
        follow_ = opposite(source.follow_);
        lastCross_ = opposite(source.firstCross_);
        lastAlong_ = opposite(source.firstAlong_);
        firstCross_ = opposite(source.lastCross_);
        firstAlong_ = opposite(source.lastAlong_);
        chain_.assign(source.chain_.rbegin(), source.chain_.rend());
        scanCoordinate_ = source.scanCoordinate_;
        succeeded_ = source.succeeded_;
    }

    Result<bool> follow()
    {
        succeeded_ = false;
        const Point seed = chain_.back();
        const bool vertical = scan_ == DirUp || scan_ == DirDown;
        scanCoordinate_ = int(vertical ? roundHalfAway(seed.x) : roundHalfAway(seed.y));
        DMX_TRY(colourAt(seed));
        lastCross_ = lastAlong_ = 0;
        Point p = seed;
        DMX_ASSIGN(const bool first, step(p));
        if (!first)
            return false;
        firstCross_ = lastCross_;
        firstAlong_ = lastAlong_;
        chain_.push_back(p);
        const double distance = d_->tuning().edgeFollowDistanceMultiplier * d_->unit();
        while (roundedDistance(seed, p) < distance) {
            DMX_ASSIGN(const bool stepped, step(p));
            if (!stepped)
                return false;
            chain_.push_back(p);
        }
        succeeded_ = true;
        return true;
    }

    Status extend()
    {
        const double tol = d_->tuning().edgeExtensionMultiplier * d_->unit();
        if (tol > 0) {
            for (;;) {
                Point p = chain_.back();
                DMX_ASSIGN(const bool stepped, step(p));
                if (!stepped)
                    break;
                chain_.push_back(p);
                if (!(chord_.distanceTo(p) < tol))
                    break;
            }
        }
        chain_.pop_back();
        if (!d_->runFlags().tolerant && chain_.size() > 1) {
            const Point r = chain_.back();
            chain_.pop_back();
            while (chain_.size() > 1 && roundedDistance(chain_.back(), r) < d_->unit())
                chain_.pop_back();
        }
        return StatusOk;
    }

    bool isStraight() const
    {
        const LineSegment2D chord(chain_.front(), chain_.back());
        const double tol = d_->tuning().edgeExtensionMultiplier * d_->unit();
        for (const Point &p : chain_)
            if (!(chord.distanceTo(p) < tol))
                return false;
        return true;
    }

    Result<bool> fitAndExtend(ReferenceEdge &result)
    {
        if (chain_.empty())
            return succeeded_ = false;
        if (!d_->runFlags().tolerant && !isStraight())
            return false;
        chord_.through(chain_.front(), chain_.back());
        DMX_TRY(extend());
        if (!chain_.empty()) {
            result.assignReversed(*this);
            DMX_TRY(result.extend());
            if (!result.chain_.empty())
                return succeeded_;
        }
        succeeded_ = false;
        return false;
    }

    const std::vector<Point> &chain() const { return chain_; }
    bool succeeded() const { return succeeded_; }

private:
    bool stepPoint(Point &p, int direction) const
    {
        switch (direction) {
        case DirUp: p.y -= 1; return roundHalfAway(p.y) != 0;
        case DirDown: p.y += 1; return roundHalfAway(p.y) != d_->height();
        case DirRight: p.x += 1; return roundHalfAway(p.x) != d_->width();
        case DirLeft: p.x -= 1; return roundHalfAway(p.x) != 0;
        default: return false;
        }
    }

    Result<uint8_t> colourAt(Point p) const
    {
        DMX_ASSIGN(const int8_t state, d_->map().state(p));
        return colourOfState(state);
    }

    Result<bool> tryMove(const Point &p, int d1, int d2, Point &out, bool &moved) const
    {
        out = p;
        moved = (d1 == 0 || stepPoint(out, d1)) && (d2 == 0 || stepPoint(out, d2));
        if (!moved)
            return false;
        DMX_ASSIGN(const uint8_t there, colourAt(out));
        DMX_ASSIGN(const uint8_t here, colourAt(p));
        return there == here;
    }

    Result<bool> step(Point &p)
    {
        const int s = scan_, f = follow_;
        const int back = opposite(s), fBack = opposite(f);
        const bool vertical = s == DirUp || s == DirDown;
        const double across = vertical ? roundHalfAway(p.x) : roundHalfAway(p.y);
        const bool offLine = across != double(scanCoordinate_);
        Point q;
        bool moved = false;
        auto accept = [&](int cross, int alongMove) {
            p = q;
            lastCross_ = cross;
            lastAlong_ = alongMove;
            return true;
        };
        if (lastCross_ == back || (lastCross_ == 0 && lastAlong_ == 0)) {
            DMX_ASSIGN(const bool behind, tryMove(p, back, fBack, q, moved));
            if (!moved)
                return false;
            if (offLine && behind)
                return false;
            DMX_ASSIGN(const bool backward, tryMove(p, back, 0, q, moved));
            if (backward)
                return accept(back, 0);
            if (!moved)
                return false;
        } else if (lastCross_ == s && lastAlong_ == 0) {
            DMX_ASSIGN(const bool turned, tryMove(p, s, f, q, moved));
            if (turned)
                return accept(s, f);
            if (!moved)
                return false;
            DMX_ASSIGN(const bool sideways, tryMove(p, s, 0, q, moved));
            if (sideways)
                return accept(s, 0);
            return false;
        }
        const int order[4][2] = {{back, f}, {0, f}, {s, f}, {s, 0}};
        for (const auto &m : order) {
            const int first = m[0] != 0 ? m[0] : m[1];
            const int second = m[0] != 0 ? m[1] : 0;
            DMX_ASSIGN(const bool kept, tryMove(p, first, second, q, moved));
            if (kept)
                return accept(m[0], m[1]);
            if (!moved)
                return false;
        }
        return false;
    }

    const Decoder *d_ = nullptr;
    LineSegment2D chord_;
    int scan_ = 0, follow_ = 0;
    int lastCross_ = 0, lastAlong_ = 0, firstCross_ = 0, firstAlong_ = 0;
    int scanCoordinate_ = 0;
    std::vector<Point> chain_;
    bool succeeded_ = false;
};

// The least-squares fit of a chain as it was: each point rounded by std::round, double sums.
LineSegment2D referenceFit(bool horizontal, const std::vector<Point> &points, int width, int height)
{
    const double end = horizontal ? double(width - 1) : double(height - 1);
    double sw = 0, sv = 0, sww = 0, swv = 0;
    for (const Point &p : points) {
        const double rx = std::round(p.x), ry = std::round(p.y);
        const double w = horizontal ? rx : ry, v = horizontal ? ry : rx;
        sw += w;
        sv += v;
        sww += w * w;
        swv += w * v;
    }
    const double n = double(points.size());
    double k = 0, c = std::nan("");
    if (!points.empty()) {
        const double spread = n * sww - sw * sw;
        if (spread == 0.0) {
            c = sv / n;
        } else {
            k = (n * swv - sw * sv) / spread;
            c = (sv - k * sw) / n;
        }
    }
    LineSegment2D line;
    if (horizontal)
        line.through({0.0, c}, {end, k * end + c});
    else
        line.through({c, 0.0}, {k * end + c, end});
    return line;
}

// A Result<bool> as one number: the status, or 100 + the value.
template <class R>
int outcome(const R &r)
{
    return r.ok() ? 100 + int(*r) : int(r.status());
}

bool sameChain(const std::vector<Point> &a, const std::vector<Point> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<uint64_t>(a[i].x) != std::bit_cast<uint64_t>(b[i].x) ||
            std::bit_cast<uint64_t>(a[i].y) != std::bit_cast<uint64_t>(b[i].y))
            return false;
    return true;
}

struct Tally {
    int walks = 0;
    int failures = 0;
    int statuses = 0; // walks that ended in a status (off the image)
    int joined = 0;
};

// One transition as the search follows it: both halves, the joined edge and each half's own
// extension, each compared with the reference.
void compareTransition(const Decoder &d, Point q, int scan, Tally &tally, const std::string &where)
{
    const bool horizontal = scan == DirLeft || scan == DirRight;
    const int up = horizontal ? DirUp : DirLeft, down = horizontal ? DirDown : DirRight;
    auto *decoder = const_cast<Decoder *>(&d);
    ReferenceEdge ra(q, scan, up, d), rb(q, scan, down, d);
    Edge2D ea(q, scan, decoder), eb(q, scan, decoder);
    ea.setFollowDirection(up);
    eb.setFollowDirection(down);
    const auto check = [&](const char *what, int expected, int got, const std::vector<Point> &rc,
                           const std::vector<Point> &ec, bool rs, bool es) {
        ++tally.walks;
        if (expected < 100)
            ++tally.statuses;
        if (expected == got && sameChain(rc, ec) && rs == es)
            return;
        if (++tally.failures <= 5)
            ADD_FAILURE() << where << " seed (" << q.x << ", " << q.y << ") scan " << scan << " " << what
                          << ": outcome " << expected << " / " << got << ", points " << rc.size() << " / "
                          << ec.size();
    };
    // The segment cut from an extended edge, fitted from the sums the edge keeps of its chain's
    // pixels: the fit over the reference chain, trimmed to its ends.
    const auto checkSegment = [&](const char *what, const ReferenceEdge &rr, Edge2D &er) {
        if (rr.chain().empty() || er.chain().empty())
            return;
        const Point f = rounded(rr.chain().front()), l = rounded(rr.chain().back());
        const bool acrossX = std::fabs(l.x - f.x) > std::fabs(l.y - f.y);
        LineSegment2D expected = referenceFit(acrossX, rr.chain(), d.width(), d.height());
        expected.trimTo(rr.chain().front(), rr.chain().back());
        // The line is cut before the colour is set (an unset colour is the caller's concern).
        const Status made = er.makeSegment();
        const int got = made == StatusOk || made == StatusColourNotSet ? 100 : int(made);
        check(what, 100, got, {expected.a(), expected.b()}, {er.segment().p0(), er.segment().p1()}, true, true);
    };
    const int ora = outcome(ra.follow()), oea = outcome(ea.follow());
    check("up half", ora, oea, ra.chain(), ea.chain(), ra.succeeded(), ea.succeeded());
    const int orb = outcome(rb.follow()), oeb = outcome(eb.follow());
    check("down half", orb, oeb, rb.chain(), eb.chain(), rb.succeeded(), eb.succeeded());
    if (ora < 100 || orb < 100)
        return;
    // The joined edge: its far end goes on in the walk state of the half it ends with.
    {
        ReferenceEdge rj = ReferenceEdge::join(rb, ra), rr;
        Edge2D ej = Edge2D::join(eb, ea), er;
        ++tally.joined;
        const int o1 = outcome(rj.fitAndExtend(rr)), o2 = outcome(ej.fitAndExtend(er));
        check("joined", o1, o2, rr.chain(), er.chain(), rr.succeeded(), er.succeeded());
        check("joined, first end", o1, o2, rj.chain(), ej.chain(), rj.succeeded(), ej.succeeded());
        // The segment's fit over the extended chain, both ways across.
        for (const bool across : {true, false}) {
            LineSegment2D fit;
            fit.fitAcross(across, er.chain(), d.width(), d.height());
            const LineSegment2D expected = referenceFit(across, rr.chain(), d.width(), d.height());
            check("fit", 100, 100, {expected.a(), expected.b()}, {fit.a(), fit.b()}, true, true);
        }
        checkSegment("joined segment", rr, er);
    }
    ReferenceEdge *refs[] = {&ra, &rb};
    Edge2D *edges[] = {&ea, &eb};
    for (int k = 0; k < 2; ++k) {
        ReferenceEdge rr;
        Edge2D er;
        const int o1 = outcome(refs[k]->fitAndExtend(rr)), o2 = outcome(edges[k]->fitAndExtend(er));
        check(k == 0 ? "up half extended" : "down half extended", o1, o2, rr.chain(), er.chain(), rr.succeeded(),
              er.succeeded());
        checkSegment(k == 0 ? "up half segment" : "down half segment", rr, er);
    }
}

// Seeds as scan lines find them: along lines `across` + a fraction, every state change from an
// along coordinate with its own fraction, in all four directions; lines through the border rows
// and columns too.
void compareScan(const Decoder &d, Tally &tally, int lineStep, const std::string &where)
{
    const VirtualBWMap &map = d.map();
    const int w = map.width(), h = map.height();
    const double fractions[] = {0.0, 0.5, 0.25, 1.0 / 3.0, std::nextafter(0.5, 0.0), 0.7};
    int f = 0;
    for (const int scan : {int(DirRight), int(DirLeft), int(DirDown), int(DirUp)}) {
        const bool horizontal = scan == DirRight || scan == DirLeft;
        const int lines = horizontal ? h : w, length = horizontal ? w : h;
        const double sign = (scan == DirRight || scan == DirDown) ? 1.0 : -1.0;
        std::vector<double> across;
        for (int line = 0; line < lines; line += lineStep)
            across.push_back(line + fractions[f++ % 6]);
        for (const double edge : {-0.3, 0.0, 0.5, double(lines - 1), lines - 1 + 0.4, lines - 1.5})
            across.push_back(edge);
        // Just below a half under a power of two: one pixel on, the coordinate rounds onto the half.
        for (const int power : {16, 32, 64})
            if (power < lines)
                across.push_back(std::nextafter(power - 0.5, 0.0));
        for (const double a : across) {
            const double start = (sign > 0 ? 0.0 : length - 1.0) + sign * fractions[f++ % 6] * 0.5;
            Point q = horizontal ? Point{start, a} : Point{a, start};
            double &at = horizontal ? q.x : q.y;
            const Result<int8_t> first = map.state(q);
            if (!first.ok())
                continue;
            int8_t s = *first;
            for (;;) {
                at += sign;
                const Result<int8_t> next = map.state(q);
                if (!next.ok())
                    break;
                if (*next != s)
                    compareTransition(d, q, scan, tally, where);
                s = *next;
            }
        }
    }
}

// The scans of one map in both polarities, for a few module sizes (follow distances and bands)
// and with and without tolerance.
void compareMap(DrawnMap &m, VirtualBWMap &map, Tally &tally, int lineStep, const std::string &where)
{
    for (int polarity = 0; polarity < 2; ++polarity) {
        for (const double aperture : {1.3, 4.0}) {
            for (const bool tolerant : {true, false}) {
                RecordingDecoder d(map, m.region, aperture);
                d.setRunFlags({false, tolerant, tolerant, false});
                compareScan(d, tally, lineStep,
                            where + (polarity ? " inverted" : "") + " aperture " + std::to_string(aperture) +
                                (tolerant ? "" : " strict"));
            }
        }
        map.invert();
    }
}

// Random light and dark blocks over noise: many short edges, corners and pixels on the borders.
void drawRandom(DrawnMap &m, uint32_t seed, double noise)
{
    const int w = m.width, h = m.height;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0; k < 12; ++k) {
        const double x0 = u(rng) * w - 5, y0 = u(rng) * h - 5;
        m.rect(x0, y0, x0 + 3 + u(rng) * w / 2, y0 + 3 + u(rng) * h / 2, k % 3 != 2);
    }
    for (uint16_t &p : m.pixels)
        if (u(rng) < noise)
            p = p == DrawnMap::kLightGrey ? DrawnMap::kDarkGrey : DrawnMap::kLightGrey;
}

// Rendered photographs of bar codes, stacked codes and symbols among printed clutter, on the
// maps the decoder makes: two-level (Sauvola and global) and the global threshold on the fly.
TEST(EdgeWalk, RenderedScenesWalkAsBefore)
{
    struct Scene {
        int barcode;
        t::PhotoClass kind;
    };
    const Scene scenes[] = {{BARCODE_CODE128, t::PhotoClass::BusyBackground},
                            {BARCODE_PDF417, t::PhotoClass::Slanted},
                            {BARCODE_DATAMATRIX, t::PhotoClass::Several}};
    Tally tally;
    int index = 0;
    for (const Scene &s : scenes) {
        const t::PhotoSetOptions options{.zint_barcode = s.barcode, .max_version = 10, .min_ppm = 2.5, .max_ppm = 5,
                                         .width = 240, .height = 180};
        const t::PhotoCase photo = t::make_photo_case(s.kind, ++index, options);
        const img &im = *photo.image.get();
        DrawnMap m(im.width, im.height);
        m.pixels.assign(im.data, im.data + size_t(im.width) * size_t(im.height));
        m.build();
        const std::string name = t::photo_class_name(s.kind);
        compareMap(m, *m.map, tally, 31, name + " on the fly");
        BinaryBWMap sauvola(m.grey, 25, 0.15);
        compareMap(m, sauvola, tally, 31, name + " Sauvola");
    }
    EXPECT_EQ(tally.failures, 0) << tally.walks << " walks";
    EXPECT_GT(tally.walks, 20000);
    EXPECT_GT(tally.joined, 2000);
}

// Small random maps: most walks meet a border, where the walk rounds its coordinates again, and
// some leave the image with a status.
TEST(EdgeWalk, RandomMapsWalkAsBefore)
{
    Tally tally;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        DrawnMap m(23 + int(seed) * 7, 19 + int(seed) * 5);
        drawRandom(m, seed, seed % 2 ? 0.02 : 0.15);
        m.build();
        compareMap(m, *m.map, tally, 3, "random " + std::to_string(seed) + " on the fly");
        BinaryBWMap twoLevel(m.grey, uint16_t(30000));
        compareMap(m, twoLevel, tally, 3, "random " + std::to_string(seed) + " two-level");
    }
    EXPECT_EQ(tally.failures, 0) << tally.walks << " walks";
    EXPECT_GT(tally.statuses, 50);
    EXPECT_GT(tally.joined, 500);
}

} // namespace

// One hypothesis for the solid L of a Data Matrix symbol: a corner point and two legs meeting at
// a right angle. The candidate is filled from two L-leg segments, tested (right angle, region
// hints, module size), and then tried in a fixed order of decode variants: square and
// rectangular with the fast open-side search, then the slow search along the legs. The
// clock-track search on the transition lists follows in findClockTracks. The search modes live in
// the candidate's finder context.
#pragma once

#include "finder/finder_context.h"
#include "geometry/geometry2d.h"
#include "tracks/open_side_fit.h"
#include "tracks/size_match.h"
#include "tracks/transition_graph.h"

#include <hbx/img.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace hbx::dmx {

// A leg of the L as the segment pairing hands it over: the line running out of the corner and
// the colour on its left when walking away from the corner.
struct LegLine {
    LineSegment2D line;
    uint8_t colour = kColourTie;
};

// The line of `leg`'s outer edge measured across its bar from `from` to `to` along it, within
// `reach` pixels of it, the bar lying on the side `inward` runs to; none where fewer than half the
// places gave an edge or the line found is no solid bar (dark a pixel inside along three quarters
// of it).
Result<std::optional<LineSegment2D>> solidEdgeAcross(const VirtualBWMap &map, const LineSegment2D &leg,
                                                     const LineSegment2D &inward, double from, double to,
                                                     double reach);

class LCandidate : public SymbolShape {
public:
    // A seed: with a hint its outline gives the corners, else the corners stay unset.
    LCandidate();
    LCandidate(const iquad &hint, int hintType);
    explicit LCandidate(int hintType);
    ~LCandidate() override = default;
    LCandidate(const LCandidate &) = default;
    LCandidate &operator=(const LCandidate &) = default;
    // The found list grows by thousands of failed Ls: a move keeps its growth from copying each
    // one's transition lists again.
    LCandidate(LCandidate &&) noexcept = default;
    LCandidate &operator=(LCandidate &&) noexcept = default;

    // Fills the candidate from the corner and two legs running out of it; returns whether it can
    // be decoded. StatusGeometry when the legs are not at a right angle, StatusColourNotSet for a
    // leg without a colour, StatusInvalid without a context or map. The context must outlive
    // every later use of the candidate.
    Result<bool> setLegs(Point corner, const LegLine &a, const LegLine &b, double moduleSizeBound, FinderContext *ctx);
    void resetDecodeState();
    void clearDecode();
    // The largest module size the two legs allow over the rectangular and DMRE sizes;
    // StatusInvalid without a context.
    Result<double> estimateModuleSize() const;

    // StatusGeometry while the legs are not set or their ends moved.
    Status computeCorners() override;
    // Both compare with another L candidate only (std::invalid_argument for any other shape).
    bool isNear(const SymbolShape &other) const override;
    bool isSame(const SymbolShape &other) const override;
    // isNear without the type check: every new L is compared with every L found before.
    bool isNear(const LCandidate &other) const;
    // Whether one of `others` is near.
    bool nearAny(std::span<const LCandidate> others) const;
    // How far apart along x and y the corners of an L near this one can lie at most; NaN when
    // this candidate has no context (the other's context decides then).
    double nearReach() const;
    // Intersection of leg 2 moved by leg 1 with leg 1 moved by leg 2: the corner opposite C.
    Point oppositeCorner() const;
    void setOpenSideLines();

    // One full decode attempt in the fixed order of variants; the search modes have their entry
    // values again afterwards. StatusGeometry when the candidate is not decodable; else the
    // status of the stage that ended the attempt.
    Result<bool> tryDecode();
    Result<bool> searchFast();
    Result<bool> searchSlow();
    // Whether both legs are solid bars of the L's colour about a module thick with data beside
    // them: solidEdges and barsWithData. All three are StatusGeometry before the legs are set.
    Result<bool> solidLegs() const;
    // On the current map, almost every pixel one pixel inside each leg (towards the other) is
    // dark.
    Result<bool> solidEdges() const;
    // The band shares barsWithData reads beside each leg, kept for alikeBarsWithData on the same
    // legs (the slow search's gate asks both).
    struct BandShares;
    // Beside each leg, a band parallel to it within G is no longer mostly dark, and the bands
    // from there to G hold some dark pixels. `thickness`, where given, receives the distance of
    // that band from each leg (0 where the test ended before it); `shares`, where given, keeps
    // the bands read.
    Result<bool> barsWithData(std::array<double, 2> *thickness = nullptr, BandShares *shares = nullptr) const;
    // What the slow search asks more of the legs of barsWithData: bars of about one thickness
    // (`thickness` as barsWithData measured it), and the bands beyond them to G about as dark as
    // data modules; `shares` are barsWithData's on the same legs, where given. StatusGeometry
    // before the legs are set.
    Result<bool> alikeBarsWithData(const std::array<double, 2> &thickness, BandShares *shares = nullptr) const;
    // The two slow graphs along the legs; false when their validity test fails or when the
    // shorter leg's side gives no clock-track candidate (the other side is then left unswept).
    Result<bool> buildLegGraphs(TransitionSamples &side1, TransitionSamples &side2);
    // The fast graphs on the open sides into first and second lists; false when the yardstick,
    // the validity or the hint test fails.
    Result<bool> buildOpenSideGraphs(TransitionSamples &first1, TransitionSamples &second1, TransitionSamples &first2,
                                     TransitionSamples &second2);

    // The clock-track search on the transition lists of open side 1 and open side 2; true when a
    // symbol was decoded from them.
    virtual Result<bool> findClockTracks(TransitionSamples &side1, TransitionSamples &side2);

    // Read access for the grid, size matching and the decoder's lists.
    bool decodable() const { return decodable_; }
    bool legsSet() const { return legsSet_; }
    bool lightL() const { return lightL_; }
    bool square() const { return square_; }
    void setSquare(bool s) { square_ = s; }
    Point cornerC() const { return corner_; }
    Point endA() const { return endA_; }
    Point endB() const { return endB_; }
    const LegLine &leg1() const { return leg1_; }
    const LegLine &leg2() const { return leg2_; }
    void setLeg1(const LegLine &l) { leg1_ = l; }
    void setLeg2(const LegLine &l) { leg2_ = l; }
    // New leg lines from one corner (a region of a multi-region symbol); colours stay.
    void moveLegs(const LineSegment2D &leg1, const LineSegment2D &leg2);
    const LineSegment2D &openSide1() const { return openSide1_; }
    const LineSegment2D &openSide2() const { return openSide2_; }
    FinderContext *context() const { return ctx_; }

    // Regions found in column 0 and columns found, kept across the grid building of one decode.
    std::array<int, 2> regionCounters{0, 0};
    // The last decode attempt laid a grid from clock tracks that matched a size, and its codewords
    // could not be corrected: a symbol, seen a little off.
    bool uncorrectedGrid = false;
    double moduleSizeBound = 0;
    // What size matching and grid building record of the current decode.
    SizeMatchState sizeMatch;
    // The most transitions a fast open-side candidate held on open side 1 and on open side 2, since
    // the current attempt (or its current turn of the open sides) began.
    std::array<int, 2> fastTrackCounts{0, 0};

private:
    void resetMatrix();
    // The attempt of tryDecode on the legs as they are.
    Result<bool> tryDecodeOnce();
    // tryDecodeOnce on both legs fitted again to their bars' outer edges, measured across each
    // from kRefitFrom to kRefitTo of its length (a unit from the corner at least) within
    // kRefitReach pixels (a unit at least) of it, where that makes the L squarer by kRefitSquarer
    // degrees, both fitted legs are solid and the last attempt saw a symbol; false otherwise (the
    // legs may be left refitted: tryDecode puts them back). Half a degree: at 5 pixels a module
    // a leg leaning 2.5 degrees fitted again to 1.8 was not tried, and its symbol was lost.
    Result<bool> tryRefittedLegs(const VirtualBWMap &map);
    static constexpr double kRefitFrom = 0.15;
    static constexpr double kRefitTo = 0.9;
    static constexpr double kRefitReach = 3;
    static constexpr double kRefitSquarer = 0.5;
    // Whether the last attempt saw a symbol: a grid that did not correct, or a fast open-side
    // candidate of kSawTrackCount transitions or more on either side. An L of text or bars
    // mostly sees no track at all; another attempt on it is wasted.
    bool sawSymbol() const;
    static constexpr int kSawTrackCount = 5;
    Result<bool> runFastPasses();
    void forgetOpenSides();
    // Legs whose lengths differ by less than half: the aspect of a square symbol's L, the only one
    // the square passes sweep.
    bool squarishLegs() const;
    // The fast passes again on open sides turned from the legs' directions (a symbol in
    // perspective), after the plain attempt failed.
    Result<bool> tryTurnedOpenSides();

    bool decodable_ = false;
    bool legsSet_ = false;
    bool square_ = true;
    Point corner_{kNaN, kNaN};
    Point endA_{kNaN, kNaN};
    Point endB_{kNaN, kNaN};
    LegLine leg1_;
    LegLine leg2_;
    bool lightL_ = false;
    FinderContext *ctx_ = nullptr;
    LineSegment2D openSide1_;
    LineSegment2D openSide2_;
    // Degrees each open side is turned from the direction of the leg across from it.
    std::array<double, 2> openSideTurn_{0, 0};
    // The open sides' thickness test of the current decode, per shape (square, rectangular), the
    // legs it was taken on, the sides' thickness limits and the symbols found then: the passes on
    // second and first lists would repeat it.
    struct ThicknessVerdict {
        bool known = false;
        bool passed = false;
        std::array<Point, 4> legs{};
        std::array<double, 2> limits{};
        size_t found = 0;
    };
    std::array<ThicknessVerdict, 2> openSideThickness_{};
    // The open sides' second lists of the current decode, per shape, and the legs they were
    // swept on: a first list is its second list reversed, so the pass on first lists that
    // follows needs no sweep of its own.
    struct SecondLists {
        bool known = false;
        bool built = false;
        std::array<Point, 4> legs{};
        TransitionSamples side1, side2;
    };
    std::array<SecondLists, 2> openSideLists_{};
    // The open sides' sweeps into second lists of the current decode and the legs they were
    // swept on, for either shape: only the yardstick and the thickness test depend on the shape.
    SecondLists openSideSweeps_;
    std::array<Point, 4> legEnds() const;
};

} // namespace hbx::dmx

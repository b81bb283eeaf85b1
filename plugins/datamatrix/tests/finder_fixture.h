// Test helpers of the finder front: a small drawn grey image with a global threshold map over it,
// and a decoder whose candidate records every L it is offered.
#pragma once

#include "core/options.h"
#include "finder/scanline_search.h"
#include "image/binarisation.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"
#include "stage_result.h"

#include <functional>
#include <memory>
#include <vector>

namespace hbx::dmx::test {

// A light image with dark shapes, read through a global threshold at mid grey.
struct DrawnMap {
    // The two greys lie on either side of the 30000 threshold used in build(), so a drawn pixel is
    // clearly dark (8000) or clearly light (50000).
    static constexpr uint16_t kLightGrey = 50000, kDarkGrey = 8000;

    DrawnMap(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), kLightGrey) {}

    // Pixels whose centre lies inside the polygon turn dark (or light).
    void fill(const std::vector<Point> &polygon, bool dark = true)
    {
        // Whole-number coordinates are tested, so pixel (3, 4) is judged at the point (3, 4), not
        // (3.5, 4.5). Only pixels of the image are visited, so a polygon may reach past its
        // border. Where shapes overlap, the later call wins.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (insidePolygon({double(x), double(y)}, polygon))
                    pixels[size_t(y) * size_t(width) + size_t(x)] = dark ? kDarkGrey : kLightGrey;
    }
    void rect(double x0, double y0, double x1, double y1, bool dark = true)
    {
        fill({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, dark);
    }
    // Must run before a RecordingDecoder is made from this object: that constructor dereferences
    // map, which is null until it is built here.
    VirtualBWMap &build()
    {
        expectOk(grey.setImage(uint16_t(width), uint16_t(height), pixels.data()));
        const double w = width, h = height;
        region.set({Point{0, 0}, Point{w, 0}, Point{w, h}, Point{0, h}});
        // The centre is set one pixel right of and below the middle: a 100 x 80 image gets (51,
        // 41).
        region.centre = {0.5 * w + 1, 0.5 * h + 1};
        map = std::make_unique<ThresholdBWMap>(grey, uint16_t(30000));
        return *map;
    }

    int width, height;
    std::vector<uint16_t> pixels;
    GreyArray grey{0, 65535};
    SearchRegion region;
    // Declared after pixels and grey, so it is destroyed before the data it was built from.
    std::unique_ptr<VirtualBWMap> map;
};

// Records the Ls it is given; answers as told.
class ScriptedCandidate final : public PairingCandidate {
public:
    void setSearchModes(bool, bool, bool, bool) override {}
    void resetDecodeState() override { ++resets; }
    // The offer is recorded before the answer is given, so offers also holds the Ls that were
    // refused. By default every L is refused.
    Result<bool> setLegs(const LegPair &l, Decoder &) override
    {
        offers.push_back(l);
        return decodable;
    }
    bool lightL() const override { return light; }
    Result<bool> tryDecode() override
    {
        ++attempts;
        return decodes;
    }
    Status computeCorners() override { return StatusOk; }

    bool decodable = false;
    bool decodes = false;
    bool light = false;
    int resets = 0;
    int attempts = 0;
    std::vector<LegPair> offers;
};

class RecordingDecoder final : public Decoder {
public:
    RecordingDecoder(DrawnMap &m, double aperturePx, const Tuning &tuning = kDefaultTuning)
        : RecordingDecoder(*m.map, m.region, aperturePx, tuning)
    {
    }
    RecordingDecoder(VirtualBWMap &map, const SearchRegion &region, double aperturePx,
                     const Tuning &tuning = kDefaultTuning)
        : Decoder(map, region, aperturePx, tuning)
    {
        setRunFlags({true, true, true, false});
        setThresholdFlags(true, false, false, true);
        setGranularity();
    }

    // Each quad in known adds its blocked interval for this scan line, and the merge runs once
    // after all of them. An error on one quad returns at once, before the merge.
    Status blockKnownRegions(const LineSegment2D &scanLine, int direction) override
    {
        for (const auto &q : known) {
            const std::array<LineSegment2D, 4> sides = quadEdges(q);
            DMX_TRY(addBlockedInterval(sides, q, scanLine, direction));
        }
        mergeBlockedIntervals(direction);
        return StatusOk;
    }
    // Only the count is kept, not the candidate, so isNearFound() can't compare positions and
    // answers with the nearFound flag instead.
    void addFound(const PairingCandidate &) override { ++found; }
    void addTried(const PairingCandidate &) override { ++tried; }
    bool isNearFound(const PairingCandidate &) const override { return nearFound; }
    // No L counts as a repeat, so a test sees each one that is tried again.
    bool isSameTried(const PairingCandidate &) const override { return false; }
    size_t foundCount() const override { return size_t(found); }
    size_t triedCount() const override { return size_t(tried); }
    Status storeSymbol() override
    {
        ++stored;
        return StatusOk;
    }
    Status forgetSegmentsInsideUnready(size_t) override { return StatusOk; }
    void followingEdge(Point seed, int scanDirection) override { transitions.push_back({seed, scanDirection}); }
    void refitMeasuring(const DMXLineSegment &s) override { refitMeasured.push_back(s); }
    Result<bool> afterScan() override
    {
        // The counter goes up before the comparison: afterScanFinds = 1 reports a find on the
        // first call, and the default -1 never matches. The matching call skips the base class's
        // work; the others pass through to it.
        ++afterScans;
        if (afterScans == afterScanFinds)
            return true;
        return Decoder::afterScan();
    }
    // The same object is handed out each time, so its offers and counters add up over the whole
    // run.
    PairingCandidate &edgeCandidate() override { return candidate; }
    std::unique_ptr<PairingCandidate> newCandidate() override { return nullptr; }
    Status refitSegments() override
    {
        DMX_TRY(Decoder::refitSegments());
        // Reached only when the base refit succeeded, so the hook sees refitted segments. The
        // check is needed because calling an empty std::function throws.
        if (afterRefit)
            afterRefit(*this);
        return StatusOk;
    }

    struct Transition {
        Point at;
        int direction;
    };
    std::vector<Transition> transitions;
    std::vector<DMXLineSegment> refitMeasured;
    int afterScans = 0;
    int afterScanFinds = -1; // the after-scan call that reports a find
    std::vector<std::array<Point, 4>> known;
    ScriptedCandidate candidate;
    bool nearFound = false;
    int found = 0;
    int tried = 0;
    int stored = 0;
    std::function<void(const Decoder &)> afterRefit; // called after every refit of the stored segments
};

} // namespace hbx::dmx::test

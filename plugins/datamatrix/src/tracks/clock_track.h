// The clock track along one open side: the dark/light runs on the track's centre line, a robust
// module pitch from the dark+light pairs, the relative width of dark and light modules, and the
// modules of the track placed from a typical pair outwards (or evenly, once the size is known).
//
// All points, pairs and modules live in fixed arrays: no allocation while a track is scanned.
// Every array index is checked: counts taken from the image give StatusInvalid, and the accessors
// refuse a position outside what was measured (std::out_of_range).
#pragma once

#include "core/dmx_status.h"
#include "geometry/geometry2d.h"
#include "geometry/point.h"
#include "grid/module.h"
#include "tracks/clock_track_candidate.h"

#include <array>
#include <cstdint>

namespace hbx::dmx {

class ClockTrack {
public:
    static constexpr int kMaxTransitions = 145; // points, the track end included
    static constexpr int kMaxPairs = 143;
    static constexpr int kMaxModules = 287;
    static constexpr int kMiddleModule = 143;
    // Modules narrower than this (pixels) are read between pixels even in a find run; at three
    // pixels whole-pixel reads keep more tracks whole.
    static constexpr double kSubPixelModule = 2.75;

    // One dark run and the light run beside it, starting at transition `index`.
    struct Pair {
        int index = 0;
        double dark = 0;
        double light = 0;
        uint8_t endsLight = 0; // the pair's second run is the light one
        double width() const { return dark + light; }
    };

    // Trims the candidate's offset line to the stretch between the candidate's leg (start) and
    // the other side's fitted line (end) and marks the candidate tracked. Both candidates must
    // outlive the track. When the lines do not cross, nothing is laid: status() is then
    // StatusClockTrack and the track must not be used.
    ClockTrack(ClockTrackCandidate &candidate, const ClockTrackCandidate &other, bool checkWidth);
    Status status() const { return laid_ ? StatusOk : StatusClockTrack; }

    // Collects the runs and the median pair width; false when the track does not alternate
    // regularly. StatusClockTrack for a track too short or with 144 colour changes or more.
    Result<bool> scan();
    // scan, width bias and module measurement: 1 when the modules were placed (moduleCount()),
    // else 0.
    Result<int> evaluate();
    // Places the modules from the reference pair outwards; returns 1, or 0 when the pitch is below
    // the minimum width. StatusClockTrack without a bias or when the modules do not cover the
    // track.
    Result<int> measureModules();
    // Mean of (dark - half pair) / half pair over the typical pairs; -2 when the track cannot be
    // scanned.
    Result<double> relativeWidthBias();
    // `count` modules evenly over the track (the symbol size is known); StatusInvalid outside
    // 1..kMaxModules.
    Status placeModules(int count);
    // The two tracks end within about one module of each other at the far corner.
    bool meetsAtCorner(const ClockTrack &other) const;

    int moduleCount() const { return moduleCount_; }
    void setModuleCount(int n) { moduleCount_ = n; }
    double length() const { return length_; }
    double medianPairWidth() const { return medianWidth_; }
    double bias() const { return bias_; }
    // The modules strictly between the start and end modules, in track order.
    const Module &module(int i) const;
    const Module &startModule() const { return start_; }
    const Module &endModule() const { return end_; }
    const LineSegment2D &line() const { return line_; }
    ClockTrackCandidate &candidate() const { return *candidate_; }

    int transitionCount() const { return transitionCount_; }
    Point transition(int i) const;
    int pairCount() const { return pairCount_; }
    const Pair &pair(int i) const;
    int referencePosition() const { return referencePosition_; }

private:
    double along(int transition) const;
    // Mean of (dark - half pair) / half pair over the scanned pairs but the first and the last.
    double typicalPairBias() const;
    Point pointAlong(double s) const { return line_.pointAt(s); }
    void setModule(int index, double s, bool dark);
    double correctedCentre(int t, double &b, double predicted, bool dark) const;
    int walkForward(int first, double centre, double &b);
    int walkBackward(int first, double centre, double &b);
    Status chooseReferencePair();

    std::array<Point, kMaxTransitions> points_{};
    std::array<double, kMaxTransitions> along_{}; // distance of each point from the track start
    int transitionCount_ = 0;
    std::array<Pair, kMaxPairs> pairs_{};
    int pairCount_ = 0;
    std::array<Module, kMaxModules> modules_{};
    std::array<double, kMaxModules> moduleAlong_{};
    std::array<uint8_t, kMaxModules> moduleDark_{};
    Module start_;
    Module end_;
    int moduleCount_ = 0;
    double medianWidth_ = 0;
    int referencePosition_ = -1;
    int referenceIndex_ = -1;
    double bias_ = -2;
    ClockTrackCandidate *candidate_;
    double cachedBias_ = 0;
    TrackSampling sampling_;
    bool checkWidth_;
    double length_ = 0;
    LineSegment2D line_;
    bool laid_ = false;
};

} // namespace hbx::dmx

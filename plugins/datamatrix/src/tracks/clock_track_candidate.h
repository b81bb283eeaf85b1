// One open side of an L candidate turned into a clock-track candidate: the side's fitted line,
// the leg across it, the two reference transitions of its sweep, and the centre line of the
// clock track half a module inside the side.
//
// The side fit itself (the edge scan between the two reference transitions) belongs to the open
// side; a candidate built here either receives a fitted line or is handed the side's refit as a
// function (setRefit) that setTrack runs.
#pragma once

#include "core/dmx_status.h"
#include "core/options.h"
#include "geometry/geometry2d.h"
#include "geometry/point.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace hbx::dmx {

class VirtualBWMap;

// What a clock track reads of the decoder: the binary map, the leg unit U = 1.25 x aperture in
// pixels, the full-search flag of the run and the tuning. Map and tuning must outlive every
// track that uses them.
struct TrackSampling {
    const VirtualBWMap *map = nullptr;
    double unit = 0;
    bool fullSearch = false;
    const Tuning *tuning = &kDefaultTuning;
};

// One reference transition of an open side's sweep: the probe line, its transition count
// (negative: unset), its position along the leg and the majority colour along it (0 dark,
// 255 light, 127 unset).
struct SideTransition {
    LineSegment2D scanLine;
    int count = -1;
    double position = 0;
    uint8_t colour = 127;
};

class ClockTrackCandidate {
public:
    // A side whose fitted line is known (from the open-side line of an earlier region, or the
    // side fit of the caller).
    ClockTrackCandidate(const LineSegment2D &sideLine, const TrackSampling &sampling);
    // A side with its two reference transitions and its fitted line.
    ClockTrackCandidate(const LineSegment2D &sideLine, const SideTransition &inner, const SideTransition &outer,
                        const TrackSampling &sampling);

    // The leg that runs across this side, starting at the L corner.
    void setBase(const LineSegment2D &leg) { reference_ = leg; }
    // The side fit that setTrack runs unless told to skip it; it refits `fittedSide()` and returns
    // false when the side cannot be fitted (or the status of a scan that failed).
    using Refit = std::function<Result<bool>(ClockTrackCandidate &)>;
    void setRefit(Refit refit) { refit_ = std::move(refit); }
    void setFittedSide(const LineSegment2D &line) { fitted_ = line; }
    void setValleyMiddle(double middle) { valleyMiddle_ = middle; }

    // Side colour from the outer probe, optional refit, then the track line half a module inside
    // the side. False when the side cannot carry a track; StatusInvalid for an unset inner count
    // or no map, StatusGeometry when a refit is asked for but none was given.
    Result<bool> setTrack(bool useSideDistance, bool skipRefit);
    // Track line := the fitted side shifted by x towards the symbol, half-module width := x.
    void offsetSide(double x);
    // The trimmed track line (set by the ClockTrack built on this candidate).
    void setTrackLine(const LineSegment2D &line);

    // StatusClockTrack while no track line is set.
    Result<LineSegment2D> trackLine() const;
    Result<LineSegment2D> referenceLine() const;
    Result<double> halfModule() const;

    bool hasTrack() const { return trackSet_; }
    const LineSegment2D &baseLine() const { return reference_; }
    const LineSegment2D &fittedSide() const { return fitted_; }
    const SideTransition &inner() const { return inner_; }
    const SideTransition &outer() const { return outer_; }
    SideTransition &inner() { return inner_; }
    SideTransition &outer() { return outer_; }
    uint8_t sideColour() const { return outer_.colour; }
    double valleyMiddle() const { return valleyMiddle_; }
    const TrackSampling &sampling() const { return sampling_; }
    // The side shifted by the half-module width, before a ClockTrack trims it.
    const LineSegment2D &offsetLine() const { return track_; }

private:
    // The majority colour along `probe`, nothing where the probe leaves the map.
    Result<std::optional<uint8_t>> majorityColour(const LineSegment2D &probe) const;

    LineSegment2D reference_;
    SideTransition inner_;
    SideTransition outer_;
    LineSegment2D fitted_;
    TrackSampling sampling_;
    Refit refit_;

    // The side colour setTrack read and the probe it read it on.
    struct ColourRead {
        bool read = false;
        LineSegment2D probe;
        std::optional<uint8_t> colour;
    };
    ColourRead colour_;
    double valleyMiddle_ = 0;
    double halfModule_ = 0;
    bool trackSet_ = false;
    LineSegment2D track_;
};

} // namespace hbx::dmx

// The Data Matrix side of the finder search, what the decoder adds to the scan-line search: the
// found list (the region-hint seeds first) and the tried list of L candidates, the known regions
// that scan lines skip, the candidate that the pairing of each new edge fills, and the forgetting
// of the segments inside a stored symbol.
#pragma once

#include "finder/candidate_pairing.h"
#include "finder/finder_context.h"
#include "finder/l_candidate.h"
#include "finder/scanline_search.h"

#include <hbx/img.h>

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <span>
#include <vector>

namespace hbx::dmx {

class DMXSearch final : public Decoder {
public:
    // What the search asks of the decoder that runs it.
    class Owner {
    public:
        virtual ~Owner() = default;
        // Commits the current symbol to the result vectors; StatusNotAvailable without them.
        virtual Status storeSymbol() = 0;
        // Whether the current matrix was decoded.
        virtual bool currentDecoded() const = 0;
        // The current symbol's outline, corners in order around it; StatusNotAvailable when it
        // has none.
        virtual Result<std::array<Point, 4>> currentOutline() const = 0;
        // Outlines of the stored symbols that were found, corners in order around each.
        virtual std::vector<std::array<Point, 4>> foundOutlines() const = 0;
    };

    // Map, region, context and owner stay the caller's and must outlive the search. One seed per
    // hint (outline and type) heads the found list; the context is pointed at them. Outlines and
    // types come in pairs (std::invalid_argument otherwise).
    DMXSearch(VirtualBWMap &map, const SearchRegion &region, double aperturePx, FinderContext &context,
              Owner &owner, std::span<const iquad> hints = {}, std::span<const int> hintTypes = {});

    Status blockKnownRegions(const LineSegment2D &scanLine, int direction) override;
    void addFound(const PairingCandidate &candidate) override;
    void addTried(const PairingCandidate &candidate) override;
    bool isNearFound(const PairingCandidate &candidate) const override;
    bool isSameTried(const PairingCandidate &candidate) const override;
    // Areas are squares of 4 V; each takes at most 16 failed attempts. Bar codes and text make
    // thousands of Ls that are no symbol, most of them in the same few places; a symbol's own L
    // comes after a handful of failures around it at most. Find runs only.
    void addFailed(const PairingCandidate &candidate) override;
    bool areaSpent(const PairingCandidate &candidate) const override;
    static constexpr int kAreaAttempts = 16;
    static constexpr double kAreaSideInV = 4;
    size_t foundCount() const override { return seeds_.size() + found_.size(); }
    size_t triedCount() const override { return tried_.size(); }
    // Forgets the segments inside a decoded symbol, then has the owner store it.
    Status storeSymbol() override;
    Status forgetSegmentsInsideUnready(size_t since) override;
    PairingCandidate &edgeCandidate() override { return edgePairing_; }
    std::unique_ptr<PairingCandidate> newCandidate() override;

    // Drops the stored segments inside the current symbol's outline; without one, inside the
    // candidate's corners (only with the tuning's excludeBad and a candidate), else the status
    // passes on.
    Status forgetSegmentsInside(const LCandidate *candidate);

    const std::vector<LCandidate> &seeds() const { return seeds_; }
    // Candidates appended to the found list behind the seeds.
    const std::vector<LCandidate> &found() const { return found_; }
    const std::vector<LCandidate> &tried() const { return tried_; }

private:
    // The members of a list by the cell of their corner: a new L is compared only with the Ls
    // whose corners lie near its own, not with the whole list (the found list keeps every failed
    // L of a run, thousands on a label of bar codes and text).
    class CornerCells {
    public:
        void add(Point corner, size_t index);
        // Asks test(index) of every member whose corner lies within `reach` of `corner` along x
        // and y, and of those whose corners the cells do not hold, until one passes; none when
        // the cells cannot answer (a corner or reach that is no finite number, or too far).
        template <class Test>
        std::optional<bool> any(Point corner, double reach, Test test) const;

    private:
        static constexpr double kSide = 16; // pixels a side of a cell
        std::unordered_map<uint64_t, std::vector<size_t>> cells_;
        std::vector<size_t> loose_;
    };

    // The area of the candidate's corner; none for a corner that is not set.
    std::optional<uint64_t> areaOf(const PairingCandidate &candidate) const;

    FinderContext &ctx_;
    Owner &owner_;
    std::vector<LCandidate> seeds_;
    std::vector<LCandidate> found_;
    std::vector<LCandidate> tried_;
    CornerCells foundCells_;
    CornerCells triedCells_;
    std::unordered_map<uint64_t, int> failedPerArea_;
    // Every new edge's pairing fills this one candidate (made without a hint, type 1).
    LCandidate edge_{1};
    CandidatePairing edgePairing_{edge_, ctx_};
};

} // namespace hbx::dmx

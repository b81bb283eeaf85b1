/*
 * Checks how readTuning turns a settings section into a Tuning record, and that readOptions
 * carries the same tuning. A map-backed Settings stands in for the section and logs the keys it is
 * asked for. The first test runs one table of keys twice: against an empty map for names, order
 * and defaults, then against a filled map to show that each value lands in its own member. The
 * second test checks that oversampling factors below one are raised to one.
 */
#include "core/options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace hbx::dmx;

namespace {

// A section held in a map; remembers which keys were asked for, in order.
class MapSettings final : public Settings {
public:
    std::map<std::string, double> values;
    // Mutable because the getters are const overrides yet must log. Each call adds an entry, so a
    // key read twice shows up twice.
    mutable std::vector<std::string> asked;

    // The default passes through double and back, which is exact for a 32-bit int. A stored
    // fraction would be cut toward zero.
    int get_int(const char *key, int def) const override { return int(get(key, def)); }
    double get_double(const char *key, double def) const override { return get(key, def); }
    bool get_bool(const char *key, bool def) const override { return get(key, def) != 0; }
    // Strings have no place in the map: the key is logged and the default comes back, so def must
    // not be null.
    std::string get_string(const char *key, const char *def) const override
    {
        asked.push_back(key);
        return def;
    }

private:
    // Logs before the lookup, so absent keys are recorded too. That is how the empty map yields
    // the complete read order.
    double get(const char *key, double def) const
    {
        asked.push_back(key);
        auto it = values.find(key);
        return it == values.end() ? def : it->second;
    }
};

} // namespace

// Keys, read order and defaults of the decoder's tuning section.
TEST(Tuning, KeysAndDefaults)
{
    // One row sets exactly one of the three member pointers; which one is set also tells the type
    // of the setting.
    struct Key {
        const char *name;
        double def;
        double Tuning::*d = nullptr;
        int Tuning::*i = nullptr;
        bool Tuning::*b = nullptr;
    };
    // Row order matters: it is the order in which readTuning must ask for the keys.
    const std::vector<Key> keys = {
        {"outerEdgesOnly", 0, nullptr, nullptr, &Tuning::outerEdgesOnly},
        {"outerEdgeCount", 1, nullptr, &Tuning::outerEdgeCount},
        {"DMXDecoder::peakValleyThreshold", 0.5, &Tuning::peakValleyThreshold},
        {"granularityMultiplier", 3, nullptr, &Tuning::granularityMultiplier},
        {"smartProcessEdgeLengthThresholdMultiplier", 4, &Tuning::smartProcessEdgeLengthThresholdMultiplier},
        {"Point::quasiIdenticalityThreshold", 0.001, &Tuning::pointQuasiIdenticalityThreshold},
        {"PerviousSide::bestFitLineRotationTolerance", 5, &Tuning::sideBestFitLineRotationTolerance},
        {"PerviousSide::valleyPixelMultiplier", 0.15, &Tuning::sideValleyPixelMultiplier},
        {"PerviousSide::bestFitLinedispensibleSize", 4, nullptr, &Tuning::sideBestFitLineDispensibleSize},
        {"PerviousSide::bestFitLineMinTransitionCount", 2, nullptr, &Tuning::sideBestFitLineMinTransitionCount},
        {"PerviousSide::oversampleFactor", 8, &Tuning::sideOversampleFactor},
        {"Edge2D::edgeFollowDistanceMultiplier", 3.5, &Tuning::edgeFollowDistanceMultiplier},
        {"Edge2D::edgeExtensionMultiplier", 0.5, &Tuning::edgeExtensionMultiplier},
        {"LineSegment2D::colinearityTolerance", 5, &Tuning::colinearityTolerance},
        {"GreyArray::circThresholdApertureMultiplier", 20, &Tuning::circThresholdApertureMultiplier},
        {"GreyArray::rmaxVariancetolerance", 1.5, &Tuning::rmaxVarianceTolerance},
        {"prevMaxIntervalMultiplier", 1.5, &Tuning::prevMaxIntervalMultiplier},
        {"DMXLineSegment::CHECK_GAP", 0, nullptr, nullptr, &Tuning::checkGap},
        {"DMXLineSegment::EXCLUDE_BAD", 0, nullptr, nullptr, &Tuning::excludeBad},
        {"DMXLineSegment::minLGap", 1, &Tuning::minLGap},
        {"DMXTransitionGraph::slowMaxLThicknessMultiplier", 1.5, &Tuning::slowMaxLThicknessMultiplier},
        {"DMXTransitionGraph::fastMaxModuleWidthMultiplier", 4, nullptr, &Tuning::fastMaxModuleWidthMultiplier},
        {"DMXTransitionGraph::testLThicknessOffsetDivisor", 2, &Tuning::testLThicknessOffsetDivisor},
        {"ClockTrack::fastHalfModuleWidthAddend", 4, &Tuning::clockFastHalfModuleWidthAddend},
        {"ClockTrack::fastHalfModuleWidthMultiplier", 3, &Tuning::clockFastHalfModuleWidthMultiplier},
        {"ClockTrack::sideModuleCountMultiplier", 2, &Tuning::clockSideModuleCountMultiplier},
        {"ClockTrack::oversampleFactor", 8, &Tuning::clockOversampleFactor},
        {"LCandidate::inwardAxMaxRatio", 4, nullptr, &Tuning::inwardAxMaxRatio},
        {"LCandidate::squareYardstickDivisor", 7, nullptr, &Tuning::squareYardstickDivisor},
        {"LCandidate::rectangularYardstickDivisor", 5, nullptr, &Tuning::rectangularYardstickDivisor},
        {"LCandidate::missingLegEndModulesTolerance", 1, nullptr, &Tuning::missingLegEndModulesTolerance},
        {"LCandidate::squareRectangularityTolerance", 0.2, &Tuning::squareRectangularityTolerance},
        {"LCandidate::rightAngleTolerance", 5, &Tuning::rightAngleTolerance},
        {"InspectionArea::printGrowthOversampleFactor", 8, &Tuning::printGrowthOversampleFactor},
    };
    // Takes the first pointer that is set and falls back to b, so a row without a pointer would
    // dereference null. A bool becomes 0 or 1.
    auto value = [](const Tuning &t, const Key &k) {
        return k.d ? t.*k.d : k.i ? double(t.*k.i) : double(t.*k.b);
    };

    MapSettings empty;
    const Tuning defaults = readTuning(empty);
    std::vector<std::string> expected;
    for (const Key &k : keys) {
        expected.push_back(k.name);
        EXPECT_DOUBLE_EQ(value(defaults, k), k.def) << k.name;
    }
    // Comparing whole lists catches a missing, extra, repeated or reordered key.
    EXPECT_EQ(empty.asked, expected);

    // Every key reaches its own value: give each a distinct one.
    MapSettings set;
    // Row 1 gets 11 and row 33 gets 43. Whole numbers survive the int conversion, and from 10 up
    // they stay clear of the oversampling floor. Bools get the opposite of their default.
    for (size_t n = 0; n < keys.size(); ++n)
        set.values[keys[n].name] = keys[n].b ? double(!keys[n].def) : 10.0 + double(n);
    const Tuning t = readTuning(set);
    for (size_t n = 0; n < keys.size(); ++n)
        EXPECT_DOUBLE_EQ(value(t, keys[n]), set.values[keys[n].name]) << keys[n].name;
    EXPECT_DOUBLE_EQ(readOptions(set).tuning.minLGap, t.minLGap); // the options hold the same tuning
}

TEST(Tuning, OversamplingBelowOneReadsAsOne)
{
    MapSettings s;
    // A fraction, zero and a negative number each have to end at exactly 1.
    s.values = {{"PerviousSide::oversampleFactor", 0.5},
                {"ClockTrack::oversampleFactor", 0},
                {"InspectionArea::printGrowthOversampleFactor", -3}};
    const Tuning t = readTuning(s);
    EXPECT_EQ(t.sideOversampleFactor, 1.0);
    EXPECT_EQ(t.clockOversampleFactor, 1.0);
    EXPECT_EQ(t.printGrowthOversampleFactor, 1.0);
}

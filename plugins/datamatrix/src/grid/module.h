// One sampled cell of an inspection area's grid: its centre, dark or light state on the binary
// map, reflectance, modulation and the ISO/IEC 15415 (or ISO/IEC 29158 for direct part marks)
// grades derived from them. Values are computed on first use and kept (-1, 65535 or 127 mark
// "not yet"). The grey levels and map are the decoder's, handed in as a ModuleImage.
#pragma once

#include "core/dmx_status.h"
#include "geometry/point.h"

#include <cstdint>

namespace hbx::dmx {

// Module flag bits.
enum ModuleFlag : uint32_t {
    ModuleFlagLLeft = 1u << 0,          // fixed-pattern segment: left leg of the L
    ModuleFlagLBottom = 1u << 1,        // bottom leg of the L
    ModuleFlagQuietZoneLeft = 1u << 2,  // quiet zone beside the left leg
    ModuleFlagQuietZoneBottom = 1u << 3, // quiet zone beside the bottom leg
    ModuleFlagClockTrack = 1u << 4,
    ModuleFlagGradedCodeword = 1u << 5, // carries a bit of a graded codeword
    ModuleFlagLowestModulation = 1u << 6,
    // Modules of the fixed pattern get no grid deviation.
    ModuleFlagsFixedPattern = 0x1Fu,
};

class GreyArray;
class VirtualBWMap;

// What a module is sampled on: its decoder's grey levels and binary map. Reads through an image
// without them give StatusInvalid.
struct ModuleImage {
    const GreyArray *grey = nullptr;
    const VirtualBWMap *map = nullptr;

    Result<const GreyArray *> greyLevels() const;
    Result<const VirtualBWMap *> binaryMap() const;
};

inline constexpr int8_t kStateDark = 0;
inline constexpr int8_t kStateLight = -1;
inline constexpr int8_t kStateUnknown = 127;

class Module {
public:
    Module() = default;
    explicit Module(Point centre) : centre_(centre) {}

    // The known state, else sampled when the map contains the centre, else 127 (kept unknown).
    Result<int8_t> state(const ModuleImage &image);
    // Samples the state at the rounded centre (raw map unless switched off) and keeps it;
    // StatusOutsideImage when the map does not contain it.
    Result<int8_t> sampleState(const ModuleImage &image);
    Result<uint16_t> reflectance(const ModuleImage &image);
    // Modulation against the threshold the grey levels' settings choose; StatusGeometry for a
    // direct part mark whose nominal state is unknown, StatusNoContrast without contrast.
    Result<double> modulation(const ModuleImage &image);
    Result<double> modulationGrade(const ModuleImage &image);
    // The modulation grade when the state matches the nominal one, else 0; StatusGeometry when
    // the nominal state is unknown.
    Result<double> matchedGrade(const ModuleImage &image);
    // Distance of the centre from the ideal centre in module sizes; not computed for modules of
    // the fixed pattern (flag bits 0 to 4), whose stored value (-1) is returned. StatusGeometry
    // without an ideal centre, StatusInvalid for a module size that is not above 0.
    Result<double> gridDeviation(double moduleSize);
    Result<double> gridNonUniformityGrade(const ModuleImage &image, double moduleSize);

    Point centre() const { return centre_; }
    void setCentre(Point p) { centre_ = p; }
    Point idealCentre() const { return idealCentre_; }
    void setIdealCentre(Point p) { idealCentre_ = p; }
    int8_t knownState() const { return state_; }
    void setState(int8_t s) { state_ = s; }
    int8_t nominalState() const { return nominal_; }
    void setNominalState(int8_t s) { nominal_ = s; }
    uint32_t flags() const { return flags_; }
    void addFlags(uint32_t bits) { flags_ |= bits; }
    void setFlags(uint32_t bits) { flags_ = bits; }
    bool usesRawMap() const { return rawMap_; }
    void setUseRawMap(bool raw) { rawMap_ = raw; }
    double matchedModulation() const { return matchedModulation_; }
    double cachedMatchedGrade() const { return matchedGrade_; }
    double cachedModulation() const { return modulation_; }
    double cachedModulationGrade() const { return modulationGrade_; }
    double cachedGridDeviation() const { return gridDeviation_; }
    double cachedGridGrade() const { return gridGrade_; }

private:
    uint16_t reflectance_ = 65535;
    int8_t state_ = kStateUnknown;
    int8_t nominal_ = kStateUnknown;
    double matchedModulation_ = -1;
    double matchedGrade_ = -1;
    double modulation_ = -1;
    double modulationGrade_ = -1;
    Point idealCentre_{-1, -1};
    double gridDeviation_ = -1;
    double gridGrade_ = -1;
    uint32_t flags_ = 0;
    Point centre_{};
    bool rawMap_ = true;
};

} // namespace hbx::dmx

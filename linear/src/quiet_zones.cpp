#include "quiet_zones.h"

#include <algorithm>

#include "pdf417_rows.h"
#include "symbology.h"

namespace hbx::linear {

namespace {

// EAN/UPC characters: set A digits carry bit 4; value 43 at character 5 is the EAN-8 centre guard.
constexpr uint32_t kSetA = 1u << 4;
constexpr uint32_t kEan8Centre = 43;

void require(MarginRecord &m, uint16_t modules, float tolerance)
{
    m.required = modules;
    m.tolerance = tolerance;
}

void ean_upc(ScanGeometry &g)
{
    if (g.count == 0) {
        require(g.left, 9, 0.5f);
        require(g.right, 9, 0.5f);
        return;
    }
    auto value = [&](int i) { return i < g.count ? g.chars[static_cast<std::size_t>(i)].value : 0u; };
    auto set_a = [&](int i) { return i < g.count && (value(i) & kSetA) != 0; };
    const bool a = set_a(2) && set_a(3);
    const bool b = g.count > 1 && !set_a(1);
    const bool e8 = g.count > 5 && value(5) == kEan8Centre;
    if (a || b) {
        if (e8)
            require(g.left, 7, 0.8f);
        else
            require(g.left, 9, 1.0f);
        if (!a || b || e8)
            require(g.right, 7, 0.8f);
        else
            require(g.right, 9, 1.0f);
    } else {
        require(g.left, 11, 1.0f);
        require(g.right, 7, 0.8f);
    }
    if (g.count > 15) // an add-on follows
        require(g.right, 5, 0.8f);
}

float mean_module_width(const ScanGeometry &g, int marginz, bool from_end)
{
    const int count = std::min<int>(g.count, static_cast<int>(g.chars.size()));
    if (count == 0)
        return 0;
    const int k = marginz > 0 && marginz < count ? marginz : count;
    const int first = from_end ? count - k : 0;
    float sum = 0;
    for (int i = first; i < first + k; ++i)
        sum += g.chars[static_cast<std::size_t>(i)].module_width;
    return sum / static_cast<float>(k);
}

uint32_t side_class(const MarginRecord &m, bool confirmed, uint16_t timeout)
{
    if (m.measured == 0)
        return kZoneNotMeasured;
    if (m.measured < m.required) {
        if (m.required < m.measured + m.tolerance)
            return kZoneNearlyWide;
        return m.width < timeout ? kZoneInfringed : kZoneCutNarrow;
    }
    return m.width < timeout && confirmed ? kZoneWide : kZoneWideUnconfirmed;
}

} // namespace

void quiet_zone_requirements(ScanSlot &slot)
{
    ScanGeometry &g = *slot.geometry;
    switch (slot.scan->symbology) {
    case kEanUpc:
        ean_upc(g);
        break;
    case kDataBar: {
        require(g.left, 1, 0.5f);
        // A third character with bit 27 marks a DataBar that needs 5 modules after it.
        const bool five = g.count >= 3 && (g.chars[2].value & (1u << 27)) != 0;
        require(g.right, five ? 5 : 1, 0.5f);
        break;
    }
    case kPdf417: {
        const uint16_t modules = pdf417_is_micro_row(slot.scan->chars) ? 1 : 2;
        require(g.left, modules, 0.5f);
        require(g.right, modules, 0.5f);
        break;
    }
    default:
        require(g.left, 10, 0.5f);
        require(g.right, 10, 0.5f);
        break;
    }
}

float left_module_width(const ScanGeometry &geometry, int marginz)
{
    return mean_module_width(geometry, marginz, false);
}

float right_module_width(const ScanGeometry &geometry, int marginz)
{
    return mean_module_width(geometry, marginz, true);
}

void measure_margins(ScanSlot &slot, const Settings &settings)
{
    ScanGeometry &g = *slot.geometry;
    const DecodabilityList &list = *slot.decodability;
    const int32_t td = settings[kTimerdiv];
    auto zone_width = [&](std::size_t i) {
        const float w = i < list.bars.size() ? list.bars[i].width * static_cast<float>(td) : 0.0f;
        return static_cast<uint16_t>(std::clamp(w, 0.0f, 65535.0f));
    };
    g.left.width = zone_width(0);
    g.right.width = zone_width(list.last_bar);
    const float lw = left_module_width(g, settings[kMarginz]);
    const float rw = right_module_width(g, settings[kMarginz]);
    g.left.measured = lw > 0 ? g.left.width / lw : 0.0f;
    g.right.measured = rw > 0 ? g.right.width / rw : 0.0f;
}

void classify_margins(ScanSlot &slot, bool left_confirmed, bool right_confirmed, const Settings &settings)
{
    ScanGeometry &g = *slot.geometry;
    g.left.state = side_class(g.left, left_confirmed, settings.timeout());
    g.right.state = side_class(g.right, right_confirmed, settings.timeout());
}

} // namespace hbx::linear

// Quiet zones: requirements by symbology and EAN/UPC variant, measured modules, classes.
#include <gtest/gtest.h>

#include "polyscan.h"
#include "quiet_zones.h"
#include "symbology.h"

using namespace hbx::linear;

namespace {

void set_geometry(ScanSlot &slot, std::initializer_list<uint32_t> values, float module_width = 64)
{
    ScanGeometry &g = *slot.geometry;
    g.count = 0;
    for (uint32_t v : values) {
        g.chars[g.count].value = v;
        g.chars[g.count].module_width = module_width;
        ++g.count;
    }
}

} // namespace

TEST(QuietZones, Requirements)
{
    auto ps = polyscan_new(1, 64);
    ScanSlot &slot = ps->slots[0];
    const uint32_t A = 1u << 4; // EAN/UPC set A digit
    struct Case {
        const char *name;
        int symbology;
        std::initializer_list<uint32_t> chars;
        uint16_t left, right;
        float left_tol, right_tol;
    } cases[] = {
        {"EAN/UPC without geometry", kEanUpc, {}, 9, 9, 0.5f, 0.5f},
        {"EAN-13", kEanUpc, {40, A | 1, 2, A | 3, 4, 44}, 11, 7, 1.0f, 0.8f},
        {"UPC-A", kEanUpc, {40, A | 0, A | 1, A | 2, 3, 44}, 9, 9, 1.0f, 1.0f},
        {"EAN-8", kEanUpc, {40, A | 1, A | 2, A | 3, A | 4, 43}, 7, 7, 0.8f, 0.8f},
        {"UPC-E", kEanUpc, {40, 1, 2, A | 3, 4, 5, 6, 45}, 9, 7, 1.0f, 0.8f},
        {"EAN-13 with an add-on", kEanUpc, {40, A | 1, 2, A | 3, 4, 44, 6, 7, 8, 9, 10, 11, 12, 13, 14, 46}, 11, 5, 1.0f, 0.8f},
        {"Code 128", kCode128, {104, 33, 106}, 10, 10, 0.5f, 0.5f},
        {"Code 93", kCode93, {}, 10, 10, 0.5f, 0.5f},
        {"DataBar", kDataBar, {1, 2, 3}, 1, 1, 0.5f, 0.5f},
        {"DataBar with bit 27 of its third value", kDataBar, {1, 2, 1u << 27}, 1, 5, 0.5f, 0.5f},
        {"DataBar with two values only", kDataBar, {1, 1u << 27}, 1, 1, 0.5f, 0.5f},
        {"PDF417 standard row", kPdf417, {}, 2, 2, 0.5f, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        slot.scan->symbology = c.symbology;
        set_geometry(slot, c.chars);
        quiet_zone_requirements(slot);
        EXPECT_EQ(slot.geometry->left.required, c.left);
        EXPECT_EQ(slot.geometry->right.required, c.right);
        EXPECT_EQ(slot.geometry->left.tolerance, c.left_tol);
        EXPECT_EQ(slot.geometry->right.tolerance, c.right_tol);
    }
    // A MicroPDF417 row (a read RAP first) needs one module on each side.
    slot.scan->symbology = kPdf417;
    slot.scan->chars.items = {0x2000 + 5, 100, 0x2000 + 9};
    quiet_zone_requirements(slot);
    EXPECT_EQ(slot.geometry->left.required, 1);
    slot.scan->chars.items = {int32_t(0x80002005u), 100, 0x2000 + 9};
    quiet_zone_requirements(slot);
    EXPECT_EQ(slot.geometry->left.required, 2);
}

// A Code 128 scan (10 modules required, tolerance 0.5) with module width 64 timer units (two
// samples): 9.6 modules nearly wide, 9.4 ended by an edge infringes, 3 modules running into the
// time-out were cut by the end of the profile.
TEST(QuietZones, Classes)
{
    auto ps = polyscan_new(1, 64);
    ScanSlot &slot = ps->slots[0];
    Settings settings;
    slot.scan->symbology = kCode128;
    set_geometry(slot, {104, 33, 34, 35, 106});
    quiet_zone_requirements(slot);
    DecodabilityList &list = *slot.decodability;
    list.last_bar = 30;
    struct Case {
        float left_samples, right_samples;
        bool confirmed;
        uint32_t left_class, right_class;
    } cases[] = {
        {19.2f, 18.8f, true, kZoneNearlyWide, kZoneInfringed},
        {20.0f, 256.0f, true, kZoneWide, kZoneWideUnconfirmed},
        {20.0f, 40.0f, false, kZoneWideUnconfirmed, kZoneWideUnconfirmed},
        {0.0f, 6.0f, true, kZoneNotMeasured, kZoneInfringed},
    };
    for (const Case &c : cases) {
        list.bars[0].width = c.left_samples;
        list.bars[30].width = c.right_samples;
        measure_margins(slot, settings);
        classify_margins(slot, c.confirmed, c.confirmed, settings);
        EXPECT_NEAR(slot.geometry->left.measured, c.left_samples / 2, 0.01); // whole timer units
        EXPECT_EQ(slot.geometry->left.state, c.left_class) << c.left_samples;
        EXPECT_EQ(slot.geometry->right.state, c.right_class) << c.right_samples;
    }
    // A 3-module right zone of an EAN-13 that runs into the time-out: cut, not infringed.
    slot.scan->symbology = kEanUpc;
    set_geometry(slot, {40, (1u << 4) | 1, 2, (1u << 4) | 3, 4, 44}, 2730.0f);
    quiet_zone_requirements(slot);
    list.bars[30].width = 256;
    measure_margins(slot, settings);
    classify_margins(slot, true, true, settings);
    EXPECT_NEAR(slot.geometry->right.measured, 3.0, 0.01);
    EXPECT_EQ(slot.geometry->right.state, kZoneCutNarrow);
}

// "marginz" characters at each end size the module; fewer characters use them all.
TEST(QuietZones, ModuleWidthAtEachEnd)
{
    ScanGeometry g;
    for (int i = 0; i < 5; ++i)
        g.chars[std::size_t(i)].module_width = float(10 * (i + 1));
    g.count = 5;
    EXPECT_FLOAT_EQ(left_module_width(g, 3), 20);
    EXPECT_FLOAT_EQ(right_module_width(g, 3), 40);
    EXPECT_FLOAT_EQ(left_module_width(g, 0), 30);
    g.count = 2;
    EXPECT_FLOAT_EQ(left_module_width(g, 3), 15);
    EXPECT_FLOAT_EQ(right_module_width(g, 3), 15);
    g.count = 0;
    EXPECT_EQ(left_module_width(g, 3), 0);
}

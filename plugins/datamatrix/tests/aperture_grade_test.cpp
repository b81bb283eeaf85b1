#include "core/aperture.h"
#include "grading/iso_slots.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace hbx::dmx;

TEST(Aperture, ReferenceCodeBands)
{
    const std::pair<double, int> cases[] = {
        {0.0, 0},    {99.9, 0},   {100.0, 50},  {149.99, 50}, {150.0, 75},   {189.9, 75},  {190.0, 125},
        {249.9, 125}, {250.0, 200}, {499.9, 200}, {500.0, 400}, {749.99, 400}, {750.0, 500}, {5000.0, 500},
    };
    for (auto [module, code] : cases)
        EXPECT_EQ(hbx::aperture_code(module), code) << module;
}

TEST(Aperture, Choice)
{
    struct Case {
        int ini, argument, multiplier, default_multiplier;
        double pixel;
        int aperture;
    };
    const Case cases[] = {
        {120, 80, 5, 5, 10, 120}, // the INI key wins
        {0, 80, 5, 5, 10, 80},    // then the argument
        {0, 0, 7, 5, 10.9, 76},   // then multiplier x pixel size, truncated (76.3)
        {0, -1, 0, 5, 10, 50},    // a multiplier of 0 or less reads as the default
        {-3, 0, -2, 18, 10, 180}, // the default of the reduced-image decode
        // Pixel sizes a context may carry that no int holds five times over.
        {0, 0, 5, 5, 1e300, INT_MAX},
        {0, 0, 5, 5, HUGE_VAL, INT_MAX},
        {0, 0, 5, 5, std::nan(""), 0},
        {0, 0, 5, 5, -10, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(choose_aperture(c.ini, c.argument, c.multiplier, c.default_multiplier, c.pixel), c.aperture);
}

TEST(IsoSlots, OverallIsTheLowestGrade)
{
    IsoSlots slots;
    reset_iso_slots(slots);
    for (size_t i = 1; i < slots.size(); ++i)
        slots[i].grade = 4.0;
    slots[7].grade = 2.0;  // unused error correction
    slots[9].grade = -1.0; // not graded: does not count
    EXPECT_EQ(overall_grade(slots), 2.0);
    EXPECT_EQ(slots[0].grade, 2.0);
    EXPECT_EQ(slots[0].value, -2.0);

    reset_iso_slots(slots);
    EXPECT_EQ(overall_grade(slots), 4.0); // nothing graded
    slots[1].grade = 0.0;                 // not decoded (or outline beyond the image)
    EXPECT_EQ(overall_grade(slots), 0.0);
}

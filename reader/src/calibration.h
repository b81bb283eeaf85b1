// The calibration the driver holds for the active reader: the field-calibration segment grid from
// the reader's EEPROM and the user calibration from the reader INI.
#pragma once

#include <cstdint>
#include <vector>

namespace hbx::reader {

struct Segment {
    uint16_t calmax = 0; // raw level of 100 % reflectance
    uint16_t dark = 0;   // dark offset over the darkest segment
};

struct Calibration {
    uint16_t across = 0;
    uint16_t down = 0;
    std::vector<Segment> segments; // row-major

    // User calibration; exposure 0 means none is in force.
    uint32_t clock_divisor = 0;
    uint32_t exposure = 0;
    uint16_t calmax = 0;
    uint16_t calmin = 0;

    void clear_user() { clock_divisor = exposure = calmax = calmin = 0; }
    void clear_grid()
    {
        across = down = 0;
        segments.clear();
    }
};

} // namespace hbx::reader

// The field (flat-field) calibration: square segments over the whole frame, each measured lit and
// dark over a uniform target of known reflectance, stored in the reader's EEPROM as the segment grid
// the correction table interpolates.
#include <cmath>

#include "calibration_math.h"
#include "driver.h"

namespace hbx::reader {

namespace {
constexpr double kSegmentMicrometres = 3500;
constexpr uint16_t kCalibHeader = 0x4412;
// Header and segments go to the EEPROM as one transfer, whose length field holds 16 bits.
constexpr size_t kMaxWrittenSegments = (0xFFFF - 4) / 4;
} // namespace

void Driver::forget_calibration()
{
    calib_.clear_grid();
    calib_.clear_user();
    table_.clear();
}

int Driver::calib_field(double target)
{
    log.line("Calculating field calibration segment dimension\n");
    LogScope scope(log);
    if (!active())
        return HBXR_ENOTACTIVE;
    // Everything is checked before the calibration in memory is touched.
    const double pixel = info_.pixel_size;
    if (!(pixel > 0.0) || !std::isfinite(pixel)) {
        log.line("Pixel size not set, can't continue!\n");
        return HBXR_EFAILED;
    }
    if (!(target > 0.0 && target <= 1.0)) {
        log.line("Target reflectance out of range: %f\n", target);
        return HBXR_EFAILED;
    }
    const double start = std::round(kSegmentMicrometres / pixel);
    if (start < 1.0) {
        log.line("Pixel size too large: %.2f microns\n", pixel);
        return HBXR_EFAILED;
    }
    // The table spreads the grid over the full frame: a grid measured on a smaller window, or on a
    // preview, would land on the wrong pixels.
    if (preview || info_.offset_x != 0 || info_.offset_y != 0 || info_.width != info_.max_width ||
        info_.height != info_.max_height || info_.width == 0 || info_.height == 0) {
        log.line("Window is not the full frame: (%d, %d) (%d x %d)\n", info_.offset_x, info_.offset_y, info_.width,
                 info_.height);
        return HBXR_EINVAL;
    }
    const int width = info_.width, height = info_.height;
    int d = int(std::min<double>(start, std::min(width, height)));
    while (width % d != 0 || height % d != 0)
        --d;
    log.line("Segment dimension: %d\n", d);

    forget_calibration();
    const int across = width / d, down = height / d;
    calib_.across = uint16_t(across);
    calib_.down = uint16_t(down);
    calib_.segments.assign(size_t(across) * size_t(down), Segment{});
    // Whatever happens from here, the table follows the grid in memory.
    const int r = measure_field(target, d);
    rebuild_table();
    return r;
}

int Driver::measure_field(double target, int d)
{
    const int width = info_.width, height = info_.height;
    const iquad whole{{{0, 0}, {width - 1, 0}, {width - 1, height - 1}, {0, height - 1}}};
    uint16_t exposure = 0;
    if (const int r = exposure_search(target, whole, exposure); r != HBXR_OK)
        return r;

    log.line("Calibrate image segments\n");
    {
        LogScope scope(log);
        OwnedImg lit(info_.width, info_.height), dark(info_.width, info_.height);
        if (const int r = lights(true); r != HBXR_OK)
            return r;
        if (const int r = scan_settled(lit); r != HBXR_OK)
            return r;
        if (const int r = lights(false); r != HBXR_OK)
            return r;
        if (const int r = scan_settled(dark); r != HBXR_OK)
            return r;
        if (const int r = lights(true); r != HBXR_OK)
            return r;

        const int across = calib_.across, down = calib_.down;
        std::vector<double> lit_means, dark_means;
        for (int i = 0; i < down; ++i) {
            for (int j = 0; j < across; ++j) {
                lit_means.push_back(segment_mean(lit.view(), j * d, i * d, (j + 1) * d, (i + 1) * d));
                dark_means.push_back(segment_mean(dark.view(), j * d, i * d, (j + 1) * d, (i + 1) * d));
            }
        }
        const auto levels = field_levels(lit_means, dark_means, target);
        for (int i = 0; i < down; ++i) {
            for (int j = 0; j < across; ++j) {
                const FieldLevel &level = levels[size_t(i * across + j)];
                if (!level.valid()) {
                    // A level at or below the segment's dark offset is as unusable as one past the
                    // raw range: neither gives the segment a gain.
                    if (level.calmax >= 65535.0)
                        log.line("Calmax overflow for segment (%d, %d): %.2f\n", j, i, level.calmax);
                    else
                        log.line("Calmax not above the dark offset for segment (%d, %d): %.2f\n", j, i, level.calmax);
                    return HBXR_EFAILED;
                }
                calib_.segments[size_t(i * across + j)] = {uint16_t(std::lround(level.calmax)),
                                                           uint16_t(level.dark_offset)};
                log.line("Calibration for segment (%d, %d): (%.2f, %.2f)\n", j, i, level.dark_offset, level.calmax);
            }
        }
    }

    log.line("Set EEPROM calibration\n");
    LogScope scope(log);
    const size_t count = size_t(calib_.across) * calib_.down;
    if (count == 0 || calib_.segments.size() != count || count > kMaxWrittenSegments) {
        log.line("Bad calibration data\n");
        return HBXR_EFAILED;
    }
    std::vector<uint8_t> block;
    const auto put16 = [&](uint16_t v) {
        block.push_back(uint8_t(v >> 8));
        block.push_back(uint8_t(v));
    };
    put16(calib_.across);
    put16(calib_.down);
    for (const Segment &s : calib_.segments) {
        put16(s.dark);
        put16(s.calmax);
    }
    if (vendor_request(kVendorOut, kEeprom, kCalibHeader, 0, block, kSegmentsTimeoutMs) != int(block.size()))
        return HBXR_EUSB;
    return HBXR_OK;
}

} // namespace hbx::reader

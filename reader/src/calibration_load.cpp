// Loading the calibration at every information refresh: the field calibration from the reader's
// EEPROM, the user calibration from the reader INI, and what the user calibration sets on the reader.
#include <array>
#include <vector>

#include "driver.h"

namespace hbx::reader {

namespace {

constexpr uint16_t kCalibHeader = 0x4412;
constexpr uint16_t kCalibSegments = 0x4416;
// A header and its segments are written as one transfer: no more fit.
constexpr uint32_t kMaxSegments = 16383;
constexpr long kCalminLow = 1, kCalminHigh = 0x3FFF;
constexpr long kCalmaxLow = 0xC000, kCalmaxHigh = 0xFFFE;
constexpr uint16_t kClockDivisorRegister = 0x11;

} // namespace

int Driver::set_clock_divisor(uint32_t divisor)
{
    log.line("Set clock divisor (0x%.2x)\n", divisor);
    LogScope scope(log);
    if (!active())
        return HBXR_ENOTACTIVE;
    if (vendor_out(kClockDivisor, uint16_t(divisor & 0xFF)) == 0)
        return HBXR_OK;
    // Firmware 1 and 2 know no divisor request; the camera register takes it there.
    if (info_.firmware_version == 1 || info_.firmware_version == 2)
        return set_cam_reg(kClockDivisorRegister, uint16_t(divisor)) == HBXR_OK ? HBXR_OK : HBXR_EUSB;
    return HBXR_EUSB;
}

void Driver::rebuild_table() { table_.build(calib_, info_.max_width, info_.max_height); }

int Driver::load_calibration()
{
    calib_.clear_grid();
    calib_.clear_user();
    table_.clear();
    const int r = read_calibration();
    // Whatever was read stays in force, also after a failure.
    rebuild_table();
    return r;
}

int Driver::read_calibration()
{
    log.line("Get EEPROM calibration\n");
    {
        LogScope scope(log);
        std::array<uint8_t, 4> header{};
        if (vendor_request(kVendorIn, kEeprom, kCalibHeader, 0, header) != 4)
            return HBXR_EUSB;
        const uint16_t across = uint16_t(header[0] << 8 | header[1]);
        const uint16_t down = uint16_t(header[2] << 8 | header[3]);
        log.line("Calibration segment dimensions: %d x %d\n", across, down);
        if (across != 0 && down != 0) {
            const uint32_t count = uint32_t(across) * down;
            if (count > kMaxSegments) {
                log.line("Too many calibration segments\n");
                return HBXR_EUSB;
            }
            std::vector<uint8_t> block(4 * size_t(count));
            if (vendor_request(kVendorIn, kEeprom, kCalibSegments, 0, block, kSegmentsTimeoutMs) != int(block.size()))
                return HBXR_EUSB;
            calib_.across = across;
            calib_.down = down;
            calib_.segments.resize(count);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t *p = &block[4 * size_t(i)];
                calib_.segments[i] = {uint16_t(p[2] << 8 | p[3]), uint16_t(p[0] << 8 | p[1])};
            }
        } else if (ini_get_bool(ini_.get(), "general", "allow_missing_field_calib", false)) {
            log.line("No field calibration found, allowed by ini setting\n");
        } else {
            log.line("No field calibration found, zeroing factory calibration time\n");
            info_.factory_time = 0;
        }
    }

    log.line("Get user calibration\n");
    LogScope scope(log);
    ini *store = ini_.get();
    const char *section = ini_section();
    info_.user_time = ini_get_int64(store, section, "time", 0);
    if (info_.user_time == 0) {
        log.line("No user calibration found!\n");
    } else if (info_.user_time < info_.factory_time) {
        log.line("Local calibration predates factory calibration, zeroing!\n");
        info_.user_time = 0;
    } else {
        log.line("User calibration time (UTC): %s\n", utc_text(info_.user_time).c_str());
    }
    const long calmin = ini_get_long(store, section, "calmin", 0);
    const long calmax = ini_get_long(store, section, "calmax", 0xFFFF);
    log.line("Calmin: %ld\n", calmin);
    log.line("Calmax: %ld\n", calmax);
    if (calmin < kCalminLow || calmin > kCalminHigh || calmax < kCalmaxLow || calmax > kCalmaxHigh) {
        log.line("Calmin/Calmax falls outside of allowed range, zeroing calibration!\n");
        info_.user_time = 0;
        calib_.clear_user();
        return HBXR_OK;
    }
    if (info_.user_time == 0)
        return HBXR_OK;
    calib_.calmin = uint16_t(calmin);
    calib_.calmax = uint16_t(calmax);
    calib_.exposure = uint32_t(ini_get_int(store, section, "exposure", 0));
    calib_.clock_divisor = uint32_t(ini_get_int(store, section, "clock_divisor", 0));
    log.line("Exposure: %d\n", int(calib_.exposure));
    log.line("Clock divisor: %d\n", int(calib_.clock_divisor));
    if (calib_.exposure != 0) {
        if (const int r = set_exposure(uint16_t(calib_.exposure)); r != HBXR_OK)
            return r;
    }
    if (calib_.clock_divisor == 0)
        return HBXR_OK;
    return set_clock_divisor(calib_.clock_divisor);
}

int Driver::rollback_user_calib()
{
    log.line("Roll back user calibration\n");
    LogScope scope(log);
    if (!active())
        return HBXR_ENOTACTIVE;
    return load_calibration();
}

} // namespace hbx::reader

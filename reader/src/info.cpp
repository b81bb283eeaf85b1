// The reader information record: refreshed from the reader after an activation, copied out after.
#include <array>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>

#include "driver.h"
#include "identity.h"

namespace hbx::reader {

namespace {

constexpr uint16_t kFactoryRecord = 0x4400;
constexpr size_t kFactoryRecordSize = 18;

uint64_t get_be(std::span<const uint8_t> b, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

void put_be(std::span<uint8_t> b, size_t at, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        b[at + size_t(i)] = uint8_t(v);
}

// Micrometres as the whole nanometres the factory record holds (half away from zero); nothing for a
// value the record cannot hold.
std::optional<uint32_t> nanometres(double um)
{
    const double nm = std::round(um * 1000.0);
    if (!std::isfinite(nm) || nm < 0 || nm > 4294967295.0)
        return std::nullopt;
    return uint32_t(nm);
}

} // namespace

std::string utc_text(int64_t t)
{
    const std::time_t tt = std::time_t(t);
    std::tm tm{};
    char buf[32];
    if (gmtime_r(&tt, &tm) == nullptr || std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0)
        return "?";
    return buf;
}

int Driver::read_factory_record()
{
    log.line("Get EEPROM info\n");
    LogScope scope(log);
    std::array<uint8_t, kFactoryRecordSize> rec{};
    if (vendor_request(kVendorIn, kEeprom, kFactoryRecord, 0, rec) != int(rec.size()))
        return HBXR_EUSB;
    info_.factory_time = int64_t(get_be(rec, 0, 8));
    if (info_.factory_time != 0)
        log.line("Factory calibration time (UTC): %s\n", utc_text(info_.factory_time).c_str());
    else
        log.line("No factory calibration found!\n");
    info_.pixel_size = double(get_be(rec, 8, 4)) / 1000.0;
    info_.base_aperture = double(get_be(rec, 12, 4)) / 1000.0;
    info_.wavelength = uint16_t(get_be(rec, 16, 2));
    log.line("Pixel size: %.2f microns\n", info_.pixel_size);
    log.line("Base aperture: %.2f microns\n", info_.base_aperture);
    log.line("Wavelength: %d nm\n", info_.wavelength);
    return HBXR_OK;
}

int Driver::set_info(hbxr_info &record)
{
    log.line("Set EEPROM info\n");
    LogScope scope(log);
    if (!active())
        return HBXR_ENOTACTIVE;
    const auto pixel_nm = nanometres(record.pixel_size), aperture_nm = nanometres(record.base_aperture);
    if (!pixel_nm || !aperture_nm) {
        log.line("Pixel size or base aperture out of range\n");
        return HBXR_EINVAL;
    }
    const int64_t now_s = now();
    log.line("Factory calibration time (UTC): %s\n", utc_text(now_s).c_str());
    record.factory_time = now_s;
    std::array<uint8_t, kFactoryRecordSize> rec{};
    put_be(rec, 0, uint64_t(now_s), 8);
    put_be(rec, 8, *pixel_nm, 4);
    put_be(rec, 12, *aperture_nm, 4);
    put_be(rec, 16, record.wavelength, 2);
    log.line("Pixel size: %.2f microns\n", *pixel_nm / 1000.0);
    log.line("Base aperture: %.2f microns\n", *aperture_nm / 1000.0);
    log.line("Wavelength: %d nm\n", record.wavelength);
    if (vendor_request(kVendorOut, kEeprom, kFactoryRecord, 0, rec) != int(rec.size()))
        return HBXR_EUSB;
    stale_ = true;
    const int r = refresh_info();
    if (r == HBXR_OK)
        stale_ = false;
    return r;
}

int Driver::firmware_version()
{
    log.line("Get firmware version\n");
    LogScope scope(log);
    std::array<uint8_t, 18> desc = {};
    if (control_transfer(device_.get(), {kStandardIn, 6, 0x0100, 0}, desc, 1) != 18) {
        log.line("Failed to get device decriptor: %d\n", -1);
        return HBXR_EUSB;
    }
    const uint16_t bcd = parse_device_descriptor(desc).bcd_device;
    log.line("Got version %x.%.2x\n", bcd >> 8, bcd & 0xFF);
    return bcd;
}

int Driver::refresh_info()
{
    log.line("Get reader info from device\n");
    LogScope scope(log);
    if (!active())
        return HBXR_ENOTACTIVE;
    vendor_out(kResolution, 1); // full resolution; the read-back below tells what the reader did
    preview = false;
    if (read_dimensions() != HBXR_OK)
        return HBXR_EUSB;
    log.line("Image dimensions: %dx%d\n", info_.width, info_.height);
    info_.max_width = info_.width;
    info_.max_height = info_.height;
    if (read_offset() != HBXR_OK)
        info_.offset_x = info_.offset_y = 0;
    info_.firmware_version = int16_t(firmware_version());
    info_.serial = active_serial_;
    info_.simulated = simulated() ? 1 : 0;
    info_.pixel_min = 0;
    info_.pixel_max = 65535;
    if (const int r = read_factory_record(); r != HBXR_OK)
        return r;
    return load_calibration();
}

int Driver::get_info(hbxr_info &out)
{
    if (!active())
        return HBXR_ENOTACTIVE;
    if (stale_) {
        LogEnable enable(log);
        if (const int r = refresh_info(); r != HBXR_OK)
            return r;
        stale_ = false;
    }
    out = info_;
    return HBXR_OK;
}

} // namespace hbx::reader

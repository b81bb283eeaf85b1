// The reader information record: refreshed from the reader after an activation, copied out after.
#include <array>

#include "driver.h"
#include "identity.h"

namespace hbx::reader {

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
    info_.pixel_min = 0;
    info_.pixel_max = 65535;
    return HBXR_OK;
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

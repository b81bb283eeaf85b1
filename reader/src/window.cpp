// The image window and preview mode, set on the reader and read back from it.
#include <array>

#include "driver.h"

namespace hbx::reader {

int Driver::read_pair(uint8_t code, uint16_t &first, uint16_t &second)
{
    std::array<uint8_t, 4> d = {};
    if (vendor_request(kVendorIn, code, 0, 0, d) != 4)
        return HBXR_EUSB;
    first = uint16_t(d[0] << 8 | d[1]);
    second = uint16_t(d[2] << 8 | d[3]);
    return HBXR_OK;
}

int Driver::read_dimensions() { return read_pair(kImageDimensions, info_.width, info_.height); }

int Driver::read_offset() { return read_pair(kImageOffset, info_.offset_x, info_.offset_y); }

int Driver::preview_mode(int on)
{
    log.line("Set preview mode (%d)\n", on);
    LogScope scope(log);
    if (!active())
        return HBXR_ENOTACTIVE;
    if (vendor_out(kResolution, on != 0 ? 0 : 1) != 0)
        return HBXR_EUSB;
    preview = on != 0;
    if (read_dimensions() != HBXR_OK)
        return HBXR_EUSB;
    if (read_offset() != HBXR_OK)
        info_.offset_x = info_.offset_y = 0;
    return HBXR_OK;
}

// Neither window call answers "not active": without a reader its transfer fails (-2), and that
// is answered before the window is compared with a full frame that no reader has given yet.
int Driver::set_img_dim(uint16_t width, uint16_t height)
{
    if (!device_)
        return HBXR_EUSB;
    if (width > info_.max_width || height > info_.max_height)
        return HBXR_EINVAL;
    preview = false;
    std::array<uint8_t, 4> d = {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height)};
    if (vendor_request(kVendorOut, kImageDimensions, 0, 0, d) != 4)
        return HBXR_EUSB;
    read_offset();
    return read_dimensions();
}

int Driver::set_img_offset(uint16_t column, uint16_t row)
{
    if (!device_)
        return HBXR_EUSB;
    if (column >= info_.max_width || row >= info_.max_height)
        return HBXR_EINVAL;
    preview = false;
    std::array<uint8_t, 4> d = {uint8_t(column >> 8), uint8_t(column), uint8_t(row >> 8), uint8_t(row)};
    if (vendor_request(kVendorOut, kImageOffset, 0, 0, d) != 4)
        return HBXR_EUSB;
    if (read_dimensions() != HBXR_OK)
        return HBXR_EUSB;
    return read_offset();
}

} // namespace hbx::reader

// The exported C interface: each function runs its core call behind the one exception barrier.
#include <hbx/c_boundary.h>
#include <hbx/reader.h>

#include "driver.h"

using hbx::guarded;
using hbx::reader::Driver;

namespace {
// Lets C callers use the reader driver through plain functions, so that no C++ exception escapes
// into C. Arguments go to the one Driver instance inside a lambda run by guarded or guarded_void;
// guarded's first argument is the result the caller gets when the lambda throws. Because driver()
// is called inside the lambda, a throw from Driver::get() is caught as well. Pointers that the
// lambda turns into references are tested for null before the barrier, since a null dereference is
// not an exception it could catch.
Driver &driver() { return Driver::get(); }
} // namespace

extern "C" {

int hbxr_init(const char *ini_path)
{
    // A null path goes through unchecked, because it is a valid request for default settings.
    return guarded(int(HBXR_EFAILED), [&] { return driver().init(ini_path); });
}

int hbxr_exit(void)
{
    return guarded(int(HBXR_EFAILED), [] { return driver().exit(); });
}

int hbxr_set_log_file(const char *path)
{
    // The fallback is -1, the same code callers get when the file cannot be opened.
    return guarded(int(HBXR_EINVAL), [&] { return driver().log.set_file(path); });
}

int hbxr_enum(uint32_t *list, int capacity)
{
    return guarded(int(HBXR_EFAILED), [&] { return driver().enumerate(list, capacity); });
}

int hbxr_activate(uint32_t serial)
{
    return guarded(int(HBXR_EFAILED), [&] { return driver().activate(serial); });
}

int hbxr_deactivate(void)
{
    return guarded(int(HBXR_EFAILED), [] {
        driver().deactivate();
        // No status is taken from deactivate(), so returning from it counts as success. The cast
        // makes the lambda return int, the same type as the fallback, instead of the enum.
        return int(HBXR_OK);
    });
}

int hbxr_notify(void *user, hbxr_notify_cb cb)
{
    return guarded(int(HBXR_EFAILED), [&] { return driver().notify(user, cb); });
}

int hbxr_has_driver_problem(void)
{
    // 0 and 1 are both valid answers, so the fallback must be negative to stay distinct from them.
    return guarded(int(HBXR_EUSB), [] { return driver().has_driver_problem(); });
}

int hbxr_reset(void)
{
    return guarded(int(HBXR_EFAILED), [] { return driver().reset(); });
}

int hbxr_lights_on(void)
{
    return guarded(int(HBXR_EUSB), [] { return driver().lights(true); });
}

int hbxr_lights_off(void)
{
    return guarded(int(HBXR_EUSB), [] { return driver().lights(false); });
}

int hbxr_trigger_pressed(void)
{
    return guarded(int(HBXR_EUSB), [] { return driver().trigger_pressed(); });
}

int hbxr_set_exposure(uint16_t exposure)
{
    return guarded(int(HBXR_EUSB), [&] { return driver().set_exposure(exposure); });
}

int hbxr_set_cam_reg(uint16_t reg, uint16_t value)
{
    return guarded(int(HBXR_EUSB), [&] { return driver().set_cam_reg(reg, value); });
}

int hbxr_get_cam_reg(uint16_t reg, uint16_t *value)
{
    if (value == nullptr)
        return HBXR_EINVAL;
    // The driver writes through the reference straight into the caller's variable.
    return guarded(int(HBXR_EUSB), [&] { return driver().get_cam_reg(reg, *value); });
}

int hbxr_set_powersave(int on)
{
    return guarded(int(HBXR_EFAILED), [&] { return driver().set_powersave(on); });
}

int hbxr_get_info(hbxr_info *info)
{
    if (info == nullptr)
        return HBXR_EINVAL;
    return guarded(int(HBXR_EFAILED), [&] { return driver().get_info(*info); });
}

int hbxr_set_info(hbxr_info *info)
{
    if (info == nullptr)
        return HBXR_EINVAL;
    // The record is input and output at once: the driver stores the new factory time into the
    // caller's copy.
    return guarded(int(HBXR_EFAILED), [&] { return driver().set_info(*info); });
}

int hbxr_preview_mode(int on)
{
    return guarded(int(HBXR_EUSB), [&] { return driver().preview_mode(on); });
}

int hbxr_get_preview_mode(void)
{
    // Reads the driver's own flag and sends nothing to the reader. A throw looks the same as
    // preview off.
    return guarded(0, [] { return driver().preview ? 1 : 0; });
}

int hbxr_set_img_dim(uint16_t width, uint16_t height)
{
    return guarded(int(HBXR_EUSB), [&] { return driver().set_img_dim(width, height); });
}

int hbxr_set_img_offset(uint16_t column, uint16_t row)
{
    return guarded(int(HBXR_EUSB), [&] { return driver().set_img_offset(column, row); });
}

int hbxr_getscan(uint16_t *pixels, uint32_t bytes)
{
    // The size is in bytes, not pixels: a 1280 x 960 window needs 1280 x 960 x 2 = 2457600.
    if (pixels == nullptr)
        return HBXR_EINVAL;
    return guarded(int(HBXR_EFAILED), [&] { return driver().getscan(pixels, bytes); });
}

int hbxr_load_firmware(const char *hex_path)
{
    // A null path answers with the file error, unlike the other null checks here, which give
    // HBXR_EINVAL.
    if (hex_path == nullptr)
        return HBXR_EFILE;
    return guarded(int(HBXR_EFAILED), [&] { return driver().load_firmware(hex_path); });
}

int hbxr_write_eeprom(uint32_t serial, uint16_t product_id)
{
    return guarded(int(HBXR_EFAILED), [&] { return driver().write_eeprom(serial, product_id); });
}

int hbxr_calib_field(double target)
{
    return guarded(int(HBXR_EFAILED), [&] { return driver().calib_field(target); });
}

int hbxr_start_user_calib(double rmax_ref, double rmin_ref, const iquad *area)
{
    if (area == nullptr)
        return HBXR_EINVAL;
    return guarded(int(HBXR_EFAILED), [&] { return driver().start_user_calib(rmax_ref, rmin_ref, *area); });
}

int hbxr_end_user_calib(double rmax_ref, double rmin_ref, double rmax_meas, double rmin_meas)
{
    return guarded(int(HBXR_EFAILED),
                   [&] { return driver().end_user_calib(rmax_ref, rmin_ref, rmax_meas, rmin_meas); });
}

int hbxr_rollback_user_calib(void)
{
    return guarded(int(HBXR_EFAILED), [] { return driver().rollback_user_calib(); });
}

int hbxr_remove_user_calib(void)
{
    return guarded(int(HBXR_EFAILED), [] {
        driver().remove_user_calib();
        return int(HBXR_OK);
    });
}

void hbxr_remove_calib(void)
{
    // There is no result to carry a failure, so the caller cannot learn of one.
    hbx::guarded_void([] { driver().remove_calib(); });
}

} // extern "C"

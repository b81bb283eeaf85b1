// Control transfers and the reader's simple vendor requests.
#include <array>
#include <chrono>

#include "driver.h"

namespace hbx::reader {

namespace {

const char *request_label(uint8_t code)
{
    static constexpr std::array<const char *, 16> labels = {
        "Lights on/off",        "Get scan",
        "Sleep",                "Wake up",
        "Get Omni ID",          "Write firmware",
        "Write serial number",  "Set exposure",
        "Get/set image dimensions", "Get/set camera register",
        "Read/write EEPROM",    "Write PID",
        "Get trigger press",    "Get/set clock divisor",
        "Set low/full resolution", "Get/set image offset",
    };
    if (code >= 0xB0 && code <= 0xBF)
        return labels[code - 0xB0];
    if (code == 0xA0)
        return "Load firmware";
    return code > 0xA0 ? "Cypress reserved" : "Unknown";
}

} // namespace

int Driver::control_transfer(Device *dev, const ControlSetup &setup, std::span<uint8_t> data, unsigned timeout_s)
{
    if (dev == nullptr)
        return kTransferNotIssued;
    const auto out = setup.device_to_host() ? std::span<const uint8_t>() : std::span<const uint8_t>(data);
    auto transfer = dev->submit_control(setup, out, static_cast<uint16_t>(data.size()));
    if (!transfer)
        return kTransferNotIssued;
    if (!transfer->wait_for(std::chrono::seconds(timeout_s & 0xFF))) {
        // The request is still the device's: its bytes must not go before it has finished.
        transfer->cancel_and_wait();
        return kTransferFailed;
    }
    const int n = transfer->result();
    if (n > 0 && setup.device_to_host()) {
        const auto got = transfer->data();
        std::copy_n(got.begin(), std::min<size_t>({got.size(), data.size(), size_t(n)}), data.begin());
    }
    return n;
}

int Driver::vendor_request(uint8_t type, uint8_t code, uint16_t value, uint16_t index, std::span<uint8_t> data,
                           unsigned timeout_ms)
{
    log.line("Control transfer: %s\n", request_label(code));
    LogScope scope(log);
    const unsigned timeout_s = timeout_ms < 1000 ? 1 : timeout_ms / 1000;
    const int r = control_transfer(device_.get(), ControlSetup{type, code, value, index}, data, timeout_s);
    if (r < 0)
        log.line("Failed (%d)\n", r);
    else
        log.line("Number of bytes transferred: %d\n", r);
    return r;
}

bool Driver::active()
{
    if (device_)
        return true;
    log.line("Reader not active\n");
    return false;
}

int Driver::lights(bool on)
{
    if (!active())
        return HBXR_ENOTACTIVE;
    return vendor_out(kLights, on ? 1 : 0) == 0 ? HBXR_OK : HBXR_EUSB;
}

int Driver::trigger_pressed()
{
    if (!active())
        return HBXR_ENOTACTIVE;
    uint8_t pressed = 0;
    if (vendor_request(kVendorIn, kTrigger, 0, 0, {&pressed, 1}) != 1)
        return HBXR_EUSB;
    return pressed != 0 ? 1 : 0;
}

int Driver::set_exposure(uint16_t exposure)
{
    if (!active())
        return HBXR_ENOTACTIVE;
    std::array<uint8_t, 2> data = {uint8_t(exposure >> 8), uint8_t(exposure)};
    return vendor_request(kVendorOut, kSetExposure, 0, 0, data) == 2 ? HBXR_OK : HBXR_EUSB;
}

int Driver::set_cam_reg(uint16_t reg, uint16_t value)
{
    if (!active())
        return HBXR_ENOTACTIVE;
    return vendor_out(kCameraRegister, value, reg) == 0 ? HBXR_OK : HBXR_EUSB;
}

int Driver::get_cam_reg(uint16_t reg, uint16_t &value)
{
    if (!active())
        return HBXR_ENOTACTIVE;
    std::array<uint8_t, 2> data = {};
    const int n = vendor_request(kVendorIn, kCameraRegister, 0, reg, data);
    if (n == 2)
        value = uint16_t(data[0] << 8 | data[1]);
    else if (n == 1)
        value = data[0];
    else
        return HBXR_EUSB;
    return HBXR_OK;
}

} // namespace hbx::reader

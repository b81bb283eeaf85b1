// Finding readers: listing them by serial, opening one as the active reader, its alternate setting.
#include <array>
#include <cerrno>
#include <vector>

#include "driver.h"
#include "identity.h"

namespace hbx::reader {

namespace {
constexpr uint8_t kGetDescriptor = 6;
constexpr uint16_t kDeviceDescriptor = 0x0100;
constexpr uint16_t kStringDescriptor = 0x0300;
} // namespace

int Driver::read_serial(Device &dev, uint32_t &serial)
{
    log.line("Get serial number\n");
    std::array<uint8_t, 18> desc = {};
    const int n = control_transfer(&dev, {kStandardIn, kGetDescriptor, kDeviceDescriptor, 0}, desc, 1);
    if (n != 18) {
        log.line("Failed to get device decriptor: %d\n", -1);
        return 0;
    }
    const DeviceDescriptor id = parse_device_descriptor(desc);
    if (is_controller_default(id.vid, id.pid)) {
        log.line("Got reader without firmware\n");
        serial = kNoFirmwareSerial;
        return 1;
    }
    if (!is_maker_reader(id.vid, id.pid)) {
        log.line("VID/PID mismatch: 0x%.4x/0x%.4x\n", id.vid, id.pid);
        return 0;
    }
    if (id.serial_index == 0) {
        log.line("No serial number, treating as reader without firmware\n");
        serial = kNoFirmwareSerial;
        return 1;
    }
    std::vector<uint8_t> text(256);
    const int got = control_transfer(&dev, {kStandardIn, kGetDescriptor, uint16_t(kStringDescriptor + id.serial_index), 0},
                                     text, 1);
    if (got < 1) {
        log.line("Failed to get string descriptor: %d\n", got);
        return 0;
    }
    const auto parsed = parse_serial_descriptor(std::span<const uint8_t>(text).first(size_t(got)));
    if (!parsed) {
        // Not a serial this driver can name the reader by: it is left alone as a foreign device.
        log.line("Bad serial number string\n");
        return 0;
    }
    serial = *parsed;
    log.line("Got reader 0x%.5x\n", serial);
    return 1;
}

int Driver::discover(uint32_t *list, int capacity, uint32_t wanted, bool open_mode)
{
    log.line("Enumerate readers (%p, %d, 0x%.5x, %p)\n", static_cast<void *>(list), capacity, wanted,
             open_mode ? static_cast<void *>(&device_) : nullptr);
    LogScope scope(log);
    const bool list_mode = list != nullptr && capacity > 0;
    if (!list_mode && !(open_mode && wanted != 0)) {
        log.line("Invalid parameters\n");
        return HBXR_EINVAL;
    }
    std::vector<std::unique_ptr<DeviceCandidate>> candidates;
    if (const int err = transport_->list_devices(candidates); err != 0) {
        log.line("Failed to get class devices: %d\n", err);
        return HBXR_EUSB;
    }
    int count = 0;
    for (auto &candidate : candidates) {
        OpenOutcome outcome = OpenOutcome::failed;
        int error = 0;
        std::unique_ptr<Device> dev = candidate->open(outcome, error);
        if (outcome == OpenOutcome::no_driver)
            continue; // reported by hbxr_has_driver_problem
        if (!dev) {
            log.line("Open failed: %d\n", error);
            return HBXR_EUSB;
        }
        uint32_t serial = 0;
        if (read_serial(*dev, serial) == 0)
            continue;
        if (list_mode) {
            log.line("Adding reader 0x%.5x to list position %d\n", serial, count);
            list[count++] = serial;
            if (count == capacity)
                break;
        } else if (serial == wanted) {
            device_ = std::move(dev);
            active_serial_ = serial;
            log.line("Reader 0x%.5x activated\n", serial);
            return HBXR_OK;
        }
    }
    if (list_mode) {
        log.line("Reader count: %d\n", count);
        return count;
    }
    log.line("Reader 0x%.5x not activated\n", wanted);
    return HBXR_EFAILED;
}

int Driver::enumerate(uint32_t *list, int capacity)
{
    LogEnable enable(log);
    return discover(list, capacity, 0, false);
}

int Driver::activate(uint32_t serial)
{
    LogEnable enable(log);
    log.line("Activate (0x%.5x)\n", serial);
    LogScope scope(log);
    stale_ = true;
    deactivate();
    const int r = discover(nullptr, 0, serial, true);
    // Tried after a failed open as well; its outcome is only logged.
    if (ini_get_bool(ini_.get(), "general", "isochronous", true))
        select_alt_setting(1);
    return r;
}

int Driver::get_alt_setting()
{
    const int alt = device_ ? device_->alt_setting() : -1;
    if (alt < 0) {
        log.line("Get alt. interface failed (%u)\n", unsigned(device_ ? EIO : EBADF));
        return -1;
    }
    log.line("Alt. interface is %u\n", unsigned(alt));
    return alt;
}

int Driver::select_alt_setting(uint8_t setting)
{
    const int err = device_ ? device_->set_alt_setting(setting) : EBADF;
    if (err != 0) {
        log.line("Set alt. interface failed (%u)\n", unsigned(err));
        return -1;
    }
    log.line("Alt. interface set to %u\n", unsigned(setting));
    return 0;
}

} // namespace hbx::reader

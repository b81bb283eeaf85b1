// Firmware download into the controller's RAM and the EEPROM write of firmware, serial and product id.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <hbx/platform.h>

#include "driver.h"
#include "hex_file.h"

namespace hbx::reader {

namespace {

constexpr uint16_t kCpuControl = 0xE600;
// Far above any firmware of a 64 KiB controller; larger files are refused before reading on.
constexpr long kMaxFirmwareFile = 16L << 20;

// The whole file, or nothing with errno's text in `error`.
bool read_file(const char *path, std::string &text, std::string &error)
{
    std::FILE *f = utf8_fopen(path, "rb");
    if (f == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    char buf[65536];
    size_t n = 0;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        if (long(text.size()) > kMaxFirmwareFile) {
            error = "file too large";
            ok = false;
            break;
        }
    }
    if (ok && std::ferror(f)) {
        error = std::strerror(errno);
        ok = false;
    }
    std::fclose(f);
    return ok;
}

} // namespace

int Driver::load_firmware(const char *path)
{
    log.line("Load firmware\n");
    LogScope scope(log);
    if (!active())
        return HBXR_ENOTACTIVE;
    std::string text, error;
    if (!read_file(path, text, error)) {
        log.line("Failed to open firmware file: %s\n", error.c_str());
        return HBXR_EFILE;
    }
    // Checked whole before the CPU is held: a bad file leaves the reader running what it runs.
    const HexFile hex = parse_hex(text);
    if (hex.status == HexFile::Status::line_too_long) {
        log.line("Firmware file line too long!\n");
        return HBXR_EFAILED;
    }
    if (hex.status != HexFile::Status::ok) {
        log.line("Bad firmware file record %zu: %s\n", hex.bad_line, hex.why.c_str());
        return HBXR_EFAILED;
    }
    std::array<uint8_t, 1> hold = {1};
    if (vendor_request(kVendorOut, kLoadFirmware, kCpuControl, 0, hold) != 1)
        return HBXR_EUSB;
    for (const HexRecord &r : hex.records) {
        std::vector<uint8_t> data = r.data;
        if (vendor_request(kVendorOut, kLoadFirmware, r.address, 0, data) < int(data.size()))
            return HBXR_EUSB; // the CPU stays held until a download completes
    }
    std::array<uint8_t, 1> run = {0};
    return vendor_request(kVendorOut, kLoadFirmware, kCpuControl, 0, run) == 1 ? HBXR_OK : HBXR_EUSB;
}

int Driver::write_eeprom(uint32_t serial, uint16_t product_id)
{
    log.line("Write eeprom (0x%.5x)\n", serial);
    LogScope scope(log);
    if (!active())
        return HBXR_ENOTACTIVE;
    if (serial == 0) {
        log.line("Serial number is zero\n");
        return HBXR_EINVAL;
    }
    char text[6];
    std::snprintf(text, sizeof text, "%.5x", unsigned(serial & 0xFFFFF));
    std::array<uint8_t, 5> digits;
    std::memcpy(digits.data(), text, 5);
    if (vendor_request(kVendorOut, kWriteSerial, 0, 0, digits) != 5)
        return HBXR_EUSB;
    if (product_id != 0) {
        std::array<uint8_t, 2> pid = {uint8_t(product_id >> 8), uint8_t(product_id)};
        if (vendor_request(kVendorOut, kWritePid, 0, 0, pid) != 2)
            return HBXR_EUSB;
    }
    return vendor_request(kVendorOut, kWriteFirmware, 0, 0, {}, kEepromWriteTimeoutMs) == 0 ? HBXR_OK : HBXR_EUSB;
}

} // namespace hbx::reader

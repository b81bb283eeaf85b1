// Which USB devices are readers, and their serial numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace hbx::reader {

// The maker's vendor id is set once in the build, for the driver, the simulator and the udev rule
// of the driver installation.
inline constexpr uint16_t kMakerVid = HBX_READER_VID;
// The USB controller's own identity: a reader that has no firmware yet.
inline constexpr uint16_t kControllerVid = 0x04B4;
inline constexpr uint16_t kControllerPid = 0x8613;
inline constexpr uint16_t kFirstReaderPid = 0x2000;
inline constexpr uint16_t kLastReaderPid = 0x2003;
inline constexpr uint32_t kNoFirmwareSerial = 0xFFFFF;

struct DeviceDescriptor {
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint16_t bcd_device = 0;
    uint8_t serial_index = 0;
};

// Fields of an 18-byte USB device descriptor.
DeviceDescriptor parse_device_descriptor(std::span<const uint8_t, 18> bytes);

bool is_controller_default(uint16_t vid, uint16_t pid);
bool is_maker_reader(uint16_t vid, uint16_t pid);
// The same test on hexadecimal text ids, as a device's hardware id spells them: both must be
// given; the vendor id is compared in its low 16 bits.
bool is_maker_reader_text(const char *vid_hex, const char *pid_hex);

// The serial of a serial-number string descriptor, of which `reply` holds the bytes the reader
// returned: type 3, length the smaller of bLength and the bytes returned, 1 to 5 characters, each an
// ASCII hexadecimal digit. Nothing for anything else and for serial 0.
std::optional<uint32_t> parse_serial_descriptor(std::span<const uint8_t> reply);

} // namespace hbx::reader

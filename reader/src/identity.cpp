#include "identity.h"

#include "hex_file.h"

#include <cerrno>
#include <cstdlib>

namespace hbx::reader {

DeviceDescriptor parse_device_descriptor(std::span<const uint8_t, 18> b)
{
    const auto u16 = [&](size_t i) { return uint16_t(b[i] | b[i + 1] << 8); };
    return {u16(8), u16(10), u16(12), b[16]};
}

bool is_controller_default(uint16_t vid, uint16_t pid) { return vid == kControllerVid && pid == kControllerPid; }

bool is_maker_reader(uint16_t vid, uint16_t pid)
{
    return vid == kMakerVid && pid >= kFirstReaderPid && pid <= kLastReaderPid;
}

bool is_maker_reader_text(const char *vid_hex, const char *pid_hex)
{
    if (vid_hex == nullptr || pid_hex == nullptr || *vid_hex == '\0' || *pid_hex == '\0')
        return false;
    const auto parse = [](const char *text, unsigned long &out) {
        char *end = nullptr;
        errno = 0;
        out = std::strtoul(text, &end, 16);
        return errno == 0 && end != text && *end == '\0';
    };
    unsigned long vid = 0, pid = 0;
    if (!parse(vid_hex, vid) || !parse(pid_hex, pid))
        return false;
    return (vid & 0xFFFF) == kMakerVid && pid >= kFirstReaderPid && pid <= kLastReaderPid;
}

std::optional<uint32_t> parse_serial_descriptor(std::span<const uint8_t> reply)
{
    if (reply.size() < 2 || reply[1] != 3)
        return std::nullopt;
    const size_t length = std::min<size_t>(reply[0], reply.size());
    if (length < 2)
        return std::nullopt;
    const size_t chars = (length - 2) / 2;
    if (chars < 1 || chars > 5)
        return std::nullopt;
    uint32_t serial = 0;
    for (size_t i = 0; i < chars; ++i) {
        const uint8_t lo = reply[2 + 2 * i], hi = reply[3 + 2 * i];
        const int digit = hex_digit(char(lo));
        if (hi != 0 || digit < 0)
            return std::nullopt;
        serial = serial << 4 | uint32_t(digit);
    }
    if (serial == 0)
        return std::nullopt;
    return serial;
}

} // namespace hbx::reader

#include "sim_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calibration_math.h"
#include "identity.h"

namespace hbx::reader {

namespace {
constexpr uint8_t kSerialIndex = 3;

std::vector<uint8_t> string_descriptor(const char *text)
{
    std::vector<uint8_t> d = {0, 3};
    for (const char *c = text; *c != '\0'; ++c) {
        d.push_back(uint8_t(*c));
        d.push_back(0);
    }
    d[0] = uint8_t(d.size());
    return d;
}

uint16_t be16(std::span<const uint8_t> b, size_t i) { return uint16_t(b[i] << 8 | b[i + 1]); }

void put_be(std::vector<uint8_t> &mem, size_t at, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        mem[at + size_t(i)] = uint8_t(value);
}

constexpr uint16_t kCpuControl = 0xE600;
constexpr uint16_t kFirmwareRelease = 0x0003; // bcdDevice of the firmware the reader runs
constexpr int64_t kPresetFactoryTime = 1705276800; // 2024-01-15 00:00:00 UTC

// The field calibration a factory leaves in its readers: measured on the sensor model at power-up
// exposure over a uniform 90 % target, noise-free, in the 160-pixel segments that 15 um pixels give
// a 1280 x 960 sensor. The same for every reader, so computed once.
const std::vector<uint8_t> &factory_field_calibration()
{
    static const std::vector<uint8_t> block = [] {
        constexpr int segment = 160;
        constexpr double target = 0.9;
        const SimImager sensor;
        const int across = sensor.width() / segment, down = sensor.height() / segment;
        std::vector<double> lit, dark;
        for (int i = 0; i < down; ++i) {
            for (int j = 0; j < across; ++j) {
                const int x0 = j * segment, y0 = i * segment, x1 = x0 + segment, y1 = y0 + segment;
                lit.push_back(std::round(sensor.target_mean(true, SimReader::kPowerUpExposure, target, x0, y0, x1, y1)));
                dark.push_back(std::round(sensor.target_mean(false, SimReader::kPowerUpExposure, target, x0, y0, x1, y1)));
            }
        }
        std::vector<uint8_t> out(4 + 4 * lit.size());
        put_be(out, 0, uint64_t(across), 2);
        put_be(out, 2, uint64_t(down), 2);
        size_t at = 4;
        for (const FieldLevel &level : field_levels(lit, dark, target)) {
            put_be(out, at, uint64_t(level.dark_offset), 2);
            put_be(out, at + 2, uint64_t(std::lround(level.calmax)), 2);
            at += 4;
        }
        return out;
    }();
    return block;
}

// A factory record (calibrated 2024-01-15, 15 um pixels, 80 um aperture, 660 nm) and the factory's
// field calibration.
void write_factory_records(std::vector<uint8_t> &eeprom, int preset)
{
    put_be(eeprom, 0x4400, preset == HBXR_SIM_FACTORY_TIME0 ? 0 : kPresetFactoryTime, 8);
    put_be(eeprom, 0x4408, 15000, 4);
    put_be(eeprom, 0x440C, 80000, 4);
    put_be(eeprom, 0x4410, 660, 2);
    if (preset == HBXR_SIM_FACTORY_NO_FIELD)
        return;
    const auto &block = factory_field_calibration();
    std::copy(block.begin(), block.end(), eeprom.begin() + 0x4412);
}
} // namespace

SimReader::SimReader(int id_, int preset, uint32_t serial) : id(id_)
{
    if (preset == HBXR_SIM_BLANK) {
        vid = kControllerVid;
        pid = kControllerPid;
        bcd_device = 0xA001;
    } else {
        vid = kMakerVid;
        pid = kFirstReaderPid;
        bcd_device = kFirmwareRelease;
        set_serial_string(serial);
    }
    if (preset >= HBXR_SIM_FACTORY)
        write_factory_records(eeprom, preset);
    if (preset == HBXR_SIM_PROGRAM)
        imager.set_noise(kProgramNoise, serial);
    keep_as_boot();
}

void SimReader::restart()
{
    vid = boot.vid;
    pid = boot.pid;
    bcd_device = boot.bcd_device;
    has_serial = boot.has_serial;
    serial_descriptor = boot.serial_descriptor;
    cpu_held = downloaded = false;
    lights = false;
    exposure = kPowerUpExposure;
    low_resolution = false;
    show_whole_frame();
    outgoing = {};
    iso_next_slot = bulk_slot = 0;
    leaving = false;
}

void SimReader::show_whole_frame()
{
    if (low_resolution) {
        const uint16_t step = std::max<uint16_t>(preview_step, 1);
        window_width = preview_width != 0 ? preview_width : uint16_t(imager.width() / step);
        window_height = preview_height != 0 ? preview_height : uint16_t(imager.height() / step);
        offset_x = preview_x;
        offset_y = preview_y;
    } else {
        window_width = imager.width();
        window_height = imager.height();
        offset_x = offset_y = 0;
    }
}

SimView SimReader::view() const
{
    return {window_width, window_height, offset_x, offset_y, low_resolution ? preview_step : uint16_t(1)};
}

void SimReader::arm_frame(int64_t slot)
{
    outgoing = {};
    outgoing.frame = imager.frame(lights, exposure, view());
    outgoing.end = outgoing.frame->size() * sizeof(uint16_t);
    outgoing.from_slot = slot;
    if (const hbxr_sim_fault *f = strikes(HBXR_SIM_FAULT_FRAME_SHORT, 0xB1))
        outgoing.end = std::min(outgoing.end, size_t(std::max(0, f->value)));
    if (const hbxr_sim_fault *f = strikes(HBXR_SIM_FAULT_UNPLUG, 0xB1))
        outgoing.unplug_at = size_t(std::max(0, f->value));
}

void SimReader::set_serial_string(uint32_t serial)
{
    char text[8];
    std::snprintf(text, sizeof text, "%.5x", unsigned(serial & 0xFFFFF));
    serial_descriptor = string_descriptor(text);
    has_serial = true;
}

uint32_t SimReader::serial() const
{
    if (!has_serial || is_controller_default(vid, pid))
        return kNoFirmwareSerial;
    return parse_serial_descriptor(serial_descriptor).value_or(kNoFirmwareSerial);
}

const hbxr_sim_fault *SimReader::strikes(int kind, int request)
{
    for (Fault &f : faults) {
        if (f.spec.kind != kind || (f.spec.request != -1 && f.spec.request != request))
            continue;
        if (f.spec.skip > 0) {
            --f.spec.skip;
            continue;
        }
        if (f.spec.times > 0 && f.struck >= f.spec.times)
            continue;
        ++f.struck;
        return &f.spec;
    }
    return nullptr;
}

bool SimReader::has_fault(int kind) const
{
    return std::any_of(faults.begin(), faults.end(), [&](const Fault &f) { return f.spec.kind == kind; });
}

size_t SimReader::record(int kind, uint32_t clock_ms, const ControlSetup &setup, uint16_t length,
                         std::span<const uint8_t> data)
{
    Logged entry;
    entry.record.kind = uint8_t(kind);
    entry.record.type = setup.type;
    entry.record.request = setup.request;
    entry.record.value = setup.value;
    entry.record.index = setup.index;
    entry.record.length = length;
    entry.record.data_length = uint32_t(data.size());
    entry.record.clock_ms = clock_ms;
    entry.data.assign(data.begin(), data.end());
    log.push_back(std::move(entry));
    return log.size() - 1;
}

std::vector<uint8_t> SimReader::device_descriptor() const
{
    return {18, 1, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 64,
            uint8_t(vid), uint8_t(vid >> 8), uint8_t(pid), uint8_t(pid >> 8), uint8_t(bcd_device), uint8_t(bcd_device >> 8),
            1, 2, uint8_t(has_serial ? kSerialIndex : 0), 1};
}

bool SimReader::runs_firmware() const { return !is_controller_default(vid, pid); }

SimAnswer SimReader::control(const ControlSetup &setup, std::span<const uint8_t> out, uint16_t length, uint32_t clock_ms)
{
    const size_t entry = record(HBXR_SIM_CONTROL, clock_ms, setup, length, out);
    SimAnswer a;
    if (strikes(HBXR_SIM_FAULT_STALL, setup.request) != nullptr) {
        a.outcome = HBXR_SIM_STALLED;
    } else {
        const hbxr_sim_fault *timeout = strikes(HBXR_SIM_FAULT_TIMEOUT, setup.request);
        a = answer(setup, out, length);
        if (const hbxr_sim_fault *shrt = strikes(HBXR_SIM_FAULT_SHORT, setup.request); shrt && a.outcome >= 0) {
            a.outcome = std::min(a.outcome, std::max(0, shrt->value));
            if (setup.device_to_host())
                a.reply.resize(size_t(a.outcome));
        }
        // A request that hangs has already had its effect on the reader; only its completion is lost.
        a.pending = timeout != nullptr && a.outcome >= 0;
    }
    log[entry].record.outcome = a.pending ? HBXR_SIM_CANCELLED : a.outcome;
    return a;
}

SimAnswer SimReader::answer(const ControlSetup &s, std::span<const uint8_t> out, uint16_t length)
{
    const auto reply = [&](std::vector<uint8_t> bytes) {
        if (bytes.size() > length)
            bytes.resize(length);
        return SimAnswer{int(bytes.size()), std::move(bytes)};
    };
    const SimAnswer stall{HBXR_SIM_STALLED, {}};
    const SimAnswer taken{int(out.size()), {}};
    const bool in = s.device_to_host();
    // Reads or writes a memory at wValue; nothing may run past its end.
    const auto access = [&](std::vector<uint8_t> &mem) {
        const size_t n = in ? length : out.size();
        if (size_t(s.value) + n > mem.size())
            return stall;
        if (in)
            return reply(std::vector<uint8_t>(mem.begin() + s.value, mem.begin() + long(s.value + n)));
        std::copy(out.begin(), out.end(), mem.begin() + s.value);
        return taken;
    };

    if (s.type == 0x80 && s.request == 6) {
        if (s.value == 0x0100)
            return reply(device_descriptor());
        if (s.value == 0x0300 + kSerialIndex && has_serial)
            return reply(serial_descriptor);
        if (s.value == 0x0301 || s.value == 0x0302)
            return reply(string_descriptor("Reader"));
        return stall;
    }
    if ((s.type & 0x60) != 0x40)
        return stall;
    // The controller itself answers 0xA0, with or without firmware.
    if (s.request == 0xA0) {
        SimAnswer a = access(ram);
        if (in || a.outcome < 0)
            return a;
        if (s.value == kCpuControl && out.size() == 1) {
            const bool hold = (out[0] & 1) != 0;
            if (!hold && cpu_held && downloaded) {
                // The downloaded firmware starts and the reader enumerates as itself, without a
                // serial until one is stored.
                vid = kMakerVid;
                pid = kFirstReaderPid;
                bcd_device = kFirmwareRelease;
                has_serial = false;
                a.reenumerate = true;
            }
            cpu_held = hold;
            downloaded = false;
        } else if (cpu_held) {
            downloaded = true;
        }
        return a;
    }
    if (!runs_firmware() || cpu_held)
        return stall;

    switch (s.request) {
    case 0xB0:
        if (in || !out.empty())
            return stall;
        lights = s.value != 0;
        return taken;
    case 0xBC:
        if (!in)
            return stall;
        if (presses > 0) {
            --presses;
            return reply({1});
        }
        return reply({0});
    case 0xB7:
        if (in || out.size() != 2)
            return stall;
        exposure = be16(out, 0);
        return taken;
    case 0xB9:
        if (in)
            return reply({uint8_t(camera_registers[s.index] >> 8), uint8_t(camera_registers[s.index])});
        if (!out.empty())
            return stall;
        camera_registers[s.index] = s.value;
        return taken;
    case 0xB1: {
        if (in || !out.empty())
            return stall;
        SimAnswer a = taken;
        a.arm_frame = true;
        return a;
    }
    case 0xBE:
        if (in || !out.empty())
            return stall;
        // Either switch shows the whole frame in its resolution.
        low_resolution = s.value == 0;
        show_whole_frame();
        return taken;
    case 0xB8:
    case 0xBF: {
        uint16_t &a = s.request == 0xB8 ? window_width : offset_x;
        uint16_t &b = s.request == 0xB8 ? window_height : offset_y;
        if (in)
            return reply({uint8_t(a >> 8), uint8_t(a), uint8_t(b >> 8), uint8_t(b)});
        if (out.size() != 4)
            return stall;
        // A window is set at full resolution: setting one leaves low resolution.
        low_resolution = false;
        a = be16(out, 0);
        b = be16(out, 2);
        return taken;
    }
    case 0xBA:
        return access(eeprom);
    case 0xB6:
        if (in || out.size() != 5)
            return stall;
        stored_serial.assign(out.begin(), out.end());
        return taken;
    case 0xBB:
        if (in || out.size() != 2)
            return stall;
        stored_pid = be16(out, 0);
        return taken;
    case 0xB5: {
        if (in || !out.empty())
            return stall;
        // Firmware, serial and product id go to EEPROM: the reader is itself from its next start.
        boot.vid = kMakerVid;
        boot.pid = stored_pid != 0 ? stored_pid : pid;
        boot.bcd_device = bcd_device;
        if (!stored_serial.empty()) {
            const std::string text(stored_serial.begin(), stored_serial.end());
            boot.serial_descriptor = string_descriptor(text.c_str());
            boot.has_serial = true;
        }
        return taken;
    }
    case 0xBD:
        if (in || !out.empty())
            return stall;
        clock_divisor = uint8_t(s.value);
        return taken;
    default:
        return stall;
    }
}

} // namespace hbx::reader

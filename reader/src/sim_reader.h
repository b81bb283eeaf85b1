// One simulated reader: its USB identity, the vendor requests it answers, its memories, the faults
// it has been told to commit and the log of what it received. Guarded by the simulator's lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include <hbx/reader_sim.h>

#include "transport.h"

namespace hbx::reader {

class SimTransfer;

// How the reader answers one control request.
struct SimAnswer {
    int outcome = 0;            // bytes taken or answered, or HBXR_SIM_STALLED
    std::vector<uint8_t> reply; // IN data
    bool pending = false;       // never completes on its own (time-out fault)
    bool reenumerate = false;   // the reader leaves the bus and arrives anew once this completes
};

class SimReader {
public:
    SimReader(int id, int preset, uint32_t serial);

    const int id;
    bool plugged = true;
    // Bumped at every unplug: handles opened before it are dead.
    unsigned generation = 0;
    int open_handles = 0;
    std::vector<SimTransfer *> pending; // transfers held by a time-out fault

    // Identity as enumerated now.
    uint16_t vid = 0, pid = 0, bcd_device = 0;
    bool has_serial = false;
    std::vector<uint8_t> serial_descriptor;
    void set_serial_string(uint32_t serial);
    uint32_t serial() const; // from its serial string, kNoFirmwareSerial when none

    // Identity it shows after a power-up or port reset: what its EEPROM holds.
    struct Identity {
        uint16_t vid = 0, pid = 0, bcd_device = 0;
        bool has_serial = false;
        std::vector<uint8_t> serial_descriptor;
    };
    Identity boot;
    void keep_as_boot() { boot = {vid, pid, bcd_device, has_serial, serial_descriptor}; }
    void restart(); // takes the boot identity; RAM firmware is gone

    // Device state.
    bool lights = false;
    uint16_t exposure = 0;
    uint8_t alt_setting = 0;
    uint32_t presses = 0;
    std::map<uint16_t, uint16_t> camera_registers;
    uint16_t sensor_width = 1280, sensor_height = 960;
    bool low_resolution = false;
    uint16_t window_width = 1280, window_height = 960, offset_x = 0, offset_y = 0;
    std::vector<uint8_t> eeprom = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    bool cpu_held = false;
    bool downloaded = false; // RAM written while the CPU was held
    uint16_t clock_divisor = 0;
    std::vector<uint8_t> stored_serial; // 0xB6, kept until 0xB5
    uint16_t stored_pid = 0;            // 0xBB, kept until 0xB5

    struct Fault {
        hbxr_sim_fault spec{};
        int struck = 0;
    };
    std::vector<Fault> faults;
    // Whether the first matching fault of this kind strikes now (consuming its skip and times).
    const hbxr_sim_fault *strikes(int kind, int request);
    bool has_fault(int kind) const;

    struct Logged {
        hbxr_sim_request record{};
        std::vector<uint8_t> data;
    };
    std::vector<Logged> log;
    size_t record(int kind, uint32_t clock_ms, const ControlSetup &setup = {}, uint16_t length = 0,
                  std::span<const uint8_t> data = {});

    // Answers a control request (logging it); clock_ms stamps the log entry.
    SimAnswer control(const ControlSetup &setup, std::span<const uint8_t> out, uint16_t length, uint32_t clock_ms);

private:
    bool runs_firmware() const;
    SimAnswer answer(const ControlSetup &setup, std::span<const uint8_t> out, uint16_t length);
    std::vector<uint8_t> device_descriptor() const;
};

} // namespace hbx::reader

// One simulated reader: its USB identity, the vendor requests it answers, its memories, the faults
// it has been told to commit and the log of what it received. Guarded by the simulator's lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <span>
#include <vector>

#include <hbx/reader_sim.h>

#include "sim_image.h"
#include "transport.h"

namespace hbx::reader {

class SimTransfer;
class SimDataTransfer;

// The frame a "Get scan" request (0xB1) armed, on its way to the host.
struct SimOutgoing {
    SimFrame frame;
    size_t sent = 0;    // bytes sent so far
    size_t end = 0;     // bytes it sends: the whole frame, or fewer when it is cut short
    size_t unplug_at = std::numeric_limits<size_t>::max(); // the reader leaves the bus after this many
    int64_t from_slot = 0; // the first packet slot it may go out in

    size_t stop() const { return std::min(end, unplug_at); }
    bool sending() const { return frame && sent < stop(); }
    const uint8_t *bytes() const { return reinterpret_cast<const uint8_t *>(frame->data()); }
};

// How the reader answers one control request.
struct SimAnswer {
    int outcome = 0;            // bytes taken or answered, or HBXR_SIM_STALLED
    std::vector<uint8_t> reply; // IN data
    bool pending = false;       // never completes on its own (time-out fault)
    bool reenumerate = false;   // the reader leaves the bus and arrives anew once this completes
    bool arm_frame = false;     // a frame goes out from now on (0xB1)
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
    // Exposure at power-up: a white target then reads well inside the raw range.
    static constexpr uint16_t kPowerUpExposure = 500;
    // The program's reader is never quite still: light noise, in raw units.
    static constexpr double kProgramNoise = 60;
    int shown = -1; // the image of the simulator's list it shows
    bool lights = false;
    uint16_t exposure = kPowerUpExposure;
    uint8_t alt_setting = 0;
    uint32_t presses = 0;
    std::map<uint16_t, uint16_t> camera_registers;
    bool low_resolution = false;
    uint16_t window_width = 1280, window_height = 960, offset_x = 0, offset_y = 0;
    // Low resolution (0xBE 0) shows every preview_step-th pixel of the sensor, in a window of
    // preview_width x preview_height at (preview_x, preview_y) preview pixels; 0 x 0: all of them.
    uint16_t preview_step = 4, preview_width = 0, preview_height = 0, preview_x = 0, preview_y = 0;
    void show_whole_frame(); // the window 0xBE selects, in the resolution it selects

    // The image.
    SimImager imager;
    SimView view() const;
    SimOutgoing outgoing;
    std::deque<SimDataTransfer *> iso_queue, bulk_queue; // in flight, oldest first
    std::vector<SimDataTransfer *> hung_data;            // held by a time-out fault
    int data_in_flight = 0;
    int64_t iso_next_slot = 0; // the slot after the last queued isochronous request
    int64_t bulk_slot = 0;     // slots before this one have been offered to bulk chunks
    bool leaving = false;      // an unplug fault struck mid-frame
    // The frame of the current window goes out from this slot on (0xB1).
    void arm_frame(int64_t slot);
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

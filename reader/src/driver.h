// The module state of the reader driver and the procedures that work on it. There is exactly one
// (Driver::get()), as the interface makes the reader process-wide; callers serialise every call.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <hbx/image/owned_img.hpp>
#include <hbx/ini.h>
#include <hbx/reader.h>

#include "calibration.h"
#include "correction.h"
#include "hotplug.h"
#include "iso_ring.h"
#include "log.h"
#include "power_request.h"
#include "transport.h"

namespace hbx::reader {

class Simulator;


// "%Y-%m-%d %H:%M:%S" of a Unix time, UTC.
std::string utc_text(int64_t t);

// Time-outs of vendor requests, milliseconds.
inline constexpr unsigned kRequestTimeoutMs = 1000;
inline constexpr unsigned kEepromWriteTimeoutMs = 20000;
inline constexpr unsigned kSegmentsTimeoutMs = 5000;

// Request types.
inline constexpr uint8_t kVendorOut = 0x40;
inline constexpr uint8_t kVendorIn = 0xC0;
inline constexpr uint8_t kStandardIn = 0x80;

// Vendor request codes.
enum Request : uint8_t {
    kLoadFirmware = 0xA0,
    kLights = 0xB0,
    kGetScan = 0xB1,
    kWriteFirmware = 0xB5,
    kWriteSerial = 0xB6,
    kSetExposure = 0xB7,
    kImageDimensions = 0xB8,
    kCameraRegister = 0xB9,
    kEeprom = 0xBA,
    kWritePid = 0xBB,
    kTrigger = 0xBC,
    kClockDivisor = 0xBD,
    kResolution = 0xBE,
    kImageOffset = 0xBF,
};

class Driver {
public:
    // The module state, created on first use; its destructor (when the library unloads) stops the
    // hot-plug thread before the transport goes.
    static Driver &get();
    ~Driver();
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    // Interface calls (the exports map onto these one to one).
    int init(const char *path);
    int exit();
    int enumerate(uint32_t *list, int capacity);
    int activate(uint32_t serial);
    void deactivate();
    int notify(void *user, hbxr_notify_cb cb);
    int has_driver_problem();
    int reset();
    int lights(bool on);
    int trigger_pressed();
    int set_exposure(uint16_t exposure);
    int set_cam_reg(uint16_t reg, uint16_t value);
    int get_cam_reg(uint16_t reg, uint16_t &value);
    int set_powersave(int on);
    int get_info(hbxr_info &out);
    int set_info(hbxr_info &record);
    int preview_mode(int on);
    int set_img_dim(uint16_t width, uint16_t height);
    int set_img_offset(uint16_t column, uint16_t row);
    int getscan(uint16_t *pixels, uint32_t bytes);
    int load_firmware(const char *path);
    int write_eeprom(uint32_t serial, uint16_t product_id);
    int calib_field(double target);
    int start_user_calib(double rmax_ref, double rmin_ref, const iquad &area);
    int end_user_calib(double rmax_ref, double rmin_ref, double rmax_meas, double rmin_meas);
    int rollback_user_calib();
    void remove_user_calib();
    void remove_calib();

    // Switches to the simulated backend (closing the active reader of another backend) and gives it.
    Simulator &simulator();
    void set_power_request_path(const char *path)
    {
        power_.set_path(path);
        power_failure_.clear();
    }

    Log log;
    bool preview = false;

private:
    Driver();

    // The backend named by HBX_READER.
    void select_backend_from_environment();
    void replace_transport(std::unique_ptr<Transport> next);

    // USB layer.
    int control_transfer(Device *dev, const ControlSetup &setup, std::span<uint8_t> data, unsigned timeout_s);
    int vendor_request(uint8_t type, uint8_t code, uint16_t value, uint16_t index, std::span<uint8_t> data,
                       unsigned timeout_ms = kRequestTimeoutMs);
    int vendor_out(uint8_t code, uint16_t value, uint16_t index = 0) { return vendor_request(kVendorOut, code, value, index, {}); }
    bool active(); // logs "Reader not active" when not
    bool simulated() const; // the readers are the simulated backend's
    int discover(uint32_t *list, int capacity, uint32_t wanted, bool open_mode);
    int read_serial(Device &dev, uint32_t &serial); // 1 reader, 0 skip
    int get_alt_setting();
    int select_alt_setting(uint8_t setting);
    int read_pair(uint8_t code, uint16_t &first, uint16_t &second);
    int read_dimensions();
    int read_offset();
    int firmware_version();
    int refresh_info();
    int read_factory_record();
    int load_calibration();  // empties the table, reads, rebuilds
    int read_calibration();  // the field and user calibration records, into calib_
    int set_clock_divisor(uint32_t divisor);
    // Rebuilds the correction table from the calibration in memory, over the full frame.
    void rebuild_table();

    // Calibration.
    // Scans of the current window into `frame` until two succeed (the second kept); a few failures
    // are tolerated.
    int scan_settled(OwnedImg &frame);
    int exposure_search(double target, const iquad &area, uint16_t &found);
    void forget_calibration();      // grid, table and user calibration
    int measure_field(double target, int segment_size); // into the grid set up, then to EEPROM
    // Writes the user calibration's section into the reader INI file; 0 or -5.
    int store_user_calibration(const char *section);

    // Image transfer.
    void close_device(); // finishes the ring's requests, then closes the handle
    static std::weak_ptr<const void> calling_thread();
    void thread_switch_wait();
    int iso_read(std::span<uint8_t> dest, unsigned timeout_ms);
    int bulk_read(std::span<uint8_t> dest, unsigned timeout_ms);

    int64_t now() { return transport_->clock().unix_seconds(); }
    const char *ini_section() const;

    std::unique_ptr<Transport> transport_;
    std::unique_ptr<ini, void (*)(ini *)> ini_{nullptr, ini_free};
    std::string ini_path_;
    bool has_ini_path_ = false;
    bool ini_unreadable_ = false; // the file existed but did not load: it is never overwritten
    hbxr_info info_{};
    bool stale_ = true;
    std::unique_ptr<Device> device_;
    uint32_t active_serial_ = 0;
    Calibration calib_;
    CorrectionTable table_;
    // After the device: its requests are finished before the handle closes.
    IsoRing ring_;
    std::weak_ptr<const void> scan_thread_; // the last thread that read isochronously
    bool has_scan_thread_ = false;
    PowerRequest power_;
    // The failure to hold the power request last written to the log; empty after a success.
    std::string power_failure_;
    Hotplug hotplug_;
    mutable char section_[8] = {};
};

} // namespace hbx::reader

// How the driver reaches readers: one interface, two backends (libusb for real readers, the
// simulator in-process). Everything USB goes through here, so the driver's procedures run unchanged
// on both.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace hbx::reader {

// Transfer outcomes below 0, as the driver's control transfer reports them.
enum TransferError : int {
    kTransferFailed = -2,   // stalled, timed out, cancelled, or the device went away mid-transfer
    kTransferNotIssued = -3 // the request could not be issued (no device)
};

// Time as the reader sees it: the USB frame number counts milliseconds; the time of day stamps
// calibrations. The simulator's clock can be virtual, so that waits never sleep.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t frame_ms() = 0;      // wraps as the USB frame number does
    virtual void sleep_ms(uint32_t ms) = 0;
    virtual int64_t unix_seconds() = 0;   // UTC
};

struct ControlSetup {
    uint8_t type = 0;    // bmRequestType; bit 7 set: device to host
    uint8_t request = 0; // bRequest
    uint16_t value = 0;
    uint16_t index = 0;
    bool device_to_host() const { return (type & 0x80) != 0; }
};

// One control transfer in flight. It owns the bytes it sends or receives, so they live exactly as
// long as the transfer may write them: destroying an unfinished transfer cancels it and waits for
// its completion first.
class ControlTransfer {
public:
    virtual ~ControlTransfer() = default;
    // Waits up to `timeout` for completion; true when complete.
    virtual bool wait_for(std::chrono::milliseconds timeout) = 0;
    // Cancels an unfinished transfer and returns once the device side has completed it.
    virtual void cancel_and_wait() = 0;
    // Bytes transferred, or a TransferError; meaningful once complete.
    virtual int result() const = 0;
    // The data stage: what was sent, or what arrived (result() bytes of it).
    virtual std::span<const uint8_t> data() const = 0;
};

// One isochronous packet as it arrived: 0 or an error status, and its length in bytes.
struct IsoPacket {
    int status = 0;
    uint32_t length = 0;
};

// An image data transfer (isochronous or bulk) in flight. It writes into memory its submitter gave;
// that memory must outlive it, and destroying an unfinished transfer cancels it and waits for its
// completion first, so nothing is written after it is gone.
class DataTransfer {
public:
    virtual ~DataTransfer() = default;
    // Waits up to `timeout` (on the transport's clock) for completion; true when complete.
    virtual bool wait_for(std::chrono::milliseconds timeout) = 0;
    // Cancels an unfinished transfer and returns once the device side has completed it.
    virtual void cancel_and_wait() = 0;
    // Bytes received (isochronous: over all packets), or a TransferError for a failed or cancelled
    // transfer; meaningful once complete.
    virtual int result() const = 0;
    // Isochronous transfers: the packets in order once complete; packet i was written at i x the
    // packet size of the buffer. Empty for bulk transfers.
    virtual std::span<const IsoPacket> packets() const = 0;
};

// An open reader.
class Device {
public:
    virtual ~Device() = default; // closes it
    // Starts a control transfer with `out` as OUT data, or room for `length` bytes IN. nullptr when
    // it cannot be issued.
    virtual std::unique_ptr<ControlTransfer> submit_control(const ControlSetup &setup,
                                                            std::span<const uint8_t> out,
                                                            uint16_t length) = 0;
    // Starts an isochronous IN transfer of buffer.size() / packet_size packets into buffer, or a bulk
    // IN transfer of buffer.size() bytes. nullptr when it cannot be issued (the device is gone, or
    // the endpoint is not in the selected alternate setting).
    virtual std::unique_ptr<DataTransfer> submit_iso(uint8_t endpoint, std::span<uint8_t> buffer,
                                                     size_t packet_size) = 0;
    virtual std::unique_ptr<DataTransfer> submit_bulk(uint8_t endpoint, std::span<uint8_t> buffer) = 0;
    // The alternate setting of interface 0 last selected (-1 unknown or failed) and selecting one
    // (0, or an errno-like code above 0).
    virtual int alt_setting() = 0;
    virtual int set_alt_setting(uint8_t setting) = 0;
    virtual int reset_pipe(uint8_t endpoint) = 0;
    virtual int abort_pipe(uint8_t endpoint) = 0;
    // The port is reset: the device leaves the bus and arrives again. 0 or an error code.
    virtual int cycle_port() = 0;
};

enum class OpenOutcome { opened, no_driver, failed };

// A device of the reader's vendor ids present on the bus.
class DeviceCandidate {
public:
    virtual ~DeviceCandidate() = default;
    // The open device, or nullptr with the outcome (and a system error code) saying why.
    virtual std::unique_ptr<Device> open(OpenOutcome &outcome, int &error) = 0;
};

// A reader that is attached but cannot be used for lack of a driver.
struct DriverProblem {
    uint16_t vid = 0;
    uint16_t pid = 0;
    long error = 0;
};

class Transport {
public:
    using HotplugSink = std::function<void(bool arrived)>;

    virtual ~Transport() = default;
    // The candidates present now, in bus order; 0 or a system error code (the list then empty).
    virtual int list_devices(std::vector<std::unique_ptr<DeviceCandidate>> &out) = 0;
    // 1 with the first reader that has no driver, 0 none, or -2 when the list cannot be read.
    virtual int driver_problem(DriverProblem &problem) = 0;
    // Where arrival and removal events go, from any thread; an empty sink stops them. When this
    // returns, no event is being delivered to the previous sink any more.
    virtual void set_hotplug_sink(HotplugSink sink) = 0;
    virtual Clock &clock() = 0;
};

std::unique_ptr<Transport> make_usb_transport();

} // namespace hbx::reader

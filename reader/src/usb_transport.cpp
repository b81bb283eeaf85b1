// The libusb backend: real readers. Transfers are asynchronous and completed on the backend's own
// event thread, so that a transfer past its time-out can be cancelled and its completion awaited
// before its buffer goes.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include <libusb.h>

#include "identity.h"
#include "transport.h"

namespace hbx::reader {

namespace {

// Only these vendors can be readers; nothing else is opened or reported.
bool reader_vendor(uint16_t vid) { return vid == kControllerVid || vid == kMakerVid; }

class UsbClock final : public Clock {
public:
    uint32_t frame_ms() override
    {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
    void sleep_ms(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    int64_t unix_seconds() override { return int64_t(std::time(nullptr)); }
};

class UsbControlTransfer final : public ControlTransfer {
public:
    UsbControlTransfer(libusb_device_handle *handle, const ControlSetup &s, std::span<const uint8_t> out,
                       uint16_t length)
        : transfer_(libusb_alloc_transfer(0)), buffer_(LIBUSB_CONTROL_SETUP_SIZE + length, 0), in_(s.device_to_host())
    {
        libusb_fill_control_setup(buffer_.data(), s.type, s.request, s.value, s.index, length);
        if (!in_)
            std::copy_n(out.begin(), std::min<size_t>(out.size(), length), buffer_.begin() + LIBUSB_CONTROL_SETUP_SIZE);
        // No libusb time-out: the driver times out and cancels itself.
        if (transfer_ != nullptr)
            libusb_fill_control_transfer(transfer_, handle, buffer_.data(), &UsbControlTransfer::completed, this, 0);
    }
    ~UsbControlTransfer() override
    {
        cancel_and_wait();
        libusb_free_transfer(transfer_);
    }

    bool submit()
    {
        if (transfer_ == nullptr || libusb_submit_transfer(transfer_) != 0)
            return false;
        submitted_ = true;
        return true;
    }

    bool wait_for(std::chrono::milliseconds timeout) override
    {
        std::unique_lock lock(mutex_);
        return done_cv_.wait_for(lock, timeout, [&] { return done_; });
    }

    void cancel_and_wait() override
    {
        if (!submitted_)
            return;
        std::unique_lock lock(mutex_);
        if (!done_) {
            libusb_cancel_transfer(transfer_);
            done_cv_.wait(lock, [&] { return done_; });
        }
    }

    int result() const override
    {
        std::lock_guard lock(mutex_);
        return result_;
    }

    std::span<const uint8_t> data() const override
    {
        std::lock_guard lock(mutex_);
        auto stage = std::span<const uint8_t>(buffer_).subspan(LIBUSB_CONTROL_SETUP_SIZE);
        return in_ ? stage.first(size_t(std::max(result_, 0))) : stage;
    }

private:
    static void LIBUSB_CALL completed(libusb_transfer *t)
    {
        auto *self = static_cast<UsbControlTransfer *>(t->user_data);
        std::lock_guard lock(self->mutex_);
        if (t->status == LIBUSB_TRANSFER_COMPLETED)
            self->result_ = t->actual_length;
        else
            self->result_ = t->status == LIBUSB_TRANSFER_NO_DEVICE ? kTransferNotIssued : kTransferFailed;
        self->done_ = true;
        self->done_cv_.notify_all();
    }

    libusb_transfer *transfer_;
    std::vector<uint8_t> buffer_;
    const bool in_;
    bool submitted_ = false;
    mutable std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    int result_ = kTransferFailed;
};

class UsbDevice final : public Device {
public:
    explicit UsbDevice(libusb_device_handle *handle) : handle_(handle) {}
    ~UsbDevice() override
    {
        if (claimed_)
            libusb_release_interface(handle_, 0);
        libusb_close(handle_);
    }

    std::unique_ptr<ControlTransfer> submit_control(const ControlSetup &setup, std::span<const uint8_t> out,
                                                    uint16_t length) override
    {
        auto t = std::make_unique<UsbControlTransfer>(handle_, setup, out, length);
        if (!t->submit())
            return nullptr;
        return t;
    }

    int alt_setting() override { return alt_; }

    int set_alt_setting(uint8_t setting) override
    {
        if (!claimed_) {
            if (const int r = libusb_claim_interface(handle_, 0); r != 0)
                return -r;
            claimed_ = true;
        }
        if (const int r = libusb_set_interface_alt_setting(handle_, 0, setting); r != 0)
            return -r;
        alt_ = setting;
        return 0;
    }

    int reset_pipe(uint8_t endpoint) override { return -libusb_clear_halt(handle_, endpoint); }
    // Image transfers cancel themselves; a control pipe has nothing else in flight.
    int abort_pipe(uint8_t) override { return 0; }

    int cycle_port() override
    {
        // Not found means the device re-enumerated as something new: the port did cycle.
        const int r = libusb_reset_device(handle_);
        return r == 0 || r == LIBUSB_ERROR_NOT_FOUND ? 0 : -r;
    }

private:
    libusb_device_handle *handle_;
    bool claimed_ = false;
    int alt_ = 0;
};

class UsbCandidate final : public DeviceCandidate {
public:
    explicit UsbCandidate(libusb_device *dev) : dev_(libusb_ref_device(dev)) {}
    ~UsbCandidate() override { libusb_unref_device(dev_); }

    std::unique_ptr<Device> open(OpenOutcome &outcome, int &error) override
    {
        libusb_device_handle *handle = nullptr;
        const int r = libusb_open(dev_, &handle);
        if (r != 0) {
            // Without rights to the device node the reader has no driver on Linux.
            outcome = r == LIBUSB_ERROR_ACCESS ? OpenOutcome::no_driver : OpenOutcome::failed;
            error = -r;
            return nullptr;
        }
        outcome = OpenOutcome::opened;
        return std::make_unique<UsbDevice>(handle);
    }

private:
    libusb_device *dev_;
};

class UsbTransport final : public Transport {
public:
    UsbTransport()
    {
        init_error_ = libusb_init(&ctx_);
        if (init_error_ != 0) {
            // No USB on this machine: every listing fails, nothing else runs.
            ctx_ = nullptr;
            return;
        }
        if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0) {
            hotplug_registered_ =
                libusb_hotplug_register_callback(
                    ctx_, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, LIBUSB_HOTPLUG_NO_FLAGS,
                    LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                    &UsbTransport::hotplug_event, this, &hotplug_handle_) == LIBUSB_SUCCESS;
        }
        events_ = std::thread([this] {
            while (!stop_) {
                timeval tv{0, 200000};
                libusb_handle_events_timeout_completed(ctx_, &tv, nullptr);
            }
        });
    }

    ~UsbTransport() override
    {
        if (ctx_ == nullptr)
            return;
        stop_ = true;
        if (hotplug_registered_)
            libusb_hotplug_deregister_callback(ctx_, hotplug_handle_);
        libusb_interrupt_event_handler(ctx_);
        events_.join();
        libusb_exit(ctx_);
    }

    int list_devices(std::vector<std::unique_ptr<DeviceCandidate>> &out) override
    {
        out.clear();
        if (ctx_ == nullptr)
            return init_error_;
        libusb_device **devices = nullptr;
        const ssize_t n = libusb_get_device_list(ctx_, &devices);
        if (n < 0)
            return int(n);
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(devices[i], &d) == 0 && reader_vendor(d.idVendor))
                out.push_back(std::make_unique<UsbCandidate>(devices[i]));
        }
        libusb_free_device_list(devices, 1);
        return 0;
    }

    int driver_problem(DriverProblem &problem) override
    {
        if (ctx_ == nullptr)
            return -2;
        libusb_device **devices = nullptr;
        const ssize_t n = libusb_get_device_list(ctx_, &devices);
        if (n < 0)
            return -2;
        int found = 0;
        for (ssize_t i = 0; i < n && found == 0; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(devices[i], &d) != 0 || !is_maker_reader(d.idVendor, d.idProduct))
                continue;
            libusb_device_handle *handle = nullptr;
            const int r = libusb_open(devices[i], &handle);
            if (r == 0)
                libusb_close(handle);
            else if (r == LIBUSB_ERROR_ACCESS) {
                problem = {d.idVendor, d.idProduct, long(-r)};
                found = 1;
            }
        }
        libusb_free_device_list(devices, 1);
        return found;
    }

    void set_hotplug_sink(HotplugSink sink) override
    {
        std::lock_guard lock(sink_mutex_);
        sink_ = std::move(sink);
    }

    Clock &clock() override { return clock_; }

private:
    static int LIBUSB_CALL hotplug_event(libusb_context *, libusb_device *dev, libusb_hotplug_event event, void *user)
    {
        auto *self = static_cast<UsbTransport *>(user);
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(dev, &d) == 0 && reader_vendor(d.idVendor)) {
            std::lock_guard lock(self->sink_mutex_);
            if (self->sink_)
                self->sink_(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
        }
        return 0; // stay registered
    }

    libusb_context *ctx_ = nullptr;
    int init_error_ = 0;
    bool hotplug_registered_ = false;
    libusb_hotplug_callback_handle hotplug_handle_{};
    std::atomic<bool> stop_ = false;
    std::thread events_;
    std::mutex sink_mutex_;
    HotplugSink sink_;
    UsbClock clock_;
};

} // namespace

std::unique_ptr<Transport> make_usb_transport() { return std::make_unique<UsbTransport>(); }

} // namespace hbx::reader

// The libusb backend: real readers. Transfers are asynchronous and completed on the backend's own
// event thread, so that a transfer past its time-out can be cancelled and its completion awaited
// before its buffer goes.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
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

// One libusb transfer, completed on the backend's event thread. Owns the libusb record; an
// unfinished transfer is cancelled and its completion awaited before the record goes, so the
// memory it writes is never freed under it.
class UsbSubmission {
public:
    explicit UsbSubmission(int iso_packets) : transfer_(libusb_alloc_transfer(iso_packets)) {}
    ~UsbSubmission()
    {
        cancel_and_wait();
        libusb_free_transfer(transfer_);
    }
    UsbSubmission(const UsbSubmission &) = delete;
    UsbSubmission &operator=(const UsbSubmission &) = delete;

    libusb_transfer *get() { return transfer_; }

    // on_complete runs on the event thread, under the lock, with the finished record.
    bool submit(std::function<void(libusb_transfer *)> on_complete)
    {
        if (transfer_ == nullptr)
            return false;
        on_complete_ = std::move(on_complete);
        transfer_->callback = &UsbSubmission::completed;
        transfer_->user_data = this;
        transfer_->timeout = 0; // the driver times out and cancels itself
        if (libusb_submit_transfer(transfer_) != 0)
            return false;
        submitted_ = true;
        return true;
    }

    bool wait_for(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return done_cv_.wait_for(lock, timeout, [&] { return done_; });
    }

    void cancel_and_wait()
    {
        if (!submitted_)
            return;
        std::unique_lock lock(mutex_);
        if (!done_) {
            libusb_cancel_transfer(transfer_);
            done_cv_.wait(lock, [&] { return done_; });
        }
    }

    std::mutex &mutex() const { return mutex_; }

private:
    static void LIBUSB_CALL completed(libusb_transfer *t)
    {
        auto *self = static_cast<UsbSubmission *>(t->user_data);
        std::lock_guard lock(self->mutex_);
        self->on_complete_(t);
        self->done_ = true;
        self->done_cv_.notify_all();
    }

    libusb_transfer *transfer_;
    std::function<void(libusb_transfer *)> on_complete_;
    bool submitted_ = false;
    mutable std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
};

int transfer_error(const libusb_transfer *t)
{
    return t->status == LIBUSB_TRANSFER_NO_DEVICE ? kTransferNotIssued : kTransferFailed;
}

class UsbControlTransfer final : public ControlTransfer {
public:
    UsbControlTransfer(libusb_device_handle *handle, const ControlSetup &s, std::span<const uint8_t> out,
                       uint16_t length)
        : buffer_(LIBUSB_CONTROL_SETUP_SIZE + length, 0), in_(s.device_to_host())
    {
        libusb_fill_control_setup(buffer_.data(), s.type, s.request, s.value, s.index, length);
        if (!in_)
            std::copy_n(out.begin(), std::min<size_t>(out.size(), length), buffer_.begin() + LIBUSB_CONTROL_SETUP_SIZE);
        if (submission_.get() != nullptr)
            libusb_fill_control_transfer(submission_.get(), handle, buffer_.data(), nullptr, nullptr, 0);
    }
    ~UsbControlTransfer() override { submission_.cancel_and_wait(); }

    bool submit()
    {
        return submission_.submit([this](libusb_transfer *t) {
            result_ = t->status == LIBUSB_TRANSFER_COMPLETED ? t->actual_length : transfer_error(t);
        });
    }

    bool wait_for(std::chrono::milliseconds timeout) override { return submission_.wait_for(timeout); }
    void cancel_and_wait() override { submission_.cancel_and_wait(); }

    int result() const override
    {
        std::lock_guard lock(submission_.mutex());
        return result_;
    }

    std::span<const uint8_t> data() const override
    {
        std::lock_guard lock(submission_.mutex());
        auto stage = std::span<const uint8_t>(buffer_).subspan(LIBUSB_CONTROL_SETUP_SIZE);
        return in_ ? stage.first(size_t(std::max(result_, 0))) : stage;
    }

private:
    std::vector<uint8_t> buffer_;
    const bool in_;
    int result_ = kTransferFailed;
    // Last: it is cancelled and finished before the buffer above goes.
    UsbSubmission submission_{0};
};

// An isochronous (packet_size above 0) or bulk IN transfer into the submitter's buffer.
class UsbDataTransfer final : public DataTransfer {
public:
    UsbDataTransfer(libusb_device_handle *handle, uint8_t endpoint, std::span<uint8_t> buffer, size_t packet_size)
        : submission_(packet_size > 0 ? int(buffer.size() / packet_size) : 0)
    {
        libusb_transfer *t = submission_.get();
        if (t == nullptr)
            return;
        if (packet_size > 0) {
            const int n = int(buffer.size() / packet_size);
            libusb_fill_iso_transfer(t, handle, endpoint, buffer.data(), int(n * packet_size), n, nullptr, nullptr, 0);
            libusb_set_iso_packet_lengths(t, unsigned(packet_size));
            packets_.resize(size_t(n));
        } else {
            libusb_fill_bulk_transfer(t, handle, endpoint, buffer.data(), int(buffer.size()), nullptr, nullptr, 0);
        }
    }
    ~UsbDataTransfer() override { submission_.cancel_and_wait(); }

    bool submit()
    {
        return submission_.submit([this](libusb_transfer *t) {
            if (t->status != LIBUSB_TRANSFER_COMPLETED) {
                result_ = transfer_error(t);
                return;
            }
            if (t->num_iso_packets == 0) {
                result_ = t->actual_length;
                return;
            }
            int total = 0;
            for (int i = 0; i < t->num_iso_packets && size_t(i) < packets_.size(); ++i) {
                const libusb_iso_packet_descriptor &d = t->iso_packet_desc[i];
                packets_[size_t(i)] = {d.status == LIBUSB_TRANSFER_COMPLETED ? 0 : int(d.status), d.actual_length};
                total += int(d.actual_length);
            }
            result_ = total;
        });
    }

    bool wait_for(std::chrono::milliseconds timeout) override { return submission_.wait_for(timeout); }
    void cancel_and_wait() override { submission_.cancel_and_wait(); }

    int result() const override
    {
        std::lock_guard lock(submission_.mutex());
        return result_;
    }

    std::span<const IsoPacket> packets() const override
    {
        std::lock_guard lock(submission_.mutex());
        return packets_;
    }

private:
    std::vector<IsoPacket> packets_;
    int result_ = kTransferFailed;
    UsbSubmission submission_;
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

    std::unique_ptr<DataTransfer> submit_iso(uint8_t endpoint, std::span<uint8_t> buffer, size_t packet_size) override
    {
        if (packet_size == 0 || buffer.size() < packet_size)
            return nullptr;
        return submit_data(endpoint, buffer, packet_size);
    }

    std::unique_ptr<DataTransfer> submit_bulk(uint8_t endpoint, std::span<uint8_t> buffer) override
    {
        return submit_data(endpoint, buffer, 0);
    }

    int alt_setting() override { return alt_; }

    int set_alt_setting(uint8_t setting) override
    {
        if (const int r = claim(); r != 0)
            return r;
        if (const int r = libusb_set_interface_alt_setting(handle_, 0, setting); r != 0)
            return -r;
        alt_ = setting;
        return 0;
    }

    int reset_pipe(uint8_t endpoint) override { return -libusb_clear_halt(handle_, endpoint); }
    // libusb aborts transfer by transfer: the driver cancels and awaits each one it has in flight.
    int abort_pipe(uint8_t) override { return 0; }

    int cycle_port() override
    {
        // Not found means the device re-enumerated as something new: the port did cycle.
        const int r = libusb_reset_device(handle_);
        return r == 0 || r == LIBUSB_ERROR_NOT_FOUND ? 0 : -r;
    }

private:
    // Interface 0 holds the image endpoints; 0 or an errno-like code.
    int claim()
    {
        if (!claimed_) {
            if (const int r = libusb_claim_interface(handle_, 0); r != 0)
                return -r;
            claimed_ = true;
        }
        return 0;
    }

    std::unique_ptr<DataTransfer> submit_data(uint8_t endpoint, std::span<uint8_t> buffer, size_t packet_size)
    {
        if (claim() != 0)
            return nullptr;
        auto t = std::make_unique<UsbDataTransfer>(handle_, endpoint, buffer, packet_size);
        if (!t->submit())
            return nullptr;
        return t;
    }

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

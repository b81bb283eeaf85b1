// The simulated reader's image stream: the frame "Get scan" armed goes out eight packets of 3072
// bytes per millisecond, into the isochronous requests the host keeps queued (each covering the
// packet slots after the one queued before it) or into its bulk transfers. Nothing runs on its own:
// the stream moves on whenever the host submits, waits or cancels, up to the present of the clock.
#include <algorithm>
#include <cstring>

#include "simulator.h"

namespace hbx::reader {

namespace {
constexpr size_t kSlotBytes = 3072; // one packet slot at the reader's rate, isochronous or bulk
constexpr uint8_t kIsoEndpoint = 0x82;
constexpr uint8_t kBulkEndpoint = 0x86;
} // namespace

class SimDataTransfer final : public DataTransfer {
public:
    SimDataTransfer(std::shared_ptr<SimCore> core, std::shared_ptr<SimReader> reader, std::span<uint8_t> buffer,
                    size_t packet_size, bool failing, bool hanging)
        : core_(std::move(core)), reader_(std::move(reader)), buffer_(buffer), packet_size_(packet_size),
          failing_(failing), hanging_(hanging)
    {
        ++reader_->data_in_flight;
    }
    ~SimDataTransfer() override { cancel_and_wait(); }

    bool wait_for(std::chrono::milliseconds timeout) override
    {
        std::unique_lock lock(core_->mutex);
        core_->advance(*reader_);
        if (complete_)
            return true;
        if (core_->clock.is_virtual()) {
            // Waiting moves the clock: the stream runs on as time passes, a millisecond at a time.
            for (int64_t waited = 0; waited < timeout.count() && !complete_; ++waited) {
                core_->clock.advance(1);
                core_->advance(*reader_);
            }
            return complete_;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!complete_) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return false;
            // An isochronous request is due when its last slot has passed; bulk bytes flow on.
            const auto due = iso() ? SimClock::real_time_of(end_slot()) : now + std::chrono::milliseconds(1);
            core_->completed.wait_until(lock, std::min(deadline, std::max(due, now + std::chrono::microseconds(100))));
            core_->advance(*reader_);
        }
        return true;
    }

    void cancel_and_wait() override
    {
        std::lock_guard lock(core_->mutex);
        if (complete_)
            return;
        // A hung transfer still writes into its buffer as it is cancelled: a host that let the
        // buffer go first would be caught writing to freed memory.
        if (hanging_)
            std::fill(buffer_.begin(), buffer_.end(), uint8_t(0xEE));
        finish(kTransferFailed);
    }

    int result() const override
    {
        std::lock_guard lock(core_->mutex);
        return result_;
    }

    std::span<const IsoPacket> packets() const override
    {
        std::lock_guard lock(core_->mutex);
        return packets_;
    }

    // Everything below runs under the core lock.
    bool iso() const { return packet_size_ > 0; }
    size_t packet_count() const { return iso() ? buffer_.size() / packet_size_ : 0; }
    int64_t end_slot() const { return start_slot_ + int64_t(packet_count()); }

    void schedule(int64_t start_slot)
    {
        start_slot_ = start_slot;
        packets_.assign(packet_count(), IsoPacket{});
    }

    void finish(int result)
    {
        result_ = result;
        complete_ = true;
        std::erase(iso() ? reader_->iso_queue : reader_->bulk_queue, this);
        std::erase(reader_->hung_data, this);
        --reader_->data_in_flight;
        core_->completed.notify_all();
    }

    // Isochronous: each packet slot of the request takes what the frame has for it. A failing request
    // takes the bytes of its time all the same: they are lost.
    void fill_packets(SimReader &r)
    {
        SimOutgoing &out = r.outgoing;
        int total = 0;
        for (size_t i = 0; i < packets_.size() && !r.leaving; ++i) {
            if (!out.sending() || start_slot_ + int64_t(i) < out.from_slot)
                continue;
            const size_t n = std::min(packet_size_, out.stop() - out.sent);
            if (!failing_)
                std::memcpy(buffer_.data() + i * packet_size_, out.bytes() + out.sent, n);
            out.sent += n;
            packets_[i].length = failing_ ? 0 : uint32_t(n);
            total += int(packets_[i].length);
            if (out.sent == out.unplug_at)
                r.leaving = true;
        }
        finish(failing_ || r.leaving ? kTransferFailed : total);
    }

    // Bulk: up to n bytes of the frame go in; it completes once full.
    void take(SimOutgoing &out, size_t n)
    {
        n = std::min(n, buffer_.size() - filled_);
        std::memcpy(buffer_.data() + filled_, out.bytes() + out.sent, n);
        filled_ += n;
        out.sent += n;
        if (filled_ == buffer_.size())
            finish(int(filled_));
    }
    void finish_short() { finish(int(filled_)); }

private:
    std::shared_ptr<SimCore> core_;
    std::shared_ptr<SimReader> reader_;
    std::span<uint8_t> buffer_;
    const size_t packet_size_;
    const bool failing_;
    const bool hanging_; // never completes until cancelled
    int64_t start_slot_ = 0;
    size_t filled_ = 0;
    std::vector<IsoPacket> packets_;
    bool complete_ = false;
    int result_ = kTransferFailed;
};

void SimCore::advance(SimReader &r)
{
    const int64_t now = clock.slot();
    while (!r.leaving && !r.iso_queue.empty() && r.iso_queue.front()->end_slot() <= now)
        r.iso_queue.front()->fill_packets(r);

    // Bulk bytes flow only while a transfer is there to take them: the reader holds the rest.
    SimOutgoing &out = r.outgoing;
    for (int64_t s = std::max(r.bulk_slot, out.from_slot); s < now && !r.leaving; ++s) {
        if (r.bulk_queue.empty() || !out.sending())
            break;
        r.bulk_queue.front()->take(out, std::min(kSlotBytes, out.stop() - out.sent));
        if (out.sent == out.unplug_at) {
            r.leaving = true;
        } else if (!out.sending()) {
            // The frame ends with a short packet: the transfer it ends in completes with what it
            // got, and one waiting after a transfer the frame filled exactly completes empty.
            if (!r.bulk_queue.empty())
                r.bulk_queue.front()->finish_short();
            out.frame.reset();
        }
    }
    r.bulk_slot = now;
    if (r.leaving) {
        r.leaving = false;
        unplug(r);
    }
}

void SimCore::abort(SimReader &r, uint8_t endpoint)
{
    auto &queue = endpoint == kIsoEndpoint ? r.iso_queue : r.bulk_queue;
    while (!queue.empty())
        queue.front()->finish(kTransferFailed);
    const std::vector<SimDataTransfer *> hung = r.hung_data;
    for (SimDataTransfer *t : hung)
        if (t->iso() == (endpoint == kIsoEndpoint))
            t->finish(kTransferFailed);
    if (endpoint == kIsoEndpoint)
        r.iso_next_slot = 0;
}

std::unique_ptr<DataTransfer> sim_submit_data(const std::shared_ptr<SimCore> &core,
                                              const std::shared_ptr<SimReader> &reader, uint8_t endpoint,
                                              std::span<uint8_t> buffer, size_t packet_size)
{
    SimReader &r = *reader;
    // Each image endpoint exists in its own alternate setting only.
    const bool iso = packet_size > 0;
    if (endpoint != (iso ? kIsoEndpoint : kBulkEndpoint) || r.alt_setting != (iso ? 1 : 0))
        return nullptr;
    core->advance(r);
    if (!r.plugged)
        return nullptr;
    const size_t entry = r.record(HBXR_SIM_DATA, core->clock.frame_ms(),
                                  {0, 0, uint16_t(iso ? buffer.size() / packet_size : 0), endpoint});
    r.log[entry].record.outcome = int32_t(std::min<size_t>(buffer.size(), INT32_MAX));
    const bool failing = r.strikes(HBXR_SIM_FAULT_DATA_ERROR, endpoint) != nullptr;
    const bool hanging = r.strikes(HBXR_SIM_FAULT_TIMEOUT, endpoint) != nullptr;
    auto t = std::make_unique<SimDataTransfer>(core, reader, buffer, packet_size, failing, hanging);
    if (iso) {
        // Requests queue behind each other; after a gap the stream starts again at the present.
        const int64_t start = std::max(r.iso_next_slot, core->clock.slot());
        t->schedule(start);
        r.iso_next_slot = t->end_slot();
    }
    if (hanging)
        r.hung_data.push_back(t.get());
    else if (iso)
        r.iso_queue.push_back(t.get());
    else if (failing) {
        t->finish(kTransferFailed);
    } else {
        r.bulk_queue.push_back(t.get());
    }
    return t;
}

} // namespace hbx::reader

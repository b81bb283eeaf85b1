// Reading one image: the scan request, the isochronous ring or the bulk chunks, retries of failed
// and short reads, and the correction of the delivered pixels.
#include <algorithm>
#include <bit>
#include <cstring>

#include "driver.h"

namespace hbx::reader {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the reader sends its pixels little-endian, as they are copied into the caller's buffer");

constexpr unsigned kReadTimeoutMs = 2000;
constexpr uint8_t kIsoEndpoint = 0x82;
constexpr uint8_t kBulkEndpoint = 0x86;
constexpr size_t kBulkChunk = 0x40000;
// Another thread may take over scanning only once the previous thread's requests have drained.
constexpr uint32_t kThreadSwitchMs = 1100;
// After this long without a harvest the stream is stale: the pipe is reset before reading.
constexpr uint32_t kStaleStreamMs = 300;
// A retry budget beyond any sensible setting (a garbled INI value) is held to this.
constexpr int kMaxRetries = 100;

// Failures of the reads, as the scan tells them apart in its log.
constexpr int kReadNotIssued = -1;
constexpr int kReadTimedOut = -2;
constexpr int kReadFailed = -3;

// Milliseconds between two USB frame numbers, one less across a wrap of the counter.
uint32_t frames_between(uint32_t last, uint32_t now)
{
    uint32_t elapsed = now - last;
    if (now < last)
        --elapsed;
    return elapsed;
}

bool same_thread(const std::weak_ptr<const void> &a, const std::weak_ptr<const void> &b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

std::weak_ptr<const void> Driver::calling_thread()
{
    // Thread ids are reused once a thread ends; a token that lives exactly as long as its thread
    // is not: the recorded weak reference expires with the thread and never matches a newer one.
    thread_local const std::shared_ptr<const char> token = std::make_shared<const char>('\0');
    return token;
}

void Driver::close_device()
{
    // The ring's requests belong to the device: they are finished before the handle goes.
    ring_.cancel_all();
    device_.reset();
}

void Driver::thread_switch_wait()
{
    const uint32_t elapsed = frames_between(ring_.last_harvest_ms, transport_->clock().frame_ms());
    const auto me = calling_thread();
    if (has_scan_thread_) {
        if (!scan_thread_.expired() && same_thread(scan_thread_, me))
            return;
        if (elapsed < kThreadSwitchMs)
            transport_->clock().sleep_ms(kThreadSwitchMs - elapsed);
    }
    scan_thread_ = me;
    has_scan_thread_ = true;
}

int Driver::iso_read(std::span<uint8_t> dest, unsigned timeout_ms)
{
    Clock &clock = transport_->clock();
    const uint32_t elapsed = frames_between(ring_.last_harvest_ms, clock.frame_ms());
    log.line("Isochronous transfer\n");
    LogScope scope(log);
    const uint32_t start = clock.frame_ms();
    if (ring_.last_harvest_ms == 0 || elapsed > kStaleStreamMs)
        device_->reset_pipe(kIsoEndpoint);

    size_t filled = 0;
    int code = 0;
    do {
        if (clock.frame_ms() - start > timeout_ms) {
            code = kReadTimedOut;
            break;
        }
        IsoRing::Entry &entry = ring_.entries[ring_.next];
        if (entry.transfer && !entry.transfer->wait_for(std::chrono::milliseconds(timeout_ms))) {
            // Still the device's: cancelled and awaited before its buffer is touched again.
            entry.transfer->cancel_and_wait();
            entry.transfer.reset();
            code = kReadTimedOut;
            break;
        }
        ring_.last_harvest_ms = clock.frame_ms();
        if (entry.transfer) {
            if (entry.transfer->result() > 0) {
                const auto packets = entry.transfer->packets();
                for (size_t i = 0; i < std::min(packets.size(), IsoRing::kPackets); ++i) {
                    const size_t n = packets[i].length;
                    if (n == 0)
                        continue;
                    if (n > dest.size() - filled || n > IsoRing::kPacketSize)
                        break;
                    std::memcpy(dest.data() + filled, entry.buffer.data() + i * IsoRing::kPacketSize, n);
                    filled += n;
                }
            }
            entry.transfer.reset();
        }
        if (entry.buffer.empty())
            entry.buffer.resize(IsoRing::kBufferSize);
        entry.transfer = device_->submit_iso(kIsoEndpoint, entry.buffer, IsoRing::kPacketSize);
        if (!entry.transfer) {
            code = kReadNotIssued;
            break;
        }
        ring_.next = (ring_.next + 1) % IsoRing::kEntries;
    } while (filled < dest.size());

    if (code < 0) {
        log.line("Failed (%d)\n", code);
        device_->abort_pipe(kIsoEndpoint);
        device_->reset_pipe(kIsoEndpoint);
        // What the abort leaves in flight is finished here, whatever the backend's abort does.
        ring_.cancel_all();
        return code;
    }
    log.line("Number of bytes transferred: %d\n", int(filled));
    return int(filled);
}

int Driver::bulk_read(std::span<uint8_t> dest, unsigned timeout_ms)
{
    log.line("Bulk transfer\n");
    LogScope scope(log);
    const size_t chunks = dest.size() / kBulkChunk + (dest.size() % kBulkChunk != 0 ? 1 : 0);
    if (chunks == 0) {
        log.line("Number of bytes transferred: %d\n", 0);
        return 0;
    }
    // Every chunk is issued before the first is awaited, so that the reader never waits for the host.
    std::vector<std::unique_ptr<DataTransfer>> inflight;
    inflight.reserve(chunks);
    int code = 0;
    for (size_t i = 0; i < chunks; ++i) {
        const size_t at = i * kBulkChunk;
        auto t = device_->submit_bulk(kBulkEndpoint, dest.subspan(at, std::min(kBulkChunk, dest.size() - at)));
        if (!t) {
            code = kReadNotIssued;
            break;
        }
        inflight.push_back(std::move(t));
    }
    size_t total = 0;
    for (size_t i = 0; code == 0 && i < inflight.size(); ++i) {
        DataTransfer &t = *inflight[i];
        if (!t.wait_for(std::chrono::milliseconds(timeout_ms))) {
            code = kReadTimedOut;
        } else if (t.result() < 0) {
            code = kReadFailed;
        } else {
            const size_t length = std::min(kBulkChunk, dest.size() - i * kBulkChunk);
            if (size_t(t.result()) != length)
                break; // a short chunk ends the frame; its bytes do not count
            total += length;
        }
    }
    if (code < 0 || total < dest.size()) {
        device_->abort_pipe(kBulkEndpoint);
        // The chunks write into the caller's buffer: none may still be running when the scan returns.
        for (auto &t : inflight)
            t->cancel_and_wait();
    }
    inflight.clear();
    if (code < 0) {
        log.line("Failed (%d)\n", code);
        return code;
    }
    log.line("Number of bytes transferred: %d\n", int(total));
    return int(total);
}

int Driver::getscan(uint16_t *pixels, uint32_t bytes)
{
    const int retries = std::clamp(ini_get_int(ini_.get(), "general", "getscan_retry", 1), 0, kMaxRetries);
    log.line("Get scan\n");
    LogScope scope(log);
    if (!active())
        return HBXR_ENOTACTIVE;
    if (uint32_t(info_.offset_x) + info_.width > info_.max_width ||
        uint32_t(info_.offset_y) + info_.height > info_.max_height) {
        log.line("Bad offset/dimensions: (%d, %d) (%d x %d)\n", info_.offset_x, info_.offset_y, info_.width,
                 info_.height);
        return HBXR_EINVAL;
    }
    // The reads and the correction fill exactly the window: a buffer of another size would be
    // overrun or left partly stale.
    const uint64_t frame_bytes = uint64_t(info_.width) * info_.height * 2;
    if (frame_bytes == 0 || bytes != frame_bytes) {
        log.line("Bad buffer size: %u for %d x %d\n", bytes, info_.width, info_.height);
        return HBXR_EINVAL;
    }
    const std::span<uint8_t> dest(reinterpret_cast<uint8_t *>(pixels), bytes);
    const bool iso = get_alt_setting() > 0;
    for (int attempt = 0;; ++attempt) {
        if (iso)
            thread_switch_wait();
        if (vendor_out(kGetScan, 0) != 0)
            return HBXR_EUSB;
        const int r = iso ? iso_read(dest, kReadTimeoutMs) : bulk_read(dest, kReadTimeoutMs);
        if (r == int(bytes))
            break;
        if (attempt == retries)
            return r < 0 ? HBXR_EUSB : HBXR_EINCOMPLETE;
    }
    table_.apply({pixels, size_t(info_.width) * info_.height},
                 {info_.width, info_.height, info_.offset_x, info_.offset_y, preview});
    return HBXR_OK;
}

} // namespace hbx::reader

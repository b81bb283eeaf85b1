// The isochronous request ring: three large requests on the image endpoint, used in turn and kept in
// flight between scans so that the image stream is not interrupted. Each entry owns the buffer its
// request writes into; a request is finished (completed, or cancelled and awaited) before its buffer
// is read, reused or freed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "transport.h"

namespace hbx::reader {

struct IsoRing {
    static constexpr size_t kEntries = 3;
    static constexpr size_t kPackets = 800;      // 100 ms of the bus at 8 packets per millisecond
    static constexpr size_t kPacketSize = 3072;  // three 1024-byte transactions per microframe
    static constexpr size_t kBufferSize = kPackets * kPacketSize;

    struct Entry {
        std::vector<uint8_t> buffer; // allocated at first use, kept for the life of the ring
        // Declared after the buffer so that it goes first: it may still write there.
        std::unique_ptr<DataTransfer> transfer; // issued and not yet harvested
    };

    std::array<Entry, kEntries> entries;
    size_t next = 0;
    uint32_t last_harvest_ms = 0; // USB frame number at the last harvest; 0 none

    // Cancels every request in flight and waits for each to finish; the buffers stay. The stream
    // starts afresh (with a pipe reset) at the next read.
    void cancel_all()
    {
        for (Entry &e : entries) {
            if (e.transfer)
                e.transfer->cancel_and_wait();
            e.transfer.reset();
        }
        next = 0;
        last_harvest_ms = 0;
    }
    ~IsoRing() { cancel_all(); }
};

} // namespace hbx::reader

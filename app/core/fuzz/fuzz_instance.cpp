// Any bytes as what a client sends to the running instance, in reads of the size byte 0 gives
// (0: as much as fits): every message handed on fits the buffer, and a refused header starts a
// new connection, as the server drops the client.
#include "hbx/platform/instance_channel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using hbx::platform::InstanceMessageReader;
    if (size < 1)
        return 0;
    const size_t chunk = data[0];
    std::optional<InstanceMessageReader> reader;
    reader.emplace();
    size_t at = 1;
    while (at < size) {
        const std::span<char> space = reader->space();
        if (space.empty())
            std::abort();
        size_t n = std::min(space.size(), size - at);
        if (chunk > 0)
            n = std::min(n, chunk);
        std::memcpy(space.data(), data + at, n);
        at += n;
        const bool sound = reader->commit(n, [](std::string_view payload) {
            if (payload.size() > hbx::platform::kInstanceMaxPayload)
                std::abort();
        });
        if (!sound)
            reader.emplace();
    }
    return 0;
}

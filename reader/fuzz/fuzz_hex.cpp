// Any bytes as a firmware file: the reader either refuses them or gives records that stay inside
// the controller's 64 KiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hex_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto file = hbx::reader::parse_hex(std::string_view(reinterpret_cast<const char *>(data), size));
    for (const auto &r : file.records)
        if (r.data.empty() || r.address + r.data.size() > 0x10000)
            std::abort();
    if (file.status != hbx::reader::HexFile::Status::ok && !file.records.empty())
        std::abort();
    return 0;
}

// The stored scan of the tests (one GS1 DataMatrix, graded) as bytes, and altered copies of it.
#pragma once

#include "scan_png.h"
#include "scan_record.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace decmgr_core_test {

inline const std::filesystem::path kStoredScan = std::filesystem::path(HBX_SOURCE_DIR) / "decmgr/tests/data/gs1-scan.png";

inline std::string read_bytes(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stored scan with its one code's message replaced.
inline std::string stored_scan_with_message(const std::string &message)
{
    using namespace hbx::decmgr;
    const std::string bytes = read_bytes(kStoredScan);
    const PngImage png = decode_scan_png({reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()}, 1 << 20);
    ScanRecord rec = decode_record({reinterpret_cast<const uint8_t *>(png.record->data()), png.record->size()});
    rec.codes.at(0).message = message;
    return encode_scan_png(png.width, png.height, png.pixels, 25, encode_record(rec.header, rec.codes, rec.user_data));
}

} // namespace decmgr_core_test

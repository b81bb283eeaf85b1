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

inline hbx::decmgr::PngImage png_of_bytes(const std::string &bytes)
{
    return hbx::decmgr::decode_scan_png({reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()}, 1 << 20);
}

inline hbx::decmgr::ScanRecord record_of(const hbx::decmgr::PngImage &png)
{
    return hbx::decmgr::decode_record({reinterpret_cast<const uint8_t *>(png.record->data()), png.record->size()});
}

// The stored scan (a file) with its record changed by change(ScanRecord &).
template <class Change>
std::string stored_scan_with(Change change)
{
    using namespace hbx::decmgr;
    const PngImage png = png_of_bytes(read_bytes(kStoredScan));
    ScanRecord rec = record_of(png);
    change(rec);
    return encode_scan_png(png.width, png.height, png.pixels, 25, encode_record(rec.header, rec.codes, rec.user_data));
}

// The stored scan with its one code's message replaced.
inline std::string stored_scan_with_message(const std::string &message)
{
    return stored_scan_with([&](hbx::decmgr::ScanRecord &r) { r.codes.at(0).message = message; });
}

} // namespace decmgr_core_test

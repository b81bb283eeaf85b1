// The record a scan file keeps beside its pixels: who made the scan and when, the reader record,
// every code with its message, outlines, verification, parameter tree and plug-in results, and the
// user data. Little-endian, versioned; the reader checks every length, count, code and text against
// the bytes it has before it takes anything.
#pragma once

#include "code.h"
#include "user_data.h"

#include <hbx/decmgr.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace hbx::decmgr {

// A scan file that cannot be read: damaged, cut short, of another version, or inconsistent.
class ScanFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Who made the scan, when, and with which reader.
struct ScanHeader {
    // The software that made the scan.
    int32_t major = 0, minor = 0;
    std::string build;
    int64_t build_time = 0;
    // The scan.
    int64_t scan_time = 0;
    std::string user, computer, os;
    hbxr_info reader{};
    double dpm_gain = 1; // the gain of the DPM image of the scan's DPM codes
};

struct ScanRecord {
    ScanHeader header;
    std::vector<Code> codes; // from_file set
    std::vector<UserDatum> user_data;
};

// The record format this library writes, and the oldest it still reads. Version 2 added whether the
// reader was the simulated one (version 1 files count as a real reader's).
inline constexpr uint32_t kScanRecordVersion = 2;
inline constexpr uint32_t kOldestScanRecordVersion = 1;
// Limits of what a record may hold.
inline constexpr std::size_t kMaxRecordBytes = std::size_t{256} << 20; // parameter trees of many large symbols
inline constexpr std::size_t kMaxRecordCodes = 1024;
inline constexpr int kMaxParamDepth = 32;

std::string encode_record(const ScanHeader &header, std::span<const Code> codes, std::span<const UserDatum> user_data);
// Throws ScanFileError for anything but a whole, well-formed record of a version it reads.
ScanRecord decode_record(std::span<const uint8_t> bytes);

} // namespace hbx::decmgr

// Stored scans: a polyscan as a text file, every scan with its element widths, decode, check
// records, samples, quiet zones, character geometry, decodability and bar records and its results,
// then an optional block of the caller's bytes; and the reader that loads such a file into a
// polyscan. Numbers are written and read in the "C" locale whatever the process locale; the "%ld"
// fields are 32-bit numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "context.h"
#include "polyscan.h"

namespace hbx::linear {

// Writer's answers.
enum : int {
    kStoredNoScans = -101,
    kStoredCannotCreate = -102,
    kStoredHeaderNotWritten = -103,
    kStoredWriteError = -104,
    kStoredCloseFailed = -105,
    kStoredExtraNotWritten = -106,
    kStoredExtraShort = -107,
};

// Reader's answers.
enum : int {
    kReadCannotOpen = -1,
    kReadNotStoredScan = -2,
    kReadOtherVersion = -3,
    kReadPolyscanLine = -4,
    kReadScanSection = -5,
    kReadScanLine = -6,
    kReadSamples = -7,
    kReadQuietZones = -8,
    kReadDecodability = -9,
    kReadScanResult = -10,
    kReadReaderInfo = -11,
    kReadCombinedResult = -12,
    kReadNoScans = -13,
    kReadVersionText = -99,
    kReadExtraFillsBuffer = -101,
};

// Writes the stored scan of ps to path: a file in the same folder that is renamed over path once
// complete, so an error leaves whatever path held before, and no partial file. 0 or a writer code.
int write_stored_scan(const char *path, const Polyscan &ps, std::span<const uint8_t> extra = {});

// Reads a stored scan into ps (best a fresh polyscan; it grows to the file's capacity when its scans
// need it). `extra` receives the caller's block; extra_count is set to the bytes read, and a NUL
// follows them when they do not fill the buffer. What is recomputed follows the "recalc" setting
// unless `recalc` is given: 0 keeps the results as read; 1 recombines the scans read (averaging),
// so the combined decode is back; 2 first grades each scan again from its stored values; above 2
// grades each scan again from its stored samples. Scans of files from before the scan flags were
// stored (a 5-field "bcp" line) get the flags of the decode check. 0 or a reader code; after an
// error ps keeps what was read before it.
int read_stored_scan(const char *path, Polyscan &ps, std::span<uint8_t> extra, std::size_t &extra_count,
                     const Context &ctx, std::optional<int> recalc = std::nullopt);
// The same from bytes in memory (the file's contents).
int read_stored_scan_text(std::span<const char> text, Polyscan &ps, std::span<uint8_t> extra,
                          std::size_t &extra_count, const Context &ctx, std::optional<int> recalc = std::nullopt);

// The two header lines of the file.
inline constexpr const char *kStoredScanHeader20 = "Brelix Verifier 2.0 Stored Scan";
inline constexpr const char *kStoredScanHeader21 = "Brelix Verifier 2.1 Stored Scan";

} // namespace hbx::linear

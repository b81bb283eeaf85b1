// Fuzz target: the scan-file reader (PNG with the scan record chunk, then the record itself) on any
// bytes. Nothing may crash, leak or read out of bounds; a bad file is a ScanFileError.
#include "scan_png.h"
#include "scan_record.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace hbx::decmgr;
    try {
        const PngImage png = decode_scan_png({data, size}, std::size_t{1} << 22);
        if (png.record)
            decode_record({reinterpret_cast<const uint8_t *>(png.record->data()), png.record->size()});
    } catch (const ScanFileError &) {
    }
    // The record reader alone, on the raw bytes, reaches deeper than the PNG checks let a mutation go.
    try {
        decode_record({data, size});
    } catch (const ScanFileError &) {
    }
    return 0;
}

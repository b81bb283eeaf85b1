// Arbitrary codeword arrays and symbol information words through the PDF417 error correction and
// data decoding. The first byte chooses the entry (correction of a codeword matrix, data decoding
// of a kind, or both as the descriptor's data operation does), the next four give the information
// word, the rest are codewords of two bytes each. Whatever they hold, nothing reads or writes out
// of bounds and a failed decode leaves the message as it was.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pdf417_assembly.h"
#include "pdf417_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace hbx::linear;
    if (size < 5)
        return 0;
    const uint32_t info = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
    std::vector<int> words;
    IntVector matrix;
    for (std::size_t i = 5; i + 1 < size && words.size() < 4096; i += 2) {
        const int v = int(data[i]) | int(data[i + 1]) << 8;
        words.push_back(v % 1024);
        // Matrix items: codewords of any cluster, RAPs, start, stop and the unread markers.
        matrix.items.push_back(int16_t(v));
    }
    switch (data[0] % 3) {
    case 0: {
        std::vector<int> corrected;
        Pdf417Quality q{};
        const int rc = pdf417_correct_errors(corrected, &q, matrix, info);
        if (rc == 0 && (q.unused_ec < 0 || q.unused_ec > 1))
            std::abort();
        break;
    }
    case 1: {
        static constexpr int kKinds[] = {kPdfKindStandard, kPdfKindMicro, kPdfKindCcA, kPdfKindCcB, kPdfKindCcC};
        const int kind = kKinds[data[1] % 5];
        ByteVector out;
        if (kind == kPdfKindCcA || kind == kPdfKindCcB || kind == kPdfKindCcC) {
            out.append("kept");
            if (pdf417_decode_composite(out, words, kind) != 0 && out.length() != 4)
                std::abort();
        } else {
            pdf417_decode_data(out, words, kind);
        }
        ByteVector message;
        message.append("kept");
        uint32_t w = info;
        if (pdf417_decode_codewords(&message, words, &w) != 0 && message.length() != 4)
            std::abort();
        break;
    }
    default: {
        matrix.flags = info;
        ByteVector message;
        pdf417_row_text(message, matrix);
        std::vector<int> corrected;
        if (pdf417_correct_errors(corrected, nullptr, matrix, info) == 0) {
            uint32_t w = info;
            pdf417_decode_codewords(&message, corrected, &w);
        }
        break;
    }
    }
    return 0;
}

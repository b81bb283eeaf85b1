// Test entry point for the element-stream decoder: a symbology row driven by the element widths it
// is fed, and a stream builder that feeds elements through the pipeline.
//
// The scripted symbol: the element after the quiet zone is 777 wide (read forward, start code 1)
// or 778 (read in reverse, start code 2); the symbol ends with an element 999 wide, the quiet zone
// after it is the trailing one. Each element between holds one character, its width / 10.
#pragma once

#include <cstdint>
#include <vector>

#include "context.h"
#include "element_pipeline.h"

namespace lineartest {

inline constexpr uint16_t kForwardStart = 777;
inline constexpr uint16_t kReversedStart = 778;
inline constexpr uint16_t kSymbolEnd = 999;

inline int scripted_find_start(const hbx::linear::Context &ctx, int pos, uint32_t, const hbx::linear::SymbologyDescriptor &)
{
    const uint16_t w = ctx.ring.width(pos + 1);
    return w == kForwardStart ? 1 : w == kReversedStart ? 2 : 0;
}

inline int scripted_decode_chars(hbx::linear::Context &ctx, hbx::linear::IntVector &chars, int pos, int newest,
                                 int start_code, uint32_t)
{
    for (int p = pos + 1; hbx::linear::ring_distance(newest, p) > 0; ++p) {
        if (ctx.ring.width(p) == kSymbolEnd) {
            for (int q = pos + 1; q != p; q = hbx::linear::ring_wrap(q + 1))
                chars.items.push_back(ctx.ring.width(q) / 10);
            // A reversed read says so, as the real decoders do.
            ctx.decoder.current_start_code = start_code;
            return hbx::linear::ring_wrap(p + 1);
        }
    }
    return pos;
}

inline int scripted_chars_to_data(const hbx::linear::Context &, hbx::linear::ByteVector &data,
                                  const hbx::linear::IntVector &chars)
{
    for (int32_t c : chars.items)
        data.push(uint8_t('A' + c % 26));
    return 0;
}

// The library's table with the scripted operations in row `s`; the other rows find no start, so
// that no real decoder reads the scripted stream as one of its symbols.
inline hbx::linear::SymbologyTable scripted_table(int s)
{
    hbx::linear::SymbologyTable t = hbx::linear::symbology_table();
    for (auto &row : t)
        row.find_start = nullptr;
    t[std::size_t(s)].find_start = scripted_find_start;
    t[std::size_t(s)].decode_chars = scripted_decode_chars;
    t[std::size_t(s)].chars_to_data = scripted_chars_to_data;
    t[std::size_t(s)].validate_chars = nullptr; // scripted characters have no start or stop
    for (hbx::linear::CheckDescriptor &c : t[std::size_t(s)].checks) // ... nor a check character
        c.flags &= ~hbx::linear::kCheckMayReject;
    return t;
}

// Feeds elements through the pipeline of a context that fills its own polyscan.
struct Stream {
    hbx::linear::Context &ctx;
    hbx::linear::EdgeContext ec;
    int sample = 0;
    std::vector<int> results;

    explicit Stream(hbx::linear::Context &c, int passes_left = 0) : ctx(c)
    {
        hbx::linear::linear_init_ex(ctx, nullptr, {});
        ec.methods_left = passes_left;
        ec.mask = 1u << 1;
        ec.method_bit = 1u << 1;
    }

    int feed(int32_t width, int kind)
    {
        sample += 3;
        const int r = hbx::linear::process_element(ctx, width, sample, kind, ec);
        results.push_back(r);
        return r;
    }

    // Start marker (unless the symbol follows another in the same pass), quiet zone (its kind: light
    // ended, or dark ended for a negative symbol), the scripted symbol of `inner` elements between
    // its start and end, then a time-out element. Answers the result of the time-out element.
    int symbol(uint16_t start, int inner, int qz_kind = hbx::linear::kLightEnded, uint16_t qz = 1000,
               bool new_pass = true)
    {
        if (new_pass)
            feed(0, hbx::linear::kStartMarker);
        feed(qz, qz_kind);
        int kind = qz_kind == hbx::linear::kLightEnded ? hbx::linear::kDarkEnded : hbx::linear::kLightEnded;
        feed(start, kind);
        for (int i = 0; i < inner; ++i) {
            kind ^= 1;
            feed(100 + 10 * (i % 5), kind);
        }
        feed(kSymbolEnd, kind ^ 1);
        return feed(8192, hbx::linear::kTimedOut);
    }

    hbx::linear::ScanRecord &scan() { return *ctx.current->slots[0].scan; }
};

} // namespace lineartest

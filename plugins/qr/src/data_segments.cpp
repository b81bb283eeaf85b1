#include "data_segments.h"

#include "qr_tables.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

namespace hbx::qr {

namespace {

// Alphanumeric character set (ISO/IEC 18004 Table 5).
constexpr std::string_view kAlphanumeric = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
static_assert(kAlphanumeric.size() == 45);

// Character count indicator bits by version class 1-9, 10-26, 27-40 (ISO/IEC 18004 Table 3).
constexpr std::array<std::array<int, 3>, 4> kCountBits{{{10, 12, 14}, {9, 11, 13}, {8, 10, 12}, {8, 16, 16}}};

int version_class(int version) { return version <= 9 ? 0 : version <= 26 ? 1 : 2; }

// Mode indicators (ISO/IEC 18004 Table 2) to mode table indices; -1 for undefined ones.
constexpr std::array<int, 16> kModeOfIndicator{
    ModeTerminator, ModeNumeric, ModeAlphanumeric, -1, ModeByte, ModeFnc1First, -1, ModeEci,
    ModeKanji,      ModeFnc1Second, -1, -1, -1, -1, -1, -1};

// Bits of the data of c characters of a counted mode.
int data_bits(int mode, int c)
{
    switch (mode) {
    case ModeNumeric: return 10 * (c / 3) + (c % 3 == 1 ? 4 : c % 3 == 2 ? 7 : 0);
    case ModeAlphanumeric: return 11 * (c / 2) + 6 * (c % 2);
    case ModeKanji: return 13 * c;
    case ModeByte: return 8 * c;
    default: return 0;
    }
}

// Reads n bits (most significant first) at an absolute position; nullopt past the end of the stream.
std::optional<uint32_t> read_bits(const SegmentParser &p, size_t at, int n)
{
    if (at + size_t(n) > p.bits.size())
        return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 1) | (p.bits[at + size_t(i)] ? 1u : 0u);
    return v;
}

void append_digits(std::string &out, uint32_t value, int digits)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.*u", digits, value);
    out.append(buf, size_t(digits));
}

int decode_counted(SegmentParser &p)
{
    const int cc = count_bits(p.mode, p.version);
    const int header = 4 + cc;
    const auto count = read_bits(p, p.position + 4, cc);
    if (!count)
        return SegmentTruncated;
    const int end = header + data_bits(p.mode, int(*count));
    size_t at = p.position + size_t(header);
    const size_t stop = p.position + size_t(end);
    switch (p.mode) {
    case ModeNumeric:
        while (at < stop) {
            const size_t left = stop - at;
            const int n = left >= 10 ? 10 : left == 7 ? 7 : left == 4 ? 4 : 0;
            if (n == 0)
                return SegmentBadNumeric;
            const auto v = read_bits(p, at, n);
            if (!v)
                return SegmentTruncated;
            const int digits = n == 10 ? 3 : n == 7 ? 2 : 1;
            // A group beyond its digit range (1000 and up in 10 bits) is no number the encoder can write.
            if (*v >= (digits == 3 ? 1000u : digits == 2 ? 100u : 10u))
                return SegmentBadNumeric;
            append_digits(p.bytes, *v, digits);
            at += size_t(n);
        }
        break;
    case ModeAlphanumeric:
        while (at < stop) {
            const size_t left = stop - at;
            const int n = left > 10 ? 11 : left == 6 ? 6 : 0;
            if (n == 0)
                return SegmentBadAlphanumeric;
            const auto v = read_bits(p, at, n);
            if (!v)
                return SegmentTruncated;
            // Values outside the 45-character set come only from damaged data: reject, never index past it.
            if (n == 11) {
                if (*v >= 45 * 45)
                    return SegmentBadAlphanumeric;
                p.bytes += kAlphanumeric[*v / 45];
                p.bytes += kAlphanumeric[*v % 45];
            } else {
                if (*v >= 45)
                    return SegmentBadAlphanumeric;
                p.bytes += kAlphanumeric[*v];
            }
            at += size_t(n);
        }
        break;
    case ModeByte:
        while (at < stop) {
            if (stop - at < 8)
                return SegmentPartialCharacter;
            const auto v = read_bits(p, at, 8);
            if (!v)
                return SegmentTruncated;
            p.bytes += char(*v);
            at += 8;
        }
        break;
    case ModeKanji:
        while (at < stop) {
            if (stop - at < 13)
                return SegmentPartialCharacter;
            const auto w = read_bits(p, at, 13);
            if (!w)
                return SegmentTruncated;
            // ISO/IEC 18004 8.4.5: the 13-bit value back to its Shift JIS code.
            const uint32_t sjis = (*w / 0xC0) * 256 + *w % 0xC0 + (*w < 0x1740 ? 0x8140 : 0xC140);
            p.bytes += char(sjis >> 8);
            p.bytes += char(sjis & 0xFF);
            at += 13;
        }
        break;
    default:
        break;
    }
    return end;
}

int decode_eci(SegmentParser &p)
{
    const size_t at = p.position + 4;
    const auto first = read_bits(p, at, 8);
    if (!first)
        return SegmentTruncated;
    // ISO/IEC 18004 Table 4: prefix 0 one byte, 10 two bytes, 110 three bytes.
    int count;
    uint32_t lead;
    if ((*first & 0x80) == 0) {
        count = 1;
        lead = *first;
    } else if ((*first & 0xC0) == 0x80) {
        count = 2;
        lead = *first & 0x3F;
    } else if ((*first & 0xE0) == 0xC0) {
        count = 3;
        lead = *first & 0x1F;
    } else {
        return SegmentUndefinedMode;
    }
    p.bytes += char(lead);
    for (int i = 1; i < count; ++i) {
        const auto b = read_bits(p, at + size_t(8 * i), 8);
        if (!b)
            return SegmentTruncated;
        p.bytes += char(*b);
    }
    return 4 + 8 * count;
}

// Message escapes of one segment's bytes. In FNC1 mode an alphanumeric segment writes FNC1 as "%" and a
// data "%" as "%%" (ISO/IEC 18004 7.4.8); a "%" at the end of such a segment waits for the next one,
// which pairs it when it is alphanumeric and opens with "%". Byte segments write FNC1 as GS (0x1D) and
// keep "%" as data, as encoders write them.
struct Escaper {
    bool fnc1 = false;
    DataSegment *pending = nullptr;

    void run(DataSegment &seg)
    {
        seg.text.clear();
        size_t i = 0;
        const bool percent = fnc1 && seg.mode == ModeAlphanumeric;
        if (pending) {
            if (percent && !seg.bytes.empty() && seg.bytes[0] == '%') {
                seg.text += '%';
                i = 1;
            } else {
                pending->text += "\\1";
            }
            pending = nullptr;
        }
        for (; i < seg.bytes.size(); ++i) {
            const char c = seg.bytes[i];
            if (c == '\\') {
                seg.text += "\\\\";
            } else if (fnc1 && c == 0x1D) {
                seg.text += "\\1";
            } else if (percent && c == '%') {
                if (i + 1 == seg.bytes.size()) {
                    pending = &seg;
                } else if (seg.bytes[i + 1] == '%') {
                    seg.text += '%';
                    ++i;
                } else {
                    seg.text += "\\1";
                }
            } else {
                seg.text += c;
            }
        }
    }

    void finish()
    {
        if (pending)
            pending->text += "\\1";
        pending = nullptr;
    }
};

bool carries_characters(int mode)
{
    return mode == ModeNumeric || mode == ModeAlphanumeric || mode == ModeKanji || mode == ModeByte;
}

} // namespace

const char *mode_name(int mode)
{
    static constexpr std::array<const char *, 8> kNames{"Numeric",        "Alphanumeric",   "Kanji", "Byte",
                                                        "FNC1 (1st pos)", "FNC1 (2nd pos)", "ECI",   "Terminator"};
    return mode >= 0 && mode < 8 ? kNames[size_t(mode)] : "?";
}

int count_bits(int mode, int version)
{
    if (mode < ModeNumeric || mode > ModeByte)
        return 0;
    return kCountBits[size_t(mode)][size_t(version_class(version))];
}

int read_segment(SegmentParser &p)
{
    p.bytes.clear();
    if (p.position > p.bits.size() || p.bits.size() - p.position < 4)
        return 0;
    const int mode = kModeOfIndicator[*read_bits(p, p.position, 4)];
    if (mode < 0)
        return SegmentUndefinedMode;
    p.mode = mode;
    switch (mode) {
    case ModeNumeric:
    case ModeAlphanumeric:
    case ModeKanji:
    case ModeByte:
        return decode_counted(p);
    case ModeEci:
        return decode_eci(p);
    case ModeFnc1Second: {
        const auto indicator = read_bits(p, p.position + 4, 8);
        if (!indicator)
            return SegmentTruncated;
        p.bytes += char(*indicator);
        return 12;
    }
    default: // FNC1 first position and the terminator carry no data
        return 4;
    }
}

uint32_t eci_designator(const DataSegment &segment)
{
    uint32_t v = 0;
    for (char c : segment.bytes)
        v = (v << 8) | uint8_t(c);
    return v;
}

void assemble_message(DataRead &out)
{
    Escaper esc;
    esc.fnc1 = out.fnc1_first != 0 || out.fnc1_second != 0;
    for (DataSegment &seg : out.segments) {
        if (seg.mode == ModeEci) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%.6u", eci_designator(seg));
            seg.text = buf;
        } else if (carries_characters(seg.mode)) {
            esc.run(seg);
        }
    }
    esc.finish();
    out.message.clear();
    for (const DataSegment &seg : out.segments)
        if (carries_characters(seg.mode))
            out.message += seg.text;
}

int decode_bit_stream(int version, std::span<const uint8_t> bits, DataRead &out)
{
    if (out.bit_stream.data() != bits.data())
        out.bit_stream.assign(bits.begin(), bits.end());
    out.segments.clear();
    out.fnc1_first = out.fnc1_second = out.eci_present = 0;
    SegmentParser p;
    p.bits = out.bit_stream;
    p.version = version;
    int status = HBXQR_SUCCESS;
    for (;;) {
        const int r = read_segment(p);
        if (r == 0)
            break;
        if (r < 0) {
            status = HBXQR_DATA_ERROR;
            break;
        }
        DataSegment seg;
        seg.start = int32_t(p.position);
        seg.bits = r;
        seg.mode = p.mode;
        seg.bytes = p.bytes;
        out.segments.push_back(std::move(seg));
        p.position += size_t(r);
        if (p.mode == ModeTerminator)
            break;
        if (p.mode == ModeFnc1First)
            out.fnc1_first = 1;
        else if (p.mode == ModeFnc1Second)
            out.fnc1_second = uint8_t(p.bytes[0]);
        else if (p.mode == ModeEci)
            out.eci_present = 1;
    }
    assemble_message(out);
    return status;
}

int decode_data(int version, std::span<const hbxqr_codeword> codewords, std::span<const Block> blocks,
                DataRead &out)
{
    out.bit_stream.clear();
    for (const Block &b : blocks)
        for (int32_t i : b.data) {
            if (i < 0 || size_t(i) >= codewords.size())
                continue;
            const hbxqr_codeword &cw = codewords[size_t(i)];
            const uint8_t v = cw.corrected ? cw.corrected_value : cw.value;
            for (int bit = 7; bit >= 0; --bit)
                out.bit_stream.push_back(uint8_t((v >> bit) & 1));
        }
    return decode_bit_stream(version, out.bit_stream, out);
}

int aim_modifier(int32_t fnc1_first, int32_t fnc1_second, int32_t eci_present)
{
    const int base = fnc1_first ? 3 : fnc1_second != 0 ? 5 : 1;
    return base + (eci_present ? 1 : 0);
}

void decode_data(Symbol &s)
{
    if (s.status != HBXQR_SUCCESS)
        return;
    DataRead r;
    r.bit_stream = std::move(s.bit_stream);
    const int status = decode_data(s.version, s.codewords, s.blocks, r);
    s.bit_stream = std::move(r.bit_stream);
    s.segments = std::move(r.segments);
    s.message = std::move(r.message);
    s.fnc1_first = r.fnc1_first;
    s.fnc1_second = r.fnc1_second;
    s.eci_present = r.eci_present;
    if (status != HBXQR_SUCCESS)
        s.status = status;
}

} // namespace hbx::qr

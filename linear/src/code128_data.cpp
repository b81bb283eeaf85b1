// Code 128 characters as a symbol: validation, the message with its code sets, the composite link
// flag and the shortest-encoding check, and the geometry of each character.
#include "code128.h"

#include "code128_tables.h"
#include "context.h"
#include "scan_flags.h"

namespace hbx::linear {

namespace {

enum class Set { A, B, C };

// The bit that the vosel variant's start codes (5 and 6) have and the others (1 and 2) lack.
constexpr uint32_t kVoselStartCodes = 0x4;

// Message bytes of the four function characters.
constexpr uint8_t kFnc1 = 0x80, kFnc2 = 0x81, kFnc3 = 0x82, kFnc4 = 0x83;

bool in_start_stop_range(int32_t v)
{
    return v >= kC128StartA && v <= kC128ReverseStop;
}

// The link type a code-set change as the last data character gives, in the set it was read in;
// 0 for a value that changes nothing there.
int32_t link_of_change(Set set, int32_t v)
{
    switch (set) {
    case Set::A: return v == kC128CodeB ? 8 : v == kC128CodeC ? 9 : 0;
    case Set::B: return v == kC128CodeC ? 8 : v == kC128CodeA ? 9 : 0;
    case Set::C: return v == kC128CodeA ? 8 : v == kC128CodeB ? 9 : 0;
    }
    return 0;
}

// The code-set change that stands for a link type, in the set in use.
int32_t change_for_link(Set set, int32_t link)
{
    switch (set) {
    case Set::A: return link == 8 ? kC128CodeB : kC128CodeC;
    case Set::B: return link == 8 ? kC128CodeC : kC128CodeA;
    case Set::C: return link == 8 ? kC128CodeA : kC128CodeB;
    }
    return kC128CodeA;
}

// Digits from position i: an FNC1 met after an even count counts as two digits (it fits a set C
// pair), one met after an odd count ends the run.
struct DigitRun {
    int digits = 0;
    bool to_end = false;
    bool odd_fnc1 = false;
};

DigitRun digit_run(std::span<const uint8_t> m, std::size_t i)
{
    DigitRun r;
    std::size_t j = i;
    for (; j < m.size(); ++j) {
        const uint8_t b = m[j];
        if (b >= '0' && b <= '9') {
            ++r.digits;
        } else if (b == kFnc1 && r.digits % 2 == 0) {
            r.digits += 2;
        } else {
            r.odd_fnc1 = b == kFnc1;
            break;
        }
    }
    r.to_end = j == m.size();
    return r;
}

// The set to be in at position i: C for four digits or more, A for a control byte met before
// any lower-case byte, else B.
Set best_set(std::span<const uint8_t> m, std::size_t i)
{
    if (i >= m.size() || digit_run(m, i).digits < 4) {
        for (std::size_t j = i; j < m.size(); ++j) {
            if (m[j] < 32)
                return Set::A;
            if (m[j] >= 96 && m[j] <= 127)
                return Set::B;
        }
        return Set::B;
    }
    return Set::C;
}

int32_t function_value(Set set, uint8_t b)
{
    switch (b) {
    case kFnc1: return kC128Fnc1;
    case kFnc2: return 97;
    case kFnc3: return 96;
    case kFnc4: return set == Set::A ? kC128CodeA : kC128CodeB;
    default: return 0; // not a byte of any code set; only the count of characters matters for it
    }
}

} // namespace

int code128_validate(const Context &, const IntVector &chars)
{
    const auto &v = chars.items;
    const int n = chars.count();
    if (n == 0)
        return kNoStop;
    for (int32_t c : v)
        if (c == -1)
            return kBadChar;
    if (chars.flags & kVoselStartCodes) {
        if (v.back() != kC128VoselStop)
            return kNoStop;
        if (v.front() != kC128VoselStart)
            return kNoStart;
        if (n != 7)
            return kTooShort;
    } else {
        if (v.back() != kC128Stop && v.back() != kC128ReverseStop)
            return kNoStop;
        if (v.front() < kC128StartA || v.front() > kC128StartC)
            return kNoStart;
        if (n < 3)
            return kTooShort;
    }
    for (int i = 1; i + 1 < n; ++i)
        if (in_start_stop_range(v[static_cast<std::size_t>(i)]))
            return kUnexpectedStartStop;
    return n == 3 ? kTooShort : kNoError;
}

int code128_to_data(const Context &ctx, ByteVector &data, const IntVector &chars)
{
    const int n = chars.count();
    if (n == 0)
        return kNoError;
    const int32_t start = chars.items[0];
    Set set = Set::A;
    int begin = 1;
    switch (start) {
    case kC128StartA: case -1: set = Set::A; break;
    case kC128StartB: set = Set::B; break;
    case kC128StartC: case kC128VoselStart: set = Set::C; break;
    default: begin = 2; break; // no start: the data are taken from the third character in set A
    }
    const int end = n - 2; // the check character and the stop are no data
    bool shifted = false;
    for (int i = begin; i < end; ++i) {
        const int32_t v = chars.items[static_cast<std::size_t>(i)];
        const Set in = shifted ? (set == Set::A ? Set::B : Set::A) : set;
        shifted = false;
        if (v == -1) {
            data.push(0xFF);
            if (in == Set::C)
                data.push(0xFF);
            continue;
        }
        if (i == end - 1 && chars.items[static_cast<std::size_t>(begin)] == kC128Fnc1) {
            if (const int32_t link = link_of_change(in, v))
                data.link = link;
        }
        if (in == Set::C) {
            if (v < 100) {
                data.push(static_cast<uint8_t>('0' + v / 10));
                data.push(static_cast<uint8_t>('0' + v % 10));
            } else if (v == kC128CodeB) {
                set = Set::B;
            } else if (v == kC128CodeA) {
                set = Set::A;
            } else if (v == kC128Fnc1) {
                data.push(kFnc1);
            }
            continue;
        }
        const bool a = in == Set::A;
        if (v < 64 || (!a && v < 96)) {
            data.push(static_cast<uint8_t>(v + 32));
        } else if (a && v < 96) {
            data.push(static_cast<uint8_t>(v - 64));
        } else {
            switch (v) {
            case 96: data.push(kFnc3); break;
            case 97: data.push(kFnc2); break;
            case kC128Shift: shifted = true; break;
            case kC128CodeC: set = Set::C; break;
            case kC128CodeB:
                if (a)
                    set = Set::B;
                else
                    data.push(kFnc4);
                break;
            case kC128CodeA:
                if (a)
                    data.push(kFnc4);
                else
                    set = Set::A;
                break;
            case kC128Fnc1: data.push(kFnc1); break;
            default: break; // a start or stop inside the data: validation reports it
            }
        }
    }
    if ((ctx.settings.symbology(kCode128).flags & kC128NoPackingCheck) == 0 &&
        static_cast<int>(code128_encode(data.bytes, data.link).size()) < n)
        return kSubOptimalPacking;
    return kNoError;
}

std::vector<int32_t> code128_encode(std::span<const uint8_t> m, int32_t link)
{
    std::vector<int32_t> out;
    Set set = best_set(m, 0);
    out.push_back(set == Set::A ? kC128StartA : set == Set::B ? kC128StartB : kC128StartC);
    std::size_t i = 0;
    while (i < m.size()) {
        const uint8_t b = m[i];
        const DigitRun run = digit_run(m, i);
        if (set == Set::C) {
            if (b == kFnc1) {
                out.push_back(kC128Fnc1);
                ++i;
            } else if (run.digits >= 2) {
                out.push_back((m[i] - '0') * 10 + (m[i + 1] - '0'));
                i += 2;
            } else {
                set = best_set(m, i) == Set::A ? Set::A : Set::B;
                out.push_back(set == Set::A ? kC128CodeA : kC128CodeB);
            }
            continue;
        }
        // A run of digits goes into set C when it pairs up.
        if (run.digits >= 4 && (run.to_end ? run.digits % 2 == 0 : !run.odd_fnc1)) {
            out.push_back(kC128CodeC);
            set = Set::C;
            continue;
        }
        if (b >= 128) {
            out.push_back(function_value(set, b));
            ++i;
        } else if (set == Set::B) {
            if (b < 32) {
                const uint8_t next = i + 1 < m.size() ? m[i + 1] : 0;
                if (next < 96 || next >= 128) {
                    out.push_back(kC128CodeA);
                    set = Set::A;
                } else {
                    out.push_back(kC128Shift);
                    out.push_back(b + 64);
                    ++i;
                }
            } else {
                out.push_back(b - 32);
                ++i;
            }
        } else if (b >= 96) {
            out.push_back(kC128CodeB);
            set = Set::B;
        } else {
            out.push_back(b < 32 ? b + 64 : b - 32);
            ++i;
        }
    }
    if (link == 8 || link == 9)
        out.push_back(change_for_link(set, link));
    int32_t check = out[0];
    for (std::size_t k = 1; k < out.size(); ++k)
        check = (check + static_cast<int32_t>(k % 103) * out[k]) % 103;
    out.push_back(check);
    out.push_back(kC128Stop);
    return out;
}

int code128_char_geometry(CharGeometryRecord &r, int32_t value)
{
    r = {};
    auto fill = [&](int elements, uint32_t pattern, int modules, float bar_modules) {
        r.advance = static_cast<uint16_t>(elements);
        r.elements = static_cast<uint16_t>(elements);
        r.pattern = pattern;
        r.modules = static_cast<uint16_t>(modules);
        r.bar_modules = bar_modules;
    };
    if (value >= 0 && value <= kC128Stop) {
        const Code128Pattern p = code128_pattern(value);
        fill(value == kC128Stop ? 7 : 6, p.bits, p.modules, static_cast<float>(p.bar_modules));
    } else if (value == kC128ReverseStop) {
        fill(6, 0, 11, 0);
    } else if (value == kC128VoselStart) {
        fill(2, 0b01, 2, 1); // a narrow bar and a narrow space
    } else if (value == kC128VoselStop) {
        fill(1, 0b11, 2, 2); // one bar of two modules
    } else {
        r.advance = 6;
        r.modules = 11;
    }
    return r.elements;
}

} // namespace hbx::linear

#include "gs1_compressed.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace hbx::linear {

Gs1Bits::Gs1Bits(int bit_count)
    : words_(static_cast<std::size_t>(bit_count > 0 ? (bit_count + 15) / 16 : 0)), count_(bit_count > 0 ? bit_count : 0)
{
}

int Gs1Bits::get(int pos, int n) const
{
    if (n < 1 || n > 16 || pos < 0 || pos > count_ - n)
        return -1;
    int v = 0;
    for (int i = pos; i < pos + n; ++i)
        v = (v << 1) | ((words_[static_cast<std::size_t>(i / 16)] >> (15 - i % 16)) & 1);
    return v;
}

bool Gs1Bits::put(int pos, int n, uint32_t value)
{
    if (n < 1 || n > 16 || pos < 0 || pos > count_ - n)
        return false;
    for (int k = 0; k < n; ++k) {
        const int i = pos + k;
        const auto bit = static_cast<uint16_t>(1u << (15 - i % 16));
        uint16_t &w = words_[static_cast<std::size_t>(i / 16)];
        if ((value >> (n - 1 - k)) & 1u)
            w = static_cast<uint16_t>(w | bit);
        else
            w = static_cast<uint16_t>(w & ~bit);
    }
    return true;
}

namespace {

enum class Step { kGo, kEnd, kFail };

// The output with its limit; every append is checked.
struct Out {
    std::string &s;
    std::size_t limit;
    bool overflow = false;

    void put(char c)
    {
        if (s.size() >= limit)
            overflow = true;
        else
            s.push_back(c);
    }
    void put(std::string_view t)
    {
        for (char c : t)
            put(c);
    }
    template <class... A>
    void printf(const char *fmt, A... args)
    {
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, fmt, args...);
        put(std::string_view(buf, static_cast<std::size_t>(n > 0 ? n : 0)));
    }
};

constexpr char kFnc1 = static_cast<char>(kGs1Fnc1);

// The GS1 mod-10 check digit of the digits before it.
char check_digit_of(std::string_view digits)
{
    int s = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        s += (digits[i] - '0') * ((digits.size() - i) % 2 == 1 ? 3 : 1);
    return static_cast<char>('0' + (10 - s % 10) % 10);
}

// How numeric data begin an element string.
enum class Start { kYes, kNo, kCheckDigit };

struct Field {
    const Gs1Bits &bits;
    int pos;
    int mode;
    Out &out;
    // An element string follows an FNC1 (not so the data of the AI that a composite's AI 90 data
    // announced).
    bool ai_after_fnc1 = true;

    int left() const { return bits.count() - pos; }

    Step numeric()
    {
        const int r = left();
        if (r <= 3)
            return Step::kEnd;
        if (r < 7) {
            const int c = bits.get(pos, 4);
            if (c > 0)
                out.put(static_cast<char>('0' + c - 1));
            return Step::kEnd;
        }
        const int c = bits.get(pos, 7);
        if (c < 8) {
            mode = kGs1Alphanumeric;
            pos += 4;
            return Step::kGo;
        }
        const int e = c - 8;
        for (int d : {e / 11, e % 11})
            out.put(d == 10 ? kFnc1 : static_cast<char>('0' + d));
        pos += 7;
        return Step::kGo;
    }

    // A 5-bit code of the alphanumeric and ISO/IEC 646 sets: FNC1 or a digit.
    Step five_bit(int v)
    {
        if (v != 15) {
            out.put(static_cast<char>(v + 43));
            return Step::kGo;
        }
        out.put(kFnc1);
        mode = kGs1Numeric;
        return latch_after_fnc1();
    }

    // This FNC1 returns to numeric mode by itself, yet some printers write the numeric latch 000
    // after it; read as numeric data, the latch shifts every later bit. The bits are taken as that
    // latch where, read as numeric data, they begin no element string and after the latch they do.
    // Where neither reading begins one, or both may and the one without the latch only with a check
    // digit that fails, the field is not decoded: one of them would be data the symbol does not hold.
    Step latch_after_fnc1()
    {
        if (!ai_after_fnc1 || bits.get(pos, 3) != 0)
            return Step::kGo;
        const Start as_data = element_start(pos);
        if (as_data == Start::kYes)
            return Step::kGo;
        const bool after_latch = element_start(pos + 3) != Start::kNo;
        if (as_data == Start::kCheckDigit)
            return after_latch ? Step::kFail : Step::kGo;
        if (!after_latch)
            return Step::kFail;
        pos += 3;
        return Step::kGo;
    }

    // Whether numeric data from `at` begin an element string: two digits read as numeric data that
    // can begin an AI (none begins with 5 or 6, and from 0 only 00 to 03), and after 00 to 03 the
    // whole SSCC or GTIN, digits only, with its check digit (kCheckDigit when only that fails).
    // Padding alone to the end is no fault.
    Start element_start(int at) const
    {
        constexpr std::size_t kLongest = 20; // AI 00 and an SSCC
        std::string s;
        Out o{s, kLongest};
        Field f{bits, at, kGs1Numeric, o, false};
        std::size_t numeric = 0; // characters written before the first latch
        bool latched = false;
        for (bool go = true; go && !o.overflow;) {
            go = f.step() == Step::kGo;
            latched = latched || f.mode != kGs1Numeric;
            if (!latched)
                numeric = s.size();
        }
        if (s.empty())
            return Start::kYes;
        const std::string_view d(s.data(), numeric);
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (d.size() < 2 || !digit(d[0]) || !digit(d[1]) || d[0] == '5' || d[0] == '6' || (d[0] == '0' && d[1] > '3'))
            return Start::kNo;
        if (d[0] != '0')
            return Start::kYes;
        const std::size_t n = d[1] == '0' ? 20 : 16;
        if (d.size() < n || !std::all_of(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n), digit))
            return Start::kNo;
        return check_digit_of(d.substr(2, n - 3)) == d[n - 1] ? Start::kYes : Start::kCheckDigit;
    }

    // The end of an alphanumeric or ISO/IEC 646 field too short for a longer code: one last
    // 5-bit character (a digit and above).
    Step last_five_bits()
    {
        const int c = bits.get(pos, 5);
        if (c >= 5)
            out.put(static_cast<char>(c + 43));
        return Step::kEnd;
    }

    Step alphanumeric()
    {
        const int r = left();
        if (r <= 4)
            return Step::kEnd;
        if (r == 5)
            return last_five_bits();
        const int c = bits.get(pos, 6);
        if (c < 8) {
            mode = kGs1Numeric;
            pos += 3;
        } else if (c < 10) {
            mode = kGs1Iso646;
            pos += 5;
        } else if (c < 32) {
            pos += 5;
            return five_bit(c >> 1);
        } else {
            pos += 6;
            static constexpr std::string_view kPunct = "*,-./";
            if (c <= 57) {
                out.put(static_cast<char>(c + 33));
            } else if (c <= 62) {
                out.put(kPunct[static_cast<std::size_t>(c - 58)]);
            } else {
                out.put('^');
                mode = kGs1Numeric;
            }
        }
        return Step::kGo;
    }

    Step iso646()
    {
        const int r = left();
        if (r <= 4)
            return Step::kEnd;
        if (r <= 6)
            return last_five_bits();
        if (r == 7) {
            const int c = bits.get(pos, 7);
            if (c >= 64 && c <= 89)
                out.put(static_cast<char>(c + 1));
            else if (c >= 90 && c <= 115)
                out.put(static_cast<char>(c + 7));
            return Step::kEnd;
        }
        const int c = bits.get(pos, 8);
        if (c < 32) {
            mode = kGs1Numeric;
            pos += 3;
        } else if (c < 40) {
            mode = kGs1Alphanumeric;
            pos += 5;
        } else if (c < 128) {
            pos += 5;
            return five_bit(c >> 3);
        } else if (c < 180) {
            pos += 7;
            out.put(static_cast<char>((c >> 1) + 1));
        } else if (c < 232) {
            pos += 7;
            out.put(static_cast<char>((c >> 1) + 7));
        } else {
            static constexpr std::string_view kSpecial = "!\"%&'()*+,-./:;<=>?_ ";
            if (c >= 254)
                return Step::kFail;
            pos += 8;
            if (c == 253) {
                out.put('^');
                mode = kGs1Numeric;
            } else {
                out.put(kSpecial[static_cast<std::size_t>(c - 232)]);
            }
        }
        return Step::kGo;
    }

    Step upper_case()
    {
        const int r = left();
        if (r <= 4)
            return Step::kEnd;
        // With five bits left only a five-bit code can follow.
        const int c = r == 5 ? bits.get(pos, 5) << 1 : bits.get(pos, 6);
        if (c < 52) {
            out.put(static_cast<char>('A' + (c >> 1)));
            pos += 5;
        } else if (c > 61) {
            out.put(kFnc1);
            pos += 5;
            mode = kGs1Numeric;
        } else if (r >= 6) {
            out.put(static_cast<char>('0' + c - 52));
            pos += 6;
        } else {
            return Step::kEnd;
        }
        return Step::kGo;
    }

    Step step()
    {
        switch (mode) {
        case kGs1Numeric: return numeric();
        case kGs1Alphanumeric: return alphanumeric();
        case kGs1Iso646: return iso646();
        case kGs1UpperCase: return upper_case();
        default: return Step::kFail;
        }
    }

    // Runs to the end of the field; the trailing FNC1 is dropped.
    bool run()
    {
        for (;;) {
            const Step s = step();
            if (s == Step::kFail || out.overflow)
                return false;
            if (s == Step::kEnd)
                break;
        }
        // A separator at the end separates nothing (two can meet where a mode's FNC1 follows a pair's).
        while (!out.s.empty() && out.s.back() == kFnc1)
            out.s.pop_back();
        return true;
    }
};

bool general(const Gs1Bits &bits, int start, Out &out, int mode)
{
    if (mode != kGs1Numeric && mode != kGs1Alphanumeric && mode != kGs1Iso646)
        return false;
    if (start < 0 || start > bits.count())
        return false;
    Field f{bits, start, mode, out};
    return f.run();
}

// 12 digits from four 10-bit groups at pos; false when the stream is short or a group is above 999.
bool gtin_part(const Gs1Bits &bits, int pos, std::string &digits)
{
    for (int i = 0; i < 4; ++i) {
        const int g = bits.get(pos + 10 * i, 10);
        if (g < 0 || g > 999)
            return false;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%03d", g);
        digits += buf;
    }
    return true;
}

// "01" and the 14 digits of a GTIN whose first digit is `first`, its next 12 at pos.
bool write_gtin(const Gs1Bits &bits, int pos, char first, Out &out)
{
    std::string d(1, first);
    if (!gtin_part(bits, pos, d))
        return false;
    out.put("01");
    out.put(d);
    out.put(check_digit_of(d));
    return true;
}

} // namespace

bool gs1_general_decode(const Gs1Bits &bits, int start, std::string &out, int mode, std::size_t limit)
{
    Out o{out, limit};
    return general(bits, start, o, mode);
}

bool gs1_expanded_decode(const Gs1Bits &bits, int method, std::string &out, std::size_t limit)
{
    Out o{out, limit};
    int from = 0;
    switch (method) {
    case 1: {
        const int first = bits.get(0, 4);
        if (first < 0 || first > 9 || !write_gtin(bits, 4, static_cast<char>('0' + first), o))
            return false;
        from = 44;
        break;
    }
    case 4:
    case 5: {
        const int w = bits.get(40, 15);
        if (w < 0 || !write_gtin(bits, 0, '9', o))
            return false;
        if (method == 4)
            o.printf("3103%06d", w);
        else if (w < 10000)
            o.printf("3202%06d", w);
        else
            o.printf("3203%06d", w - 10000);
        from = 55;
        break;
    }
    case 12: {
        const int d = bits.get(40, 2);
        if (d < 0 || !write_gtin(bits, 0, '9', o))
            return false;
        o.printf("%04d", 3920 + d);
        from = 42;
        break;
    }
    case 13: {
        const int d = bits.get(40, 2), currency = bits.get(42, 10);
        if (d < 0 || currency < 0 || currency > 999 || !write_gtin(bits, 0, '9', o))
            return false;
        o.printf("%04d%03d", 3930 + d, currency);
        from = 52;
        break;
    }
    default:
        if (method >= 56 && method <= 63) {
            const int hi = bits.get(40, 4), lo = bits.get(44, 16), date = bits.get(60, 16);
            if (hi < 0 || lo < 0 || date < 0 || !write_gtin(bits, 0, '9', o))
                return false;
            const long w = static_cast<long>(hi) * 65536L + lo;
            o.printf("%04d%06ld", ((method & 1) ? 3200 : 3100) + static_cast<int>(w / 100000), w % 100000);
            if (date < 38400)
                o.printf("%02d%02d%02d%02d", 11 + (method & 6), date / 384, (date % 384) / 32 + 1, date % 32);
            from = 76;
        }
        break;
    }
    if (o.overflow)
        return false;
    return general(bits, from, o, kGs1Numeric);
}

bool gs1_composite_decode(const Gs1Bits &bits, std::string &out, std::size_t limit)
{
    Out o{out, limit};
    const int flag = bits.get(0, 1);
    if (flag < 0)
        return false;
    if (flag == 0)
        return general(bits, 1, o, kGs1Numeric);
    const int method = bits.get(1, 1);
    if (method < 0)
        return false;
    if (method == 0) {
        // AI 11 or 17 and AI 10.
        const int sel = bits.get(2, 2);
        if (sel < 0)
            return false;
        int pos = 4;
        if (sel < 3) {
            const int d = bits.get(2, 16), which = bits.get(18, 1);
            if (d < 0 || which < 0)
                return false;
            o.printf(which ? "17%02d%02d%02d" : "11%02d%02d%02d", d / 384, (d % 384) / 32 + 1, d % 32);
            pos = 19;
        }
        if (bits.count() - pos < 7)
            return !o.overflow && general(bits, pos, o, kGs1Numeric);
        const int c = bits.get(pos, 7);
        int mode = kGs1Numeric;
        if (c > 117) {
            o.put(static_cast<char>(c - 70)); // an empty lot: FNC1 and the next digit
            pos += 7;
        } else if (c < 8) {
            const int a = bits.get(pos + 4, 5);
            const int b = bits.get(pos + 9, 5);
            if (a == 15) {
                pos += 9;
            } else if (a == 4 && b == 15) {
                pos += 14;
            } else if (a == 4) {
                o.put("10");
                mode = kGs1Iso646;
                pos += 9;
            } else {
                o.put("10");
                mode = kGs1Alphanumeric;
                pos += 4;
            }
        } else {
            o.put("10");
        }
        return !o.overflow && general(bits, pos, o, mode);
    }

    // Method 11: AI 90, then optionally AI 21 or AI 8004.
    int pos = 2;
    const int m1 = bits.get(pos, 1);
    if (m1 < 0)
        return false;
    int mode = kGs1Alphanumeric;
    if (m1 == 0) {
        pos += 1;
    } else {
        const int m2 = bits.get(pos + 1, 1);
        if (m2 < 0)
            return false;
        mode = m2 ? kGs1UpperCase : kGs1Numeric;
        pos += 2;
    }
    const int a1 = bits.get(pos, 1);
    if (a1 < 0)
        return false;
    std::string_view next_ai;
    if (a1 == 0) {
        pos += 1;
    } else {
        const int a2 = bits.get(pos + 1, 1);
        if (a2 < 0)
            return false;
        next_ai = a2 ? "8004" : "21";
        pos += 2;
    }
    o.put("90");
    int n = bits.get(pos, 5);
    if (n < 0)
        return false;
    pos += 5;
    char letter = 0;
    if (n < 31) {
        const int l = bits.get(pos, 4);
        if (l < 0)
            return false;
        letter = "BDHIJKLNPQRSTVWZ"[l];
        pos += 4;
    } else {
        n = bits.get(pos, 10);
        const int l = bits.get(pos + 10, 5);
        if (n < 0 || l < 0)
            return false;
        letter = static_cast<char>('A' + l);
        pos += 15;
    }
    if (n > 0)
        o.printf("%d", n);
    o.put(letter);

    // The AI 90 data runs to its FNC1; the announced AI's data follow it.
    Field f{bits, pos, mode, o, next_ai.empty()};
    bool inserted = next_ai.empty();
    for (;;) {
        const std::size_t before = out.size();
        const Step s = f.step();
        if (s == Step::kFail || o.overflow)
            return false;
        const auto fnc1 = out.find(kFnc1, before);
        if (fnc1 != std::string::npos) {
            if (!inserted) {
                if (out.size() + next_ai.size() > limit)
                    return false;
                out.insert(fnc1 + 1, next_ai);
                inserted = true;
            }
            break;
        }
        if (s == Step::kEnd || out.find('^', before) != std::string::npos)
            break;
    }
    if (!inserted)
        o.put(next_ai);
    if (o.overflow)
        return false;
    f.ai_after_fnc1 = true;
    if (f.mode == kGs1UpperCase) {
        // The field ended in upper-case mode: what is left runs in that mode too.
        return f.run();
    }
    return general(bits, f.pos, o, f.mode);
}

} // namespace hbx::linear

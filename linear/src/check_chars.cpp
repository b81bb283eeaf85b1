#include "check_chars.h"

#include <string>
#include <string_view>

#include "ean_tables.h"

namespace hbx::linear {

namespace {

constexpr uint8_t kUnreadByte = 0xFF;

// Character sets whose positions the modulo checks sum (ISO/IEC 16388, EN 798).
constexpr std::string_view kCode39Alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr std::string_view kCodabarAlphabet = "0123456789-$:/.+ABCD";

int position_in(std::string_view alphabet, int32_t value)
{
    if (value < 0 || value > 0xFF)
        return -1;
    const auto p = alphabet.find(static_cast<char>(value));
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

int value_at(const IntVector &chars, int i)
{
    if (i < 0 || i >= chars.count())
        return kCheckUnreadable;
    const int32_t v = chars.items[static_cast<std::size_t>(i)];
    return v < 0 ? kCheckUnreadable : static_cast<int>(v & 0xFFFF);
}

int byte_at(const ByteVector &data, int i)
{
    if (i < 0 || i >= data.length())
        return kCheckUnreadable;
    const uint8_t b = data.bytes[static_cast<std::size_t>(i)];
    return b == kUnreadByte ? kCheckUnreadable : b;
}

bool is_digit(int b)
{
    return b >= '0' && b <= '9';
}

// Modulo-43 sum of the Code 39 data characters (between start and check), weighted 1 when
// `weighted` is false, else 1, 2, 3 ... from the last one.
int code39_mod43(const IntVector &chars, bool weighted)
{
    const int n = chars.count();
    if (n < 4)
        return kCheckUnreadable;
    int sum = 0;
    int weight = 1;
    for (int i = n - 3; i >= 1; --i) {
        const int32_t v = chars.items[static_cast<std::size_t>(i)];
        if (v == -1)
            return kCheckUnreadable;
        const int p = position_in(kCode39Alphabet, v);
        if (p >= 0)
            sum = (sum + p * (weighted ? weight : 1)) % 43;
        weight = weight % 43 + 1;
    }
    return kCode39Alphabet[static_cast<std::size_t>(sum)];
}

// Sum of the values n-1-from down to 1, weighted 1 .. wrap repeating from the first, modulo m.
int weighted_code_sum(const IntVector &chars, int minimum, int from, int wrap, int modulo)
{
    const int n = chars.count();
    if (n < minimum)
        return kCheckUnreadable;
    int sum = 0;
    int weight = 1;
    for (int i = n - from; i >= 1; --i) {
        const int32_t v = chars.items[static_cast<std::size_t>(i)];
        if (v == -1)
            return kCheckUnreadable;
        sum = (sum + weight * v) % modulo;
        weight = weight % wrap + 1;
    }
    return sum;
}

} // namespace

int read_second_last(const IntVector &chars, const ByteVector &)
{
    return value_at(chars, chars.count() - 2);
}

int read_third_last(const IntVector &chars, const ByteVector &)
{
    return value_at(chars, chars.count() - 3);
}

int read_last_byte(const IntVector &, const ByteVector &data)
{
    return byte_at(data, data.length() - 1);
}

int ean_check_digit(const IntVector &, const ByteVector &data)
{
    int main = 0;
    while (main < data.length() && data.bytes[static_cast<std::size_t>(main)] != ' ')
        ++main;
    if (main < 2)
        return kCheckUnreadable;
    // Weights 3, 1, 3 ... from the digit before the check digit; other bytes keep their place.
    int sum = 0;
    for (int i = main - 2, weight = 3; i >= 0; --i, weight = 4 - weight) {
        const uint8_t b = data.bytes[static_cast<std::size_t>(i)];
        if (b == kUnreadByte)
            return kCheckUnreadable;
        if (is_digit(b))
            sum += weight * (b - '0');
    }
    return '0' + (10 - sum % 10) % 10;
}

int ean_read_check_digit(const IntVector &, const ByteVector &data)
{
    const int L = data.length();
    auto space_at = [&](int i) { return i < L && data.bytes[static_cast<std::size_t>(i)] == ' '; };
    switch (L) {
    case 8: return byte_at(data, 7);
    case 11: case 14: return space_at(8) ? byte_at(data, 7) : kCheckUnreadable;
    case 13: return byte_at(data, 12);
    case 16: case 19: return space_at(13) ? byte_at(data, 12) : kCheckUnreadable;
    default: break;
    }
    if (L >= 9) {
        if (space_at(8))
            return byte_at(data, 7);
        if (L > 13 && space_at(13))
            return byte_at(data, 12);
    }
    return L >= 1 ? byte_at(data, L - 1) : kCheckUnreadable;
}

int addon_parity_pattern(const IntVector &chars, const ByteVector &)
{
    auto set_a = [&](int i) { return (chars.items[static_cast<std::size_t>(i)] & kEanSetABit) != 0 ? 1 : 0; };
    auto unread = [&](int i) { return chars.items[static_cast<std::size_t>(i)] == -1; };
    switch (chars.count()) {
    case 19:
        if (unread(16) || unread(18))
            return kCheckUnreadable;
        return (set_a(16) * 2 + set_a(18)) ^ 3; // a 1 for each set-B digit
    case 25: {
        uint32_t pattern = 0;
        for (int i = 16; i <= 24; i += 2) {
            if (unread(i))
                return kCheckUnreadable;
            pattern = pattern << 1 | static_cast<uint32_t>(set_a(i));
        }
        return ean_parity_index(pattern);
    }
    default:
        return kCheckNotApplicable;
    }
}

int addon_parity_value(const IntVector &chars, const ByteVector &)
{
    auto d = [&](int i) { return chars.items[static_cast<std::size_t>(i)]; };
    switch (chars.count()) {
    case 19:
        if (d(16) == -1 || d(18) == -1)
            return kCheckUnreadable;
        return (2 * d(16) + d(18)) % 4;
    case 25:
        for (int i = 16; i <= 24; i += 2)
            if (d(i) == -1)
                return kCheckUnreadable;
        return (3 * ((d(16) & 15) + (d(20) & 15) + (d(24) & 15)) + 9 * ((d(18) & 15) + (d(22) & 15))) % 10;
    default:
        return kCheckNotApplicable;
    }
}

int code39_mod43_plain(const IntVector &chars, const ByteVector &)
{
    return code39_mod43(chars, false);
}

int code39_mod43_weighted(const IntVector &chars, const ByteVector &)
{
    return code39_mod43(chars, true);
}

int mod10_weighted(const IntVector &, const ByteVector &data)
{
    const int L = data.length();
    if (L < 2)
        return '0';
    int sum = 0;
    for (int i = L - 2, weight = 3; i >= 0; --i, weight = 4 - weight) {
        const uint8_t b = data.bytes[static_cast<std::size_t>(i)];
        if (b == kUnreadByte)
            return kCheckUnreadable;
        sum = (sum + weight * (b - '0')) % 10;
    }
    // A byte that is no digit can make the sum negative; it still names a digit.
    sum = (sum + 10) % 10;
    return sum == 0 ? '0' : '0' + 10 - sum;
}

int gtin14_check_digit(const IntVector &chars, const ByteVector &data)
{
    return data.length() == 14 ? mod10_weighted(chars, data) : kCheckNotApplicable;
}

int gtin14_read_check_digit(const IntVector &, const ByteVector &data)
{
    return data.length() == 14 ? byte_at(data, 13) : kCheckNotApplicable;
}

int codabar_mod16(const IntVector &chars, const ByteVector &)
{
    const int n = chars.count();
    if (n <= 3)
        return kCheckUnreadable;
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        if (i == n - 2) // the check character itself
            continue;
        const int32_t v = chars.items[static_cast<std::size_t>(i)];
        if (v == -1)
            return kCheckUnreadable;
        const int p = position_in(kCodabarAlphabet, v);
        if (p >= 0)
            sum = (sum + p) % 16;
    }
    return sum == 0 ? '0' : kCodabarAlphabet[static_cast<std::size_t>(16 - sum)];
}

int code128_mod103(const IntVector &chars, const ByteVector &)
{
    const int n = chars.count();
    if (n == 0 || chars.items[0] == -1)
        return kCheckUnreadable;
    int sum = chars.items[0] % 103;
    for (int i = 1; i <= n - 3; ++i) {
        const int32_t v = chars.items[static_cast<std::size_t>(i)];
        if (v == -1)
            return kCheckUnreadable;
        sum = (sum + i % 103 * (v % 103)) % 103;
    }
    return sum;
}

int msi_mod10(const IntVector &chars, const ByteVector &)
{
    const int n = chars.count();
    if (n <= 3)
        return kCheckUnreadable;
    // The data are values 1 .. n-3; every other one from the last forms a number that is doubled.
    std::string doubled_from; // its digits, most significant first
    int sum = 0;
    for (int i = 1; i <= n - 3; ++i) {
        const int32_t v = chars.items[static_cast<std::size_t>(i)];
        if (v < 0 || v > 9)
            return kCheckUnreadable;
        if ((n - 3 - i) % 2 == 0)
            doubled_from.push_back(static_cast<char>('0' + v));
        else
            sum += v;
    }
    // The digit sum of twice the number, without a number type of its own: each digit doubled
    // gives its own digits, and a carry adds 1 to the digit before.
    int carry = 0;
    for (auto it = doubled_from.rbegin(); it != doubled_from.rend(); ++it) {
        const int d = 2 * (*it - '0') + carry;
        sum += d % 10;
        carry = d / 10;
    }
    sum += carry;
    return (10 - sum % 10) % 10;
}

int msi_mod11(const IntVector &chars, const ByteVector &)
{
    const int n = chars.count();
    if (n < 4)
        return kCheckUnreadable;
    // Weights 2 to 7 repeating from the last data value.
    int sum = 0;
    int weight = 2;
    for (int i = n - 3; i >= 1; --i) {
        const int32_t v = chars.items[static_cast<std::size_t>(i)];
        if (v == -1)
            return kCheckUnreadable;
        sum = (sum + weight * v) % 11;
        weight = weight == 7 ? 2 : weight + 1;
    }
    return sum;
}

int code93_check_c(const IntVector &chars, const ByteVector &)
{
    return weighted_code_sum(chars, 5, 4, 20, 47);
}

int code93_check_k(const IntVector &chars, const ByteVector &)
{
    return weighted_code_sum(chars, 4, 3, 15, 47);
}

namespace {

int run(CheckDescriptor::Fn fn, const IntVector &chars, const ByteVector &data)
{
    return fn ? fn(chars, data) : kCheckNotApplicable;
}

} // namespace

namespace {

// One check, recorded with `mode` (0 over the characters, 1 over the data bytes). Over the
// characters a check that does not apply is recorded as not made whatever was read.
int check_with(CheckRecord &record, const CheckDescriptor &d, int32_t method, const IntVector &chars,
               const ByteVector &data, int32_t mode)
{
    const bool may_reject = (d.flags & kCheckMayReject) != 0;
    const int computed = method != 0 || may_reject ? run(d.compute, chars, data) : kCheckNotApplicable;
    if (computed == kCheckNotApplicable && (mode == 0 || (method == 0 && !may_reject))) {
        record = {kCheckNotApplicable, kCheckNotApplicable, mode};
        return 0;
    }
    const int read = run(d.read, chars, data);
    if (method != 0 && may_reject && computed != read)
        return -1;
    record = {static_cast<int16_t>(read), static_cast<int16_t>(computed), mode};
    return 0;
}

} // namespace

int check_with_characters(CheckRecord &record, const CheckDescriptor &d, int32_t method, const IntVector &chars,
                          const ByteVector &data)
{
    return check_with(record, d, method, chars, data, 0);
}

int check_with_data(CheckRecord &record, const CheckDescriptor &d, int32_t method, const IntVector &chars,
                    const ByteVector &data)
{
    return check_with(record, d, method, chars, data, 1);
}

} // namespace hbx::linear

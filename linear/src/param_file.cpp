/*
 * Turns the text of a parameter file into changes of a Settings object. Bytes from memory or from
 * a file are cut into pieces at newlines or at the length limit and handed in order to a Reader,
 * which remembers the section of the last header and sends each assignment to that section's
 * handler. Values are written as soon as their line is accepted, so a later line overrides an
 * earlier one. A format number other than 4 ends the reading at once, which makes the place of
 * that line in the file matter.
 */
#include "param_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "symbology.h"

namespace hbx::linear {

namespace {

// Lines are taken in pieces of this many characters; the rest of a longer line is a line of its own.
constexpr std::size_t kPieceLength = 79;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Above the bases used here, so the one comparison with `base` ends a number at any other
    // character.
    return 99;
}

// One integer as the C library's strtol reads it with base 0 (blanks, a sign, then decimal, "0x" hex
// or leading-0 octal), clamped to 32 bits. Advances `p`; nothing when no digit converts.
std::optional<int32_t> read_integer(std::string_view text, std::size_t &p)
{
    std::size_t i = p;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '0') {
        base = 8;
        // The prefix counts as hex only with a hex digit behind it: "0x1F" gives 31, while "0xg"
        // is read as octal 0 and leaves `p` on the x.
        if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && digit_value(text[i + 2]) < 16) {
            base = 16;
            i += 2;
        }
    }
    const std::size_t first = i;
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    while (i < text.size() && digit_value(text[i]) < base) {
        // The cap of 2147483648 is the magnitude of the lowest 32-bit value. Stopping there keeps
        // value * base + digit far inside 64 bits however long the number is, and the final clamp
        // makes it 2147483647 or, with a minus sign, -2147483648.
        value = std::min(value * base + digit_value(text[i]), kLimit);
        ++i;
    }
    if (i == first)
        return std::nullopt;
    p = i;
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Up to `want` integers separated by exactly one character each; stops at the first character
// that does not start a number.
template <std::size_t N>
std::size_t read_values(std::string_view text, std::array<int32_t, N> &out, std::size_t want)
{
    std::size_t n = 0;
    std::size_t p = 0;
    while (n < want) {
        const auto v = read_integer(text, p);
        if (!v)
            break;
        out[n++] = *v;
        // The character is skipped unseen: "1,2" and "1 2" both give two values, but "1 , 2" stops
        // after the first because the comma then stands where a number should start.
        if (p < text.size())
            ++p; // the separator
    }
    return n;
}

bool power_of_two_up_to_1024(int32_t v)
{
    // Clearing the lowest set bit leaves 0 for a power of two: 64 & 63 is 0, 96 & 95 is 64. The
    // lower bound keeps out 0, which would pass that test.
    return v >= 1 && v <= 1024 && (v & (v - 1)) == 0;
}

enum class Section { kIgnored, kVersion, kGeneral, kSymbology };

class Reader {
public:
    explicit Reader(Settings &s) : s_(s) {}

    // Takes one piece; false when reading must stop.
    bool line(std::string_view piece);
    // Another format sets both flags, so `stopped_` has to be asked first.
    int result() const { return stopped_ ? kParamFileOtherFormat : version_seen_ ? kParamFileRead : kParamFileFailed; }

private:
    void header(std::string_view name);
    void general_key(std::string_view key, std::string_view value);
    void symbology_key(std::string_view key, std::string_view value);
    bool version_key(std::string_view key, std::string_view value);

    Settings &s_;
    Section section_ = Section::kIgnored;
    int symbology_ = 0;
    bool version_seen_ = false;
    bool stopped_ = false;
};

bool Reader::line(std::string_view piece)
{
    std::size_t start = 0;
    while (start < piece.size() && is_blank(piece[start]))
        ++start;
    if (start < piece.size() && piece[start] == ';')
        return true;
    const std::size_t open = piece.find('[');
    const std::size_t close = piece.find(']');
    // Tested before '=', so a line with a bracketed name is a header even when it also holds an
    // assignment; text outside the brackets is dropped.
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
        header(piece.substr(open + 1, close - open - 1));
        return true;
    }
    const std::size_t eq = piece.find('=', start);
    if (eq == std::string_view::npos)
        return true;
    // Leading blanks are gone but those before '=' stay in the key, so "enable =1" matches no key.
    const std::string_view key = piece.substr(start, eq - start);
    const std::string_view value = piece.substr(eq + 1);
    switch (section_) {
    case Section::kIgnored:
        break;
    case Section::kVersion:
        return version_key(key, value);
    case Section::kGeneral:
        general_key(key, value);
        break;
    case Section::kSymbology:
        symbology_key(key, value);
        break;
    }
    return true;
}

void Reader::header(std::string_view name)
{
    // An unknown name leaves its keys ignored instead of adding them to the section before. Names
    // must match exactly, in case and blanks.
    section_ = Section::kIgnored;
    if (name == "Version") {
        section_ = Section::kVersion;
    } else if (name == "General") {
        section_ = Section::kGeneral;
    } else {
        for (int i = 0; i < kSymbologyCount; ++i)
            if (name == kSymbologyNames[static_cast<std::size_t>(i)]) {
                section_ = Section::kSymbology;
                symbology_ = i;
            }
    }
}

bool Reader::version_key(std::string_view key, std::string_view value)
{
    if (key != "fileformat")
        return true;
    std::array<int32_t, 1> v{0}; // an empty value counts as 0
    read_values(value, v, 1);
    version_seen_ = true;
    if (v[0] != 4) {
        stopped_ = true;
        return false;
    }
    return true;
}

void Reader::general_key(std::string_view key, std::string_view value)
{
    std::array<int32_t, kSymbologyCount> v{};
    if (key == "decorder" || key == "dorder") {
        const bool symbologies = key == "decorder";
        // A short list changes nothing; values past the needed number are not read.
        if (read_values(value, v, v.size()) < v.size())
            return;
        // The orders index the symbology table and the edge methods: a value outside them would
        // reach past both, so such a line is not taken at all.
        const int lo = symbologies ? 0 : 1;
        const int hi = symbologies ? 8 : 9;
        if (!std::all_of(v.begin(), v.end(), [&](int32_t x) { return x >= lo && x <= hi; }))
            return;
        (symbologies ? s_.decorder : s_.dorder) = v;
        return;
    }
    for (int i = 0; i < kSettingCount; ++i) {
        if (i == kNoSetting6 || key != kGeneralKeys[static_cast<std::size_t>(i)])
            continue;
        if (read_values(value, v, 1) < 1)
            return;
        // Keeps the low 16 bits: 70000 becomes 4464 and -1 becomes 65535.
        if (i == kTimeout)
            v[0] = static_cast<uint16_t>(v[0]);
        // Sub-sample edge fractions are found by masking with timerdiv - 1.
        if (i == kTimerdiv && !power_of_two_up_to_1024(v[0]))
            return;
        s_.general[static_cast<std::size_t>(i)] = v[0];
        return;
    }
}

void Reader::symbology_key(std::string_view key, std::string_view value)
{
    SymbologySettings &s = s_.symbology(symbology_);
    std::array<int32_t, 5> v{};
    // A key needs its full number of values; with fewer, the setting keeps its old content.
    auto take = [&](std::size_t n) { return read_values(value, v, n) >= n; };
    if (key == "enable" && take(1)) {
        // The lowest bit decides, so 2 clears the option as 0 does; the other option bits are
        // kept.
        s.options = static_cast<uint8_t>((s.options & ~kOptionEnable) | (v[0] & 1));
    } else if (key == "start" && take(3)) {
        s.start = pack_start(s.start, v[0], v[1], v[2]);
    } else if (key == "struc" && take(5)) {
        s.struc = pack_struc(s.struc, v);
    } else if (key == "cdmthd" && take(2)) {
        s.cdmthd = {v[0], v[1]};
    } else if (key == "length" && take(2)) {
        s.length_min = static_cast<uint16_t>(v[0]);
        s.length_max = static_cast<uint16_t>(v[1]);
    } else if (key == "fmterr" && take(1)) {
        s.options = static_cast<uint8_t>((s.options & ~kOptionFmterr) | ((v[0] & 1) << 1));
    } else if (key == "flags" && take(1)) {
        s.flags = v[0];
    }
}

// Feeds `next` (a source of bytes: -1 at the end, -2 on a read error) to the reader piece by piece.
template <class Next>
int read_pieces(Settings &settings, Next next)
{
    Reader reader(settings);
    std::array<char, kPieceLength> piece{};
    std::size_t n = 0;
    for (;;) {
        const int c = next();
        if (c == -2)
            return kParamFileFailed;
        if (c >= 0)
            piece[n++] = static_cast<char>(c);
        // The newline belongs to its piece and counts towards the limit. The end of the input also
        // closes a piece, so a last line without a newline is taken.
        if (c < 0 || c == '\n' || n == piece.size()) {
            if (n > 0 && !reader.line({piece.data(), n}))
                break;
            n = 0;
            if (c < 0)
                break;
        }
    }
    return reader.result();
}

} // namespace

int read_param_text(Settings &settings, std::span<const uint8_t> bytes)
{
    std::size_t i = 0;
    return read_pieces(settings, [&]() -> int { return i < bytes.size() ? bytes[i++] : -1; });
}

int read_param_ini(Settings &settings, const char *path)
{
    if (!path)
        return kParamFileFailed;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(path, "rb"), std::fclose);
    if (!f)
        return kParamFileFailed;
    std::FILE *fp = f.get();
    return read_pieces(settings, [fp]() -> int {
        const int c = std::getc(fp);
        // getc answers EOF for the end and for an error alike; ferror tells them apart, so a
        // broken read is not taken for a complete file.
        if (c == EOF)
            return std::ferror(fp) ? -2 : -1;
        return c;
    });
}

} // namespace hbx::linear

// A text (UTF-8, such as a file's name) made safe to print on one line of a log or of the standard
// error: its control characters named («LF», «CR», «0x7F»), and the characters a reader may take for a
// line break or that reorder the line (C1 controls, line and paragraph separators, bidirectional marks,
// embeddings, overrides and isolates) by their code point («U+200F»), as the program's standard output
// prints names and messages. A byte that is no part of a UTF-8 character is named («0xFF»), so that
// nothing of the name is lost.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace hbx {

namespace detail {

inline bool breaks_or_reorders_the_line(uint32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The length of the UTF-8 character at the start of s and its code point; 0 when s starts with a
// byte that is no part of one (overlong forms, surrogates and values past U+10FFFF included).
inline size_t utf8_char(std::string_view s, uint32_t &cp)
{
    const auto b = [&s](size_t i) { return uint8_t(s[i]); };
    const uint8_t lead = b(0);
    size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || n > s.size())
        return 0;
    cp = n == 1 ? lead : n == 2 ? lead & 0x1Fu : n == 3 ? lead & 0x0Fu : lead & 0x07u;
    for (size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i) & 0x3Fu);
    }
    static constexpr std::array<uint32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace detail

inline std::string one_line_text(std::string_view text)
{
    static constexpr std::array<const char *, 32> kControls = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT",  "LF", "VT",  "FF", "CR", "SO", "SI",
        "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        uint32_t cp = 0;
        const size_t n = detail::utf8_char(text, cp);
        char named[16];
        if (n == 0)
            std::snprintf(named, sizeof named, "0x%02X", unsigned(uint8_t(text[0])));
        else if (cp < 32)
            std::snprintf(named, sizeof named, "%s", kControls[cp]);
        else if (cp == 127)
            std::snprintf(named, sizeof named, "0x7F");
        else if (detail::breaks_or_reorders_the_line(cp))
            std::snprintf(named, sizeof named, "U+%04X", unsigned(cp));
        else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
            continue;
        }
        out.append("\xC2\xAB").append(named).append("\xC2\xBB"); // « »
        text.remove_prefix(n == 0 ? 1 : n);
    }
    return out;
}

} // namespace hbx

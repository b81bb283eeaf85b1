// Texts of character values by symbology. Function characters and unread values are written as
// the escaped message writes them (a backslash and a digit or "?"), so a lone backslash character
// is doubled to stay readable.
#include "char_texts.h"

#include <cstdio>

#include "symbology.h"

namespace hbx::linear {

namespace {

std::string format(const char *fmt, auto... args)
{
    char buf[48];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    return std::string(buf, n > 0 ? std::size_t(n) : 0);
}

std::string hex2(int32_t v) { return format("%.2x", static_cast<unsigned>(v)); }

std::string ean_text(int32_t v)
{
    if ((v & 0xF) <= 9 && v != -1) {
        static constexpr char kParity[4] = {'b', 'a', 'd', 'c'};
        const char set = (v & 0xC0) ? '?' : kParity[(v >> 4) & 3];
        return format("%d%c", v & 0xF, set);
    }
    switch (v) {
    case 42: return "<||";
    case 43: return "||";
    case 44: return "||>";
    case 45: return "|||>";
    case 46: return "+";
    case 47: return ".";
    case 58: return "";
    case -1: return "???";
    default: return hex2(v);
    }
}

std::string code39_codabar_text(int32_t v)
{
    return v == -1 ? "\\?" : std::string(1, static_cast<char>(v));
}

std::string itf_text(int32_t v)
{
    switch (v) {
    case 10: return "Start";
    case 11: return "Stop";
    case -1: return "\\?";
    default: return hex2(v);
    }
}

std::string msi_text(int32_t v)
{
    switch (v) {
    case '{': return "Start";
    case '}': return "Stop";
    case -1: return "\\?";
    default: return format("%d", v);
    }
}

std::string plain_text(int32_t v) { return v == -1 ? "\\?" : hex2(v); }

enum CodeSet { kSetA, kSetB, kSetC };

// One Code 128 value read in `set`; `next` becomes the set of the following character.
std::string code128_char(int32_t c, CodeSet set, CodeSet &next, bool &shift)
{
    next = set;
    shift = false;
    if (c == -1)
        return "\\?";
    if (set == kSetC) {
        if (c >= 0 && c <= 99)
            return format("%.2d", c);
    } else if (c >= 0 && c <= 95) {
        if (set == kSetA && c >= 64)
            return std::string(1, static_cast<char>(c - 64));
        return std::string(1, static_cast<char>(c + 32));
    }
    switch (c) {
    case 96: return "\\3";
    case 97: return "\\2";
    case 98:
        shift = true;
        return "Shift";
    case 99:
        next = kSetC;
        return "SubsetC";
    case 100:
        if (set == kSetB)
            return "\\4";
        next = kSetB;
        return "SubsetB";
    case 101:
        if (set == kSetA)
            return "\\4";
        next = kSetA;
        return "SubsetA";
    case 102: return "\\1";
    case 103:
    case 104:
    case 105: return "BadStart";
    case 106: return "Stop";
    case 107: return "StopRev";
    case 209:
        if (set == kSetC)
            return "V>>";
        break;
    default: break;
    }
    static constexpr const char *kOther[3] = {"A(%d)", "B(%d)", "C(%d)"};
    return format(kOther[set], c);
}

void code128_texts(std::vector<std::string> &out, std::span<const int32_t> values)
{
    CodeSet set = kSetA;
    switch (values[0]) {
    case 103: out.emplace_back("StartA"); break;
    case 104: out.emplace_back("StartB"); set = kSetB; break;
    case 105: out.emplace_back("StartC"); set = kSetC; break;
    case 208: out.emplace_back("<<V"); set = kSetC; break;
    default: out.push_back(format("BadStart(%d)", values[0])); break;
    }
    bool shifted = false; // the current character is read in the shifted set
    CodeSet before_shift = set;
    for (std::size_t i = 1; i < values.size(); ++i) {
        CodeSet next;
        bool shift;
        out.push_back(code128_char(values[i], set, next, shift));
        if (shifted) {
            set = before_shift;
            shifted = false;
        } else if (shift && set != kSetC) {
            before_shift = set;
            set = set == kSetA ? kSetB : kSetA;
            shifted = true;
        } else {
            set = next;
        }
    }
    for (std::string &t : out)
        if (t == "\\")
            t = "\\\\";
}

std::string databar_text(int32_t item)
{
    const uint32_t u = static_cast<uint32_t>(item);
    const uint32_t v = u & 0xFFFFFFu;
    if (item == -1)
        return "???";
    std::string t;
    if (v == 0xFFFFFFu)
        t = "|"; // an end guard, colour-marked like any other item
    else if (v == 0xFFFFFDu)
        t = "!";
    else if (v == 0xFFFFFEu)
        t = "|+";
    else {
        const bool reverse = (u & (1u << 29)) != 0;
        const bool finder = (u & (1u << 31)) != 0;
        if (u & (1u << 28)) {
            if (finder)
                t = reverse ? format("<%c2", 'A' + int(u & 0xFF)) : format("%c1>", 'A' + int(u & 0xFF));
            else
                t = reverse ? format("<%d", int(v)) : format("%d>", int(v));
        } else {
            std::string kind = finder ? "F" : "";
            if (u & (1u << 27))
                kind += "L";
            t = reverse ? format("<%s%d", kind.c_str(), int(v)) : format("%s%d>", kind.c_str(), int(v));
        }
    }
    if (u & (1u << 30))
        t.insert(0, ".");
    return t;
}

std::string pdf417_text(int32_t a)
{
    if (a < 0)
        return "???";
    switch ((a >> 13) & 3) {
    case 1: return format("[%02d]", a & 0x3FF);
    case 2: return format("|%02d|", a & 0x3FF);
    case 3: return format("%d", a);
    default: break;
    }
    if (a == 929)
        return "START";
    if (a == 930)
        return "STOP";
    return format("%1d:%03d", (a >> 10) & 7, a & 0x3FF);
}

} // namespace

std::vector<std::string> char_texts(int symbology, std::span<const int32_t> values)
{
    std::vector<std::string> out;
    if (values.empty())
        return out;
    out.reserve(values.size());
    if (symbology == kCode128) {
        code128_texts(out, values);
        return out;
    }
    for (const int32_t v : values) {
        switch (symbology) {
        case kEanUpc: out.push_back(ean_text(v)); break;
        case kCode39:
        case kCodabar: out.push_back(code39_codabar_text(v)); break;
        case kItf: out.push_back(itf_text(v)); break;
        case kDataBar: out.push_back(databar_text(v)); break;
        case kMsi: out.push_back(msi_text(v)); break;
        case kPdf417: out.push_back(pdf417_text(v)); break;
        default: out.push_back(plain_text(v)); break;
        }
    }
    return out;
}

} // namespace hbx::linear

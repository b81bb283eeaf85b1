#include "hex_file.h"

namespace hbx::reader {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The record's bytes after the ':'; empty with `why` set when it is not well formed.
std::vector<uint8_t> record_bytes(std::string_view token, std::string &why)
{
    if (token.front() != ':') {
        why = "record does not start with ':'";
        return {};
    }
    const std::string_view digits = token.substr(1);
    if (digits.size() < 10 || digits.size() % 2 != 0) {
        why = "record too short or of odd length";
        return {};
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int hi = hex_digit(digits[i]), lo = hex_digit(digits[i + 1]);
        if (hi < 0 || lo < 0) {
            why = "not a hexadecimal digit";
            return {};
        }
        bytes.push_back(uint8_t(hi << 4 | lo));
    }
    if (bytes.size() != size_t(bytes[0]) + 5) {
        why = "length does not match the byte count";
        return {};
    }
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = uint8_t(sum + b);
    if (sum != 0) {
        why = "bad checksum";
        return {};
    }
    return bytes;
}

} // namespace

HexFile parse_hex(std::string_view text)
{
    HexFile file;
    const auto fail = [&](HexFile::Status status, size_t line, std::string why) {
        file.status = status;
        file.bad_line = line;
        file.why = std::move(why);
        file.records.clear();
        return file;
    };
    size_t pos = 0, line = 0;
    bool ended = false;
    while (!ended) {
        while (pos < text.size() && is_space(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        size_t end = pos;
        while (end < text.size() && !is_space(text[end]))
            ++end;
        const std::string_view token = text.substr(pos, end - pos);
        pos = end;
        ++line;
        if (token.size() >= kHexTokenLimit)
            return fail(HexFile::Status::line_too_long, line, "line too long");
        std::string why;
        const std::vector<uint8_t> bytes = record_bytes(token, why);
        if (bytes.empty())
            return fail(HexFile::Status::bad_record, line, why);
        const size_t count = bytes[0];
        const uint16_t address = uint16_t(bytes[1] << 8 | bytes[2]);
        const uint8_t type = bytes[3];
        switch (type) {
        case 0x00:
            if (size_t(address) + count > 0x10000)
                return fail(HexFile::Status::bad_record, line, "data past 64 KiB");
            if (count > 0)
                file.records.push_back({address, std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 4 + long(count))});
            break;
        case 0x01:
            ended = true;
            break;
        case 0x02:
        case 0x04:
            // The controller's RAM lies below 64 KiB: only an upper address of 0 makes sense.
            if (count != 2 || bytes[4] != 0 || bytes[5] != 0)
                return fail(HexFile::Status::bad_record, line, "extended address above 64 KiB");
            break;
        case 0x03:
        case 0x05:
            break; // start addresses mean nothing to a controller started by its CPU register
        default:
            return fail(HexFile::Status::bad_record, line, "unknown record type");
        }
    }
    if (!ended)
        return fail(HexFile::Status::bad_record, line + 1, "no end-of-file record");
    return file;
}

} // namespace hbx::reader

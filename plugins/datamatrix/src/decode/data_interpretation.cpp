/*
 * Decodes ECC 200 data codewords into message bytes, and in parallel into segments labelled with
 * the encodation mode. A dispatch loop picks a decoder by mode_, and the decoders share cursor_,
 * which counts the codewords consumed so far. ASCII is the home mode: its decoder returns after
 * setting a latched mode, while the other decoders set mode_ back to ASCII before they return.
 * Bytes reach the message through append(); ECI numbers go to the segments alone. interpret()
 * resets the state first, so one object can decode several symbols in turn.
 */
#include "decode/data_interpretation.h"

#include "core/dmx_status.h"

#include <array>
#include <cstdio>

namespace hbx::dmx {

namespace {

constexpr uint8_t kBackslash = 92;

// ISO/IEC 16022 Annex B: the 255-state randomising of Base256 codewords, undone.
uint8_t unrandomise255(unsigned codeword, size_t position)
{
    // position counts from 1. At position 1 the pseudo-random value is 149 + 1 = 150, so codeword
    // 10 gives 10 - 150 + 256 = 116. Adding 256 keeps the left side of the remainder from going
    // negative.
    const int pseudo = static_cast<int>((149 * position) % 255) + 1;
    return static_cast<uint8_t>((static_cast<int>(codeword) - pseudo + 256) % 256);
}

} // namespace

std::string_view encodationModeName(int mode)
{
    // The order must follow the EncodationMode values, since the mode is used directly as the
    // index.
    static constexpr std::array<std::string_view, 9> names{"ASCII", "C40",   "Text",    "X12", "EDIFACT",
                                                           "Base256", "Macro", "Numeric", "ECI"};
    return mode >= 0 && mode < static_cast<int>(names.size()) ? names[static_cast<size_t>(mode)] : "";
}

Status DMXInterpreter::interpret(std::span<const uint8_t> dataCodewords)
{
    message_.clear();
    segments_.clear();
    data_ = dataCodewords;
    cursor_ = 0;
    mode_ = ModeAscii;
    variant_ = 1;
    structuredAppend_ = 0;
    fnc1Position_ = 0;
    endOfData_ = false;
    macro_ = false;
    // The codewords belong to the caller: keep no view of them past this call.
    struct Release {
        std::span<const uint8_t>& data;
        ~Release() { data = {}; }
    } release{data_};
    return run();
}

Result<uint8_t> DMXInterpreter::nextCodeword()
{
    if (atEnd())
        return StatusBadCodewords;
    return data_[cursor_++];
}

Status DMXInterpreter::run()
{
    // A pad codeword sets endOfData_ and stops the loop even though codewords remain. The macro
    // trailer below is added only after a decode without error, because the error paths return
    // from inside the loop.
    while (!atEnd() && !endOfData_) {
        switch (mode_) {
        case ModeAscii: DMX_TRY(ascii()); break;
        case ModeC40:
        case ModeText:
        case ModeX12: DMX_TRY(c40TextX12()); break;
        case ModeEdifact: DMX_TRY(edifact()); break;
        case ModeBase256: DMX_TRY(base256()); break;
        default: return StatusBadCodewords;
        }
    }
    if (macro_) {
        // ISO/IEC 16022 5.2.6: the macro trailer (RS EOT) closes the message.
        mode_ = ModeMacro;
        append(30, ModeMacro);
        append(4, ModeMacro);
    }
    return StatusOk;
}

void DMXInterpreter::append(uint8_t byte, int mode)
{
    message_.push_back(byte);
    // A new segment starts when the mode differs from the last one, so "A" followed by the digit
    // pair 12 gives an ASCII segment and a Numeric one.
    if (segments_.empty() || segments_.back().mode != mode)
        segments_.push_back({mode, {}});
    segments_.back().bytes.push_back(byte);
}

void DMXInterpreter::appendData(uint8_t byte, int mode)
{
    append(byte, mode);
    // Doubling lets a reader of the message tell a data backslash from the backslash and "1" that
    // stand for FNC1.
    if (byte == kBackslash)
        append(kBackslash, mode);
}

void DMXInterpreter::appendFnc1(int mode)
{
    append(kBackslash, mode);
    append('1', mode);
}

void DMXInterpreter::fnc1AtPosition(size_t position)
{
    // The first FNC1 that counts fixes the position, so variant_ is raised for it once.
    if (fnc1Position_ != 0)
        return;
    // FNC1 first in the data (after a Structured Append header) marks GS1 or an industry format;
    // second position, an AIM application indicator.
    const size_t first = structuredAppend_ ? 5 : 1;
    if (position == first) {
        variant_ += 1;
        fnc1Position_ = 1;
    } else if (position == first + 1) {
        variant_ += 2;
        fnc1Position_ = 2;
    }
}

Status DMXInterpreter::ascii()
{
    bool upperShift = false;
    while (!atEnd()) {
        DMX_ASSIGN(const uint8_t c, nextCodeword());
        // A zero codeword is skipped without using up a pending Upper Shift.
        if (c == 0)
            continue;
        if (upperShift) {
            // ASCII codewords are the character plus 1 and Upper Shift adds 128, hence + 127:
            // codeword 66 gives 193, which is 'A' + 128.
            appendData(static_cast<uint8_t>((c + 127) % 256), ModeAscii);
            upperShift = false;
            continue;
        }
        if (c <= 128) {
            appendData(static_cast<uint8_t>(c - 1), ModeAscii);
        } else if (c == 129) {
            // Returning alone would let run() enter ASCII again and read the padding as data; the
            // flag ends that loop too.
            endOfData_ = true;
            return StatusOk;
        } else if (c <= 229) {
            // Codewords 130 to 229 are the pairs 00 to 99: 142 gives 12, appended as '1' and '2'.
            const int pair = c - 130;
            append(static_cast<uint8_t>('0' + pair / 10), ModeNumeric);
            append(static_cast<uint8_t>('0' + pair % 10), ModeNumeric);
        } else {
            switch (c) {
            case 230: mode_ = ModeC40; return StatusOk;
            case 231: mode_ = ModeBase256; return StatusOk;
            case 232:
                appendFnc1(ModeAscii);
                // cursor_ has already moved past the FNC1, so it equals that codeword's position
                // counted from 1.
                fnc1AtPosition(cursor_);
                break;
            case 233:
                // Structured Append: symbol sequence and two file identification codewords.
                structuredAppend_ = 1;
                // The three codewords are read and dropped; they reach neither the message nor the
                // segments.
                for (int i = 0; i < 3; ++i)
                    DMX_TRY(nextCodeword());
                break;
            case 234: break; // Reader Programming
            case 235: upperShift = true; break;
            case 236:
            case 237: {
                // ISO/IEC 16022 5.2.6: macro header [)> RS 05|06 GS.
                static constexpr std::array<uint8_t, 5> head{91, 41, 62, 30, '0'};
                for (uint8_t b : head)
                    append(b, ModeMacro);
                append(c == 236 ? '5' : '6', ModeMacro);
                append(29, ModeMacro);
                // Makes run() append the matching trailer once all data is decoded.
                macro_ = true;
                break;
            }
            case 238: mode_ = ModeX12; return StatusOk;
            case 239: mode_ = ModeText; return StatusOk;
            case 240: mode_ = ModeEdifact; return StatusOk;
            case 241: eci(); break;
            default: break; // 242 .. 255 have no meaning in ASCII
            }
        }
    }
    return StatusOk;
}

void DMXInterpreter::eci()
{
    // Variants 1 to 3 become 4 to 6. The test keeps a second ECI from raising the value again, and
    // the raise happens before the number is checked.
    if (variant_ <= 3)
        variant_ += 3;
    // ISO/IEC 16022 5.4.2: one to three codewords carry the ECI assignment number.
    auto next = [this](int& out) {
        if (atEnd())
            return false;
        out = data_[cursor_++];
        return true;
    };
    int c1 = 0, c2 = 0, c3 = 0;
    // A truncated or invalid number just returns: no segment is written, and ASCII decoding goes
    // on after the codewords already read.
    if (!next(c1) || c1 == 0 || c1 >= 208)
        return;
    long value;
    if (c1 <= 127) {
        value = c1 - 1;
    } else if (c1 <= 191) {
        if (!next(c2) || c2 < 1 || c2 > 254)
            return;
        // The offsets make the ranges join: 127 alone gives 126, the pair 128, 1 gives 127, the
        // pair 191, 254 gives 16382, and 192, 1, 1 gives 16383.
        value = (c1 - 128) * 254L + (c2 - 1) + 127;
    } else {
        if (!next(c2) || c2 < 1 || c2 > 254)
            return;
        if (!next(c3) || c3 < 1 || c3 > 254)
            return;
        value = (c1 - 192) * 64516L + (c2 - 1) * 254L + (c3 - 1) + 16383;
    }
    char digits[16];
    // Pads with zeros to at least six digits, so the single codeword 10 becomes "000009".
    const int n = std::snprintf(digits, sizeof digits, "%.6ld", value);
    if (segments_.empty() || segments_.back().mode != ModeEci)
        segments_.push_back({ModeEci, {}});
    for (int i = 0; i < n; ++i)
        segments_.back().bytes.push_back(static_cast<uint8_t>(digits[i]));
}

Status DMXInterpreter::c40TextX12()
{
    // ISO/IEC 16022 5.2.5: each codeword pair carries three values.
    std::vector<int> values;
    // A single leftover codeword cannot form a pair and is left for the ASCII decoder.
    while (remaining() >= 2 && data_[cursor_] != 254) {
        const unsigned c1 = data_[cursor_++];
        const unsigned c2 = data_[cursor_++];
        // Codewords 91, 11 give v = 23306, which splits into 14, 22, 26, or "AIM" in C40. The
        // largest valid v is 63999, the triple 39, 39, 39.
        const unsigned v = c1 * 256 + c2 - 1;
        if (c1 * 256 + c2 == 0 || v > 63999)
            return StatusBadCodewords;
        values.push_back(static_cast<int>(v / 1600));
        values.push_back(static_cast<int>((v / 40) % 40));
        values.push_back(static_cast<int>(v % 40));
    }
    if (!atEnd() && data_[cursor_] == 254)
        ++cursor_;
    // Keeps the current mode for the segments and character sets, because mode_ already goes back
    // to ASCII for whatever follows.
    const int mode = mode_;
    mode_ = ModeAscii;

    if (mode == ModeX12) {
        for (int v : values) {
            uint8_t b;
            if (v == 0) b = 13;
            else if (v == 1) b = '*';
            else if (v == 2) b = '>';
            else if (v == 3) b = ' ';
            else if (v <= 13) b = static_cast<uint8_t>('0' + v - 4);
            else b = static_cast<uint8_t>('A' + v - 14);
            appendData(b, mode);
        }
        return StatusOk;
    }

    // shift names the character set of the next value and upper waits for the next emitted
    // character. Both live outside the loop, so a shift may end one triple and apply to the first
    // value of the next.
    int shift = 0;
    bool upper = false;
    auto emit = [&](int b) {
        if (upper) {
            b += 128;
            upper = false;
        }
        appendData(static_cast<uint8_t>(b), mode);
    };
    for (int v : values) {
        switch (shift) {
        case 0:
            if (v <= 2) {
                shift = v + 1;
                // Skips the reset at the end of the loop, which would cancel the shift just
                // selected. A shift that ends the list emits nothing.
                continue;
            }
            if (v == 3) emit(' ');
            else if (v <= 13) emit('0' + v - 4);
            else emit((mode == ModeC40 ? 'A' : 'a') + v - 14);
            break;
        case 1:
            if (v >= 32)
                return StatusBadCodewords;
            emit(v);
            break;
        case 2:
            // Shift 2 covers the punctuation in three runs: 0 to 14 give 33 to 47, 15 to 21 give
            // 58 to 64, and 22 to 26 give 91 to 95.
            if (v <= 14) emit(33 + v);
            else if (v <= 21) emit(58 + v - 15);
            else if (v <= 26) emit(91 + v - 22);
            else if (v == 27) {
                if (upper) {
                    emit(29); // FNC1 under Upper Shift reads as GS + 128
                } else {
                    appendFnc1(mode);
                }
            } else if (v == 30) {
                upper = true;
            } else {
                return StatusBadCodewords;
            }
            break;
        default:
            if (v >= 32)
                return StatusBadCodewords;
            // Shift 3 holds the letter case that the basic set lacks: value 1 is 'a' in C40 and
            // 'A' in Text.
            if (mode == ModeC40) emit(96 + v);
            else if (v == 0) emit(96);
            else if (v <= 26) emit('A' + v - 1);
            else emit(123 + v - 27);
            break;
        }
        shift = 0;
    }
    return StatusOk;
}

Status DMXInterpreter::edifact()
{
    mode_ = ModeAscii;
    // ISO/IEC 16022 5.2.8: three codewords carry four 6-bit values; value 31 unlatches.
    while (remaining() >= 3) {
        const uint32_t bits = (uint32_t{data_[cursor_]} << 16) | (uint32_t{data_[cursor_ + 1]} << 8) |
                              data_[cursor_ + 2];
        for (int i = 0; i < 4; ++i) {
            const uint32_t v = (bits >> (18 - 6 * i)) & 63u;
            if (v == 31) {
                const int lastBit = 6 * i + 5;         // bit index from the most significant
                const int codewords = lastBit / 8 + 1; // codewords holding the unlatch
                // Bits left in the codeword after the unlatch, which must be zero. An unlatch as
                // second value ends at bit 11, so it uses 2 codewords and leaves 16 - 12 = 4 bits.
                const int rest = 8 * codewords - 6 * (i + 1);
                if (((bits >> (24 - 8 * codewords)) & ((1u << rest) - 1)) != 0)
                    return StatusBadCodewords;
                cursor_ += static_cast<size_t>(codewords);
                return StatusOk;
            }
            // Values with bit 32 set stand for themselves; the others lie 64 higher, so 1 gives
            // 'A'.
            appendData(static_cast<uint8_t>(v & 32 ? v : v + 64), ModeEdifact);
        }
        cursor_ += 3;
    }
    return StatusOk;
}

Status DMXInterpreter::base256()
{
    mode_ = ModeAscii;
    // Each codeword is unrandomised at its own position, known once it has been read.
    DMX_ASSIGN(const uint8_t c1, nextCodeword());
    const unsigned d1 = unrandomise255(c1, cursor_);
    size_t length;
    if (d1 == 0) {
        // Length 0 means that the field runs to the last codeword.
        length = remaining();
    } else if (d1 <= 249) {
        length = d1;
    } else {
        DMX_ASSIGN(const uint8_t c2, nextCodeword());
        const unsigned d2 = unrandomise255(c2, cursor_);
        // Two-codeword lengths start at 250: d1 = 250 with d2 = 0 gives 250, and d1 = 251 with d2
        // = 5 gives 505.
        length = 250 * (d1 - 249) + d2;
    }
    for (size_t i = 0; i < length; ++i) {
        // A length beyond the data fails here with StatusBadCodewords; the bytes already appended
        // stay in the message.
        DMX_ASSIGN(const uint8_t c, nextCodeword());
        appendData(unrandomise255(c, cursor_), ModeBase256);
    }
    return StatusOk;
}

} // namespace hbx::dmx

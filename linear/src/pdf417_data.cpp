/*
 * Turns the corrected codewords of one symbol into message bytes, or for a composite component
 * into its GS1 element string. pdf417_decode_codewords derives the kind and the number of data
 * codewords from an information word, range-checks them and sends them down one of two paths.
 * Plain symbols go through the compaction decoding into a work vector that replaces the caller's
 * bytes on success. Composite ones become a bit string for the GS1 decoder, by base 928 for CC-A
 * and by the same compaction decoding for CC-B and CC-C. In that decoding control codewords set
 * the mode, and the data codewords between them are decoded run by run.
 */
#include "pdf417_data.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <hbx/bigint.h>

#include "gs1_compressed.h"
#include "pdf417_rows.h"

namespace hbx::linear {

namespace {

constexpr int kTextLatch = 900, kByteLatch = 901, kNumericLatch = 902, kByteLatch6 = 924;
constexpr int kByteShift = 913, kReaderInit = 921, kLinkage = 920;
constexpr int kMacroTerminator = 922, kMacroOptional = 923, kMacroBegin = 928;
constexpr int kEciUser = 925, kEciGeneral = 926, kEciCharset = 927;
constexpr int kMicroHeader05 = 916, kMicroHeader06 = 917;

// kPassedOver fills the place of a codeword that is consumed without being interpreted: an ECI
// codeword and its parameters, whatever follows a macro codeword, and a MicroPDF417 first codeword
// below 900.
constexpr uint8_t kMacroBlock = 0x81, kReaderInitByte = 0x82, kPassedOver = 0xFF;
constexpr uint8_t kRs = 0x1E, kGs = 0x1D, kEot = 0x04;

// The element string of a component is at most what its bits can say; this bounds the decode.
constexpr std::size_t kElementStringLimit = 4096;

enum Mode { kText, kByte, kByte6, kNumeric };
enum SubMode : uint8_t { kUpper, kLower, kMixed, kPunct };

// Text sub-mode tables, rows upper, lower, mixed, punctuation. Control entries have bit 7 set, bit 6
// for a shift, and the target sub-mode in bits 0-1.
constexpr uint8_t latch(SubMode s)
{
    return static_cast<uint8_t>(0x80 | s);
}
constexpr uint8_t shift(SubMode s)
{
    return static_cast<uint8_t>(0xC0 | s);
}
// The rows are 30 wide because a text codeword below 900 splits into c / 30 and c % 30, both at
// most 29, so the lookup needs no bounds check. The row order is that of SubMode.
constexpr std::array<std::array<uint8_t, 30>, 4> kSubModes{{
    {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
     'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', ' ', latch(kLower), latch(kMixed), shift(kPunct)},
    {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
     'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', ' ', shift(kUpper), latch(kMixed), shift(kPunct)},
    {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '&', '\r', '\t', ',', ':',
     '#', '-', '.', '$', '/', '+', '%', '*', '=', '^', latch(kPunct), ' ', latch(kLower), latch(kUpper),
     shift(kPunct)},
    {';', '<', '>', '@', '[', '\\', ']', '_', '`', '~', '!', '\r', '\t', ',', ':',
     '\n', '-', '.', '$', '/', '"', '|', '*', '(', ')', '?', '{', '}', '\'', latch(kUpper)},
}};

bool is_control(uint8_t entry)
{
    return (entry & 0x80) != 0;
}

// Control-codeword classes.
bool not_allowed_first(int c)
{
    return (c >= 903 && c <= 912) || c == 914 || c == 915;
}
bool is_micro_header(int c)
{
    return c == kMicroHeader05 || c == kMicroHeader06;
}
bool is_byte_latch(int c)
{
    return c == kByteLatch || c == kByteLatch6;
}

// Borrows the output and the codewords, so both must outlive it. Mode and sub-mode carry over from
// one run of data codewords to the next, and what a failed decode has already pushed stays in the
// output.
class Decoder {
public:
    Decoder(ByteVector &out, std::span<const int> cw, int kind) : out_(out), cw_(cw), kind_(kind) {}

    // Decodes from `i` in `mode` (text sub-mode `s`); with `stop_at_control` the decoding ends before
    // the first control codeword from index `control_from` on.
    int run(std::size_t i, Mode mode, SubMode s, std::size_t control_from, bool stop_at_control)
    {
        mode_ = mode;
        sub_ = s;
        const std::size_t n = cw_.size();
        while (i < n) {
            const int c = cw_[i];
            if (c < 900) {
                // The run is taken whole because byte and numeric compaction count their groups of
                // 5 and 15 codewords from its start; a control codeword in between therefore
                // begins new groups even when the mode stays the same.
                std::size_t j = i;
                while (j < n && cw_[j] < 900)
                    ++j;
                if (const int rc = decode_run(cw_.subspan(i, j - i)); rc != 0)
                    return rc;
                i = j;
                continue;
            }
            // control_from lets the byte latch that opens a composite component through; a later
            // control codeword ends the data there, which counts as success.
            if (stop_at_control && i >= control_from)
                return 0;
            switch (c) {
            case kTextLatch: mode_ = kText; sub_ = kUpper; break;
            case kByteLatch: mode_ = kByte; break;
            case kByteLatch6: mode_ = kByte6; break;
            case kNumericLatch: mode_ = kNumeric; break;
            case 903: case 904: case 905:
                if (kind_ != kPdfKindMicro)
                    return kPdfDataBadControl;
                out_.push(kGs);
                mode_ = c == 905 ? kNumeric : kText;
                sub_ = c == 904 ? kMixed : kUpper;
                break;
            case kByteShift:
                if (mode_ != kText)
                    return kPdfDataBadControl;
                // The shifted byte is taken out here, so the text sub-mode is the same after it. A
                // shift as the last codeword yields nothing and is no error.
                if (i + 1 < n) {
                    if (cw_[i + 1] > 255)
                        return kPdfDataBadControl;
                    out_.push(static_cast<uint8_t>(cw_[i + 1]));
                    ++i;
                }
                break;
            case kReaderInit: out_.push(kReaderInitByte); break;
            case kMacroTerminator: case kMacroOptional: case kMacroBegin:
                out_.push(kMacroBlock);
                for (std::size_t k = i + 1; k < n; ++k)
                    out_.push(kPassedOver);
                return 0;
            case kEciUser: case kEciGeneral: case kEciCharset: {
                out_.push(kPassedOver);
                if (i + 1 >= n)
                    return 0;
                if (cw_[i + 1] < 900) {
                    // Only 926 can take two parameters. A control codeword is no parameter: it is
                    // left for the next turn of the loop.
                    const std::size_t params = c == kEciGeneral && i + 2 < n && cw_[i + 2] < 900 ? 2 : 1;
                    for (std::size_t k = 0; k < params; ++k)
                        out_.push(kPassedOver);
                    i += params;
                }
                break;
            }
            default: return kPdfDataBadControl;
            }
            ++i;
        }
        return 0;
    }

private:
    int decode_run(std::span<const int> run)
    {
        switch (mode_) {
        case kText: return text(run);
        case kByte: return bytes(run, false);
        case kByte6: return bytes(run, true);
        case kNumeric: return numeric(run);
        }
        return kPdfDataBadCompaction;
    }

    // Each codeword gives two table values: 841 is 28 and 1, which in upper means a latch to mixed
    // and then '1'. The sub-mode is kept in sub_, so it outlasts the run.
    int text(std::span<const int> run)
    {
        std::vector<uint8_t> values;
        values.reserve(2 * run.size());
        for (int c : run) {
            values.push_back(static_cast<uint8_t>(c / 30));
            values.push_back(static_cast<uint8_t>(c % 30));
        }
        for (std::size_t k = 0; k < values.size(); ++k) {
            const uint8_t e = kSubModes[sub_][values[k]];
            if (!is_control(e)) {
                out_.push(e);
            } else if ((e & 0x40) == 0) {
                sub_ = static_cast<SubMode>(e & 3);
            } else if (k + 1 < values.size()) {
                // A shift covers the next value only, so sub_ is not touched; as the last value of
                // the run it is dropped. A shift onto a control entry fails: 899 in upper is 29,
                // 29, a punctuation shift onto the latch back to upper.
                const uint8_t shifted = kSubModes[e & 3][values[++k]];
                if (is_control(shifted))
                    return kPdfDataBadCompaction;
                out_.push(shifted);
            }
        }
        return 0;
    }

    // Five codewords as six bytes, most significant first.
    void six_bytes(std::span<const int> five)
    {
        // Base 900 to base 256: 0, 0, 0, 1, 0 is 900, or 0x384, and gives 0, 0, 0, 0, 3, 0x84.
        // Five codewords stay below 2^50, well inside the 64 bits.
        uint64_t v = 0;
        for (int c : five)
            v = v * 900 + static_cast<uint64_t>(c);
        for (int b = 5; b >= 0; --b)
            out_.push(static_cast<uint8_t>(v >> (8 * b)));
    }

    // In the 924 mode the run must be whole groups of five. In the 901 mode a group is packed only
    // when more codewords follow it, so the last one to five are single bytes: 5 codewords give 5
    // bytes, 6 give 7 and 10 give 11.
    int bytes(std::span<const int> run, bool groups_of_six)
    {
        if (groups_of_six && run.size() % 5 != 0)
            return kPdfDataBadCompaction;
        std::size_t k = 0;
        for (; run.size() - k > (groups_of_six ? 4 : 5); k += 5)
            six_bytes(run.subspan(k, 5));
        for (; k < run.size(); ++k) {
            if (run[k] > 255)
                return kPdfDataBadCompaction;
            out_.push(static_cast<uint8_t>(run[k]));
        }
        return 0;
    }

    // Each group of up to 15 codewords is one base-900 number whose decimal form has a leading 1
    // that protects the zeros behind it: 1, 100 is 1000 and gives the digits 000.
    int numeric(std::span<const int> run)
    {
        for (std::size_t k = 0; k < run.size(); k += 15) {
            const std::span<const int> group = run.subspan(k, std::min<std::size_t>(15, run.size() - k));
            // Digits least significant first, as the big-number helpers hold them.
            std::vector<int32_t> base900(group.rbegin(), group.rend());
            while (!base900.empty() && base900.back() == 0)
                base900.pop_back();
            bigint from{base900.data(), base900.size(), base900.size()};
            bigint dec{};
            const int rc = bigint_base(&dec, &from, 900, 10);
            std::vector<int32_t> digits(static_cast<int32_t *>(dec.items), static_cast<int32_t *>(dec.items) + dec.count);
            std::free(dec.items);
            // Fifteen codewords stay below 900^15, a number of 45 digits with the leading 1
            // included. The empty test must stand before back().
            if (rc != 0 || digits.size() > 45 || digits.empty() || digits.back() != 1)
                return kPdfDataBadCompaction;
            for (std::size_t d = digits.size() - 1; d-- > 0;)
                out_.push(static_cast<uint8_t>('0' + digits[d]));
        }
        return 0;
    }

    ByteVector &out_;
    std::span<const int> cw_;
    int kind_;
    Mode mode_ = kText;
    SubMode sub_ = kUpper;
};

void append_header(ByteVector &out, char digit)
{
    char text[8];
    std::snprintf(text, sizeof text, "[)>%c0%c%c", kRs, digit, kGs);
    out.append(text);
}

// Needs at least one codeword. A first one below 900 is replaced by a filler and the rest is read
// as bytes. 916 and 917 put a header in front of the message and RS, EOT behind it, the latter
// only when the decoding succeeds. Other control codewords are run from index 0, so that they act
// on the mode themselves.
int decode_micro(ByteVector &out, std::span<const int> cw)
{
    const int first = cw[0];
    Decoder d(out, cw, kPdfKindMicro);
    if (first < 900) {
        out.push(kPassedOver);
        return d.run(1, kByte, kUpper, 0, false);
    }
    if (not_allowed_first(first))
        return kPdfDataBadStart;
    if (is_micro_header(first)) {
        append_header(out, first == kMicroHeader05 ? '5' : '6');
        const int rc = cw.size() == 1 ? 0
                       : first == kMicroHeader05 ? d.run(1, kNumeric, kUpper, 0, false)
                                                 : d.run(1, kText, kMixed, 0, false);
        if (rc == 0) {
            out.push(kRs);
            out.push(kEot);
        }
        return rc;
    }
    return d.run(0, kByte, kUpper, 0, false);
}

// Row vector length to link type: 2, 3 or 4 columns give 10, 11, 12.
int composite_link(int columns)
{
    return columns >= 2 && columns <= 4 ? 8 + columns : -1;
}

} // namespace

int pdf417_decode_data(ByteVector &out, std::span<const int> cw, int kind)
{
    if (cw.empty())
        return kPdfDataNone;
    switch (kind) {
    case kPdfKindStandard:
        if (cw[0] != static_cast<int>(cw.size()))
            return kPdfDataBadStart;
        return Decoder(out, cw, kind).run(1, kText, kUpper, 0, false);
    case kPdfKindCcC:
        if (cw[0] != static_cast<int>(cw.size()))
            return kPdfDataBadStart;
        if (cw.size() < 3 || cw[1] != kLinkage || !is_byte_latch(cw[2]))
            return kPdfDataNoComposite;
        return Decoder(out, cw, kind).run(2, kText, kUpper, 3, true);
    case kPdfKindCcB:
        if (cw[0] < 900 || not_allowed_first(cw[0]) || is_micro_header(cw[0]))
            return kPdfDataBadStart;
        if (cw.size() < 2 || cw[0] != kLinkage || !is_byte_latch(cw[1]))
            return kPdfDataNoComposite;
        return Decoder(out, cw, kind).run(1, kText, kUpper, 2, true);
    case kPdfKindMicro:
        return decode_micro(out, cw);
    default:
        return kPdfDataBadStart;
    }
}

// Eight codewords make two groups, of seven and of one, and so 69 + 10 - 1 = 78 bits.
Gs1Bits pdf417_cca_bits(std::span<const int> cw)
{
    const std::size_t groups = (cw.size() + 6) / 7;
    if (groups == 0)
        return Gs1Bits(0);
    Gs1Bits bits(static_cast<int>(69 * (groups - 1) + 10 * (cw.size() - 7 * (groups - 1)) - 1));
    for (std::size_t g = 0; g < groups; ++g) {
        const std::span<const int> group = cw.subspan(7 * g, std::min<std::size_t>(7, cw.size() - 7 * g));
        // Seven base-928 codewords need 69 bits: more than a 64-bit word holds.
        unsigned __int128 v = 0;
        for (int c : group)
            v = v * 928 + static_cast<unsigned>(c);
        int n = static_cast<int>(10 * group.size() - 1);
        int pos = static_cast<int>(69 * g);
        // Most significant bits first, at most 16 at a time: a full group's 69 bits go out as four
        // pieces of 16 and one of 5.
        while (n > 0) {
            const int take = std::min(n, 16);
            n -= take;
            bits.put(pos, take, static_cast<uint32_t>((v >> n) & ((1u << take) - 1)));
            pos += take;
        }
    }
    return bits;
}

int pdf417_decode_composite(ByteVector &data, std::span<const int> cw, int kind)
{
    Gs1Bits bits;
    if (kind == kPdfKindCcA) {
        bits = pdf417_cca_bits(cw);
        if (bits.count() == 0)
            return kPdfDataNone;
    } else if (kind == kPdfKindCcB || kind == kPdfKindCcC) {
        // The work vector is sized by the codewords: a CC-C carries up to 864 of them.
        ByteVector work(cw.size() * 6 / 5 + 6);
        if (pdf417_decode_data(work, cw, kind) != 0 || work.length() == 0)
            return kPdfDataNone;
        bits = Gs1Bits(8 * work.length());
        for (int i = 0; i < work.length(); ++i)
            bits.put(8 * i, 8, work.bytes[static_cast<std::size_t>(i)]);
    } else {
        return kPdfDataNone;
    }
    std::string elements;
    if (!gs1_composite_decode(bits, elements, kElementStringLimit))
        return kPdfDataGs1Failed;
    if (elements.empty())
        return kPdfDataNoComposite;
    data.bytes.assign(elements.begin(), elements.end());
    return 0;
}

int pdf417_decode_codewords(ByteVector *data, std::span<const int> codewords, const uint32_t *info)
{
    if (data == nullptr)
        return kPdfDataNoVector;
    if (info == nullptr || *info == 0 || *info == 0xFFFFFFFFu)
        return kPdfDataNone;
    const Pdf417Info in = Pdf417Info::of(*info);
    // Each kind has its bounds for the number of data codewords and its highest codeword, 927 for
    // CC-A because its codewords are base-928 digits. The CC-A test must come before the CC-B one,
    // which would otherwise take a CC-A word with the composite flag set.
    int kind = kPdfKindStandard, lo = 1, hi = 926, top = 928;
    if (!in.micro && in.composite) {
        kind = kPdfKindCcC, lo = 3, hi = 864;
    } else if (in.micro && in.rap_offset == 32) {
        kind = kPdfKindCcA, lo = 6, hi = 20, top = 927;
    } else if (in.micro && in.composite) {
        kind = kPdfKindCcB, lo = 6, hi = 126;
    } else if (in.micro) {
        kind = kPdfKindMicro, lo = 4, hi = 126;
    }
    const int n = in.rows * in.columns - in.ec;
    // The lower bound is tested first, so a negative count from a bad information word is never
    // cast to an unsigned size.
    if (n < lo || n > hi || static_cast<std::size_t>(n) > codewords.size())
        return kPdfDataBadStart;
    const std::span<const int> cw = codewords.first(static_cast<std::size_t>(n));
    for (int c : cw)
        if (c < 0 || c > top)
            return kPdfDataBadStart;
    if (kind == kPdfKindCcA || kind == kPdfKindCcB || kind == kPdfKindCcC) {
        data->link = kind == kPdfKindCcC ? 13 : composite_link(in.columns);
        return pdf417_decode_composite(*data, cw, kind);
    }
    ByteVector work(static_cast<std::size_t>(2 * n + 8));
    const int rc = pdf417_decode_data(work, cw, kind);
    if (rc == 0) {
        data->bytes = std::move(work.bytes);
        data->link = 0;
    }
    return rc;
}

} // namespace hbx::linear

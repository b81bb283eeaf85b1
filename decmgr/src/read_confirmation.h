// Whether a linear read becomes a code's message: the evidence of scan lines laid across the
// symbol, each decoded and graded to ISO/IEC 15416, and the rule that judges it. A verifier
// transmits the symbol's own data or nothing; one scan line's decode is not enough to tell a read
// that damage changed from the symbol's own data.
#pragma once

#include <hbx/param_tree.h>

#include <vector>

namespace hbx::decmgr {

// One line across the symbol.
struct LineRead {
    enum class Outcome { kNoDecode, kOther, kSame };
    Outcome outcome = Outcome::kNoDecode; // kSame: the characters of the read being judged
    // Graded (kSame only):
    bool reference_failed = false; // "RDA failed": the reference decode did not find the characters
    bool fault = false;            // a structure fault of the decode (start, stop, guard, add-on, ...)
    bool parity = false;           // a character of a parity its place does not allow
    bool margin = false;           // "Margin infringement": a quiet zone narrower than required
    double least_grade = 0;        // the least decodability grade of its characters (0 F .. 4 A)

    bool confirms() const { return outcome == Outcome::kSame && !reference_failed && !fault; }
};

// A check character of the read: whether it agrees with the data.
struct CheckRead {
    bool agrees = true;
};

struct ReadEvidence {
    std::vector<LineRead> lines;   // every line laid across the symbol
    std::vector<CheckRead> checks; // the symbology's check characters that apply, in its order
};

// How a symbology's reads are judged.
struct ConfirmPolicy {
    // The check character that is printed as a data character of the symbol (EAN/UPC's check
    // digit): one that disagrees may be the symbol's own, printed so. -1: none.
    int printed_check = -1;
};

// The least decodability grade of its characters with which a line reads with a margin: C. Damage
// that makes a character a module wider or narrower than the others leaves one of its
// edge-to-similar-edge distances near a decision threshold of the reference decode, and the
// character D or F (on every damaged print tried).
inline constexpr double kMarginGrade = 2;

// The rule. A read is the symbol's message only when
// - the reference decode confirms it on at least one line that reads it (no "RDA failed" there and
//   no structure fault);
// - where the lines conflict (the reference decode fails on a line that reads the same characters,
//   a line reads a character of a parity its place does not allow, or as many lines read other
//   characters as read these), a confirming line reads every character with a margin: characters at
//   the edge of their decision on every line are as likely another read;
// - every check character agrees; only the printed check digit may disagree, and then the symbol is
//   taken as printed so only when every line reads the same characters, each confirmed with a
//   margin, with no parity fault and its quiet zones whole. Damage that changes a character shows on
//   some line (a line that reads otherwise or fails, the reference decode, a character at the edge
//   of its decision, a parity its place does not allow, a read inside other print).
bool message_stands(const ReadEvidence &e, const ConfirmPolicy &p);

// The evidence of one graded line from its "scan_info" node of the linear result tree.
LineRead graded_line(const hbx_param &scan_info);

// The check characters of a linear result tree (its "cdok" nodes at the top, in order).
std::vector<CheckRead> tree_checks(const hbx_param &root);

} // namespace hbx::decmgr

// Whether a linear read becomes a code's message: the evidence of scan lines laid across the whole
// symbol, each decoded and judged on its own samples, and the rule that judges it. A verifier
// transmits the symbol's own data or nothing; one scan line's decode is not enough to tell a read
// that damage changed, or a piece of a symbol read as one, from the symbol's own data.
#pragma once

#include <hbx/param_tree.h>

#include <span>
#include <vector>

namespace hbx::decmgr {

// A quiet zone as a line saw it beside a read.
struct ZoneRead {
    double modules = 0;         // light from the read's end outwards, in modules of the read
    double required = 0;        // what the symbology requires, in modules
    bool cut = false;           // the line ended in it (the frame's edge), not dark print
    bool bar_beyond = false;    // the dark that ends it is no wider than a bar of the read
    bool symbol_beyond = false; // that dark is a bar of another symbol read on the line
};

// Share of its required width for which a quiet zone is light at least to be the read's own
// wherever it ends: a piece of a symbol read as one has a space of that symbol there, of one to
// four modules, where the quiet zones of symbols printed side by side are wider.
inline constexpr double kOwnZoneShare = 0.6;

// Whether a zone is the read's own: not inside or against bars of the same print. A zone narrower
// than kOwnZoneShare of its width is the read's own only against other print: dark wider than its
// bars, or the bars of another symbol (symbols printed with narrow zones beside dark print or side
// by side are read, and fail by their zones); a zone the frame cuts only when it is seen whole. A
// zone the symbology does not require (GS1 DataBar's guard of one module) is any.
bool zone_own(const ZoneRead &z);
// The whole required width light.
bool zone_whole(const ZoneRead &z);

// The zones before and after the read [first, last] (sample indexes of its first and last edge)
// along a line's samples (reflectances), with modules of `module` samples: light where above the
// middle of the dark and light of the read's end beside the zone.
struct ZonePair {
    ZoneRead before, after;
};
ZonePair measure_zones(std::span<const double> samples, int first, int last, double module, double required_before,
                       double required_after);

// Whether samples [from, to) hold bars: a few edges through the middle of the read [first, last]'s
// own dark and light.
bool holds_bars(std::span<const double> samples, int first, int last, int from, int to);

// One line across the symbol.
struct LineRead {
    enum class Outcome {
        kNoDecode, // no read, a read without a message, or one of the same data told otherwise
        kOther,    // another message
        kSame      // the characters of the read being judged
    };
    Outcome outcome = Outcome::kNoDecode;
    int line = 0;                // which line: a line may be read in more than one way
    bool backwards = false;      // read from the line's end, where forwards it read no same characters
    bool zones_own = false;      // both of its read's quiet zones its own
    bool zones_whole = false;    // ... and whole
    bool add_on_missing = false; // a read of the main symbol alone, no bars where the add-on lies
    bool add_on_beside = false;  // kSame of a read without an add-on: an add-on's bars beside it
    bool covers = false;         // kOther: the read spans the symbol's bars (not a piece of them)
    bool checks_agree = false;   // kOther, spanning the bars in its own zones: its check characters agree
    // Graded on the line's own samples (kSame, and kOther where checks_agree is asked):
    bool reference_failed = false; // "RDA failed": the reference decode did not find the characters
    bool fault = false;            // a structure fault of the decode (start, stop, guard, add-on, ...)
    bool parity = false;           // a character of a parity its place does not allow
    double least_grade = 0;        // the least decodability grade of its characters (0 F .. 4 A)
    // Its characters' margins were measured: the reference decode, on bars less the line's print
    // gain, reads its characters (each margin 0 where it does not).
    bool margins = false;
};

// A check character of the read: whether it agrees with the data.
struct CheckRead {
    bool agrees = true;
};

struct ReadEvidence {
    std::vector<LineRead> lines;   // every reading of the lines laid across the symbol
    int line_count = 0;            // the lines, numbered from 0
    // Lines nearer the bars' ends, numbered after them: only a read of another message across the
    // symbol there counts, one that refuses the read.
    int edge_lines = 0;
    std::vector<CheckRead> checks; // the symbology's check characters that apply, in its order
    // Modules of kMeasuredModule pixels or more: the reference decode and the decodability grade
    // measure the print, not where its edges fell between the pixels.
    bool measured = false;
};

// Pixels a module spans at least for measured evidence: clean symbols of 3 pixels a module read
// with decodability C or better on their own samples, of 2.5 pixels often F.
inline constexpr double kMeasuredModule = 2.75;

// How a symbology's reads are judged.
struct ConfirmPolicy {
    // The check character that is printed as a data character of the symbol (EAN/UPC's check
    // digit): one that disagrees may be the symbol's own, printed so. -1: none.
    int printed_check = -1;
    // The read holds an add-on beside its main symbol.
    bool add_on = false;
    // The read is of a symbology with add-ons, and holds none.
    bool main_alone = false;
    // The symbology's characters check themselves (each a fixed count of wide elements or modules)
    // and its check characters follow from all of them: a read whose checks agree needs damage to
    // make a valid character and keep every check, where a line's grades fall for damage that
    // changes nothing (a streak that narrows a bar on every line). With `check_needed`, only where
    // a check character applies.
    bool self_checking = false;
    bool check_needed = true;
    // A piece of a longer symbol may read as a symbol of the symbology, and its quiet zones tell
    // it: not where a symbol's check character follows from its length as well as from every
    // character (GS1 DataBar), and a read is the symbol's whatever lies in its zones (a bar printed
    // there, the frame's edge), which grading fails.
    bool zones_tell = true;
};

// Share of the lines that read the symbol (its characters or another message) that confirm a
// self-checking read whose checks agree, without its grades: damage that changes a character
// changes it on the lines it crosses, noise on a few of them. A line on which damage left a
// character unreadable reads nothing and tells nothing: a streak over the whole height leaves a
// character readable on some lines only.
inline constexpr double kCheckedAgreement = 0.5;
// ... and the least share of all the lines that confirm it so: more than noise reads on a few.
inline constexpr double kCheckedLeast = 1.0 / 3;

// The least decodability grade of its characters with which a line confirms a read where grades
// measure the print: C. Damage that makes a character a module wider or narrower than the others
// leaves one of its edge-to-similar-edge distances near a decision threshold of the reference
// decode, and the character D or F (on every damaged print tried).
inline constexpr double kMarginGrade = 2;

// The rule. A read is the symbol's message only when
// - a line across the symbol confirms it: it reads the same characters, in quiet zones of their own,
//   without a structure fault, and, where grades measure the print, the reference decode finds them
//   there and every character has decodability C or better, both with the line's uniform print gain
//   taken out where the grading measured margins, or, for a self-checking symbology
//   whose check characters agree, as many lines confirm it as kCheckedAgreement and kCheckedLeast ask;
//   where grades measure nothing, an EAN/UPC read is confirmed on as many lines, each without a
//   parity fault;
// - more than half the lines that read the same characters read them in quiet zones of their own,
//   where zones tell a piece of a symbol (on a line that confirms too);
// - no line, nor edge line, reads another message across the symbol that would confirm itself so,
//   its check characters agreeing (the same bars read otherwise, or the read a piece of a longer
//   one); an edge line's, with the reference decode and margins at any module size;
// - a read with an add-on is confirmed on more lines than read its main symbol alone with no bars
//   where the add-on lies: an add-on's bars are as tall as the main symbol's but for its digits
//   above them, where print beyond a symbol (text under it, the edge of a pack) that reads as an
//   add-on stands in a band; and a read without one, where no more of the lines that read it find
//   an add-on's bars beside it than do not (a damaged or tilted add-on that none of the lines
//   reads is still printed, and the main symbol alone a piece of the symbol's data);
// - every check character agrees; only the printed check digit may disagree, and then the symbol is
//   taken as printed so only where grades measure the print and every line confirms the same
//   characters, read forwards, with no parity fault and its quiet zones whole (a streak that splits
//   a bar may leave another digit that reads one way only, its edges clean). Damage that changes a
//   character shows on some line (a line that reads otherwise or nothing, the reference decode, a
//   character at the edge of its decision, a parity its place does not allow, a read inside other
//   print); where grades measure nothing, a streak over the whole height leaves no such trace on
//   the lines, and nothing tells a misprint from it.
bool message_stands(const ReadEvidence &e, const ConfirmPolicy &p);

// The grading evidence of one line from its "scan_info" node of the linear result tree, into l.
void add_grading(LineRead &l, const hbx_param &scan_info);

// The check characters of a linear result tree (its "cdok" nodes at the top, in order).
std::vector<CheckRead> tree_checks(const hbx_param &root);

} // namespace hbx::decmgr

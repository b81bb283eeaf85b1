// The program's one reader of result parameters (the records of hbx/param_tree.h as the decode
// manager hands them out): numeric values, grades and statuses against the operator's pass grade,
// every text shown for a parameter, the aperture texts, and a walker over a parameter's children.
// Records are read field by field and never changed; a child array or value array whose pointer is
// NULL or whose count is below 1 is read as empty.
//
// Numbers and dates follow QLocale() (its decimal separator; no group separators). PassGrade is the
// operator's pass grade (0.0 to 4.0, -1.0 where a caller has none); Metric is the measurement-system
// setting.
#pragma once

#include <hbx/param_tree.h>

#include <QChar>
#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace hbx::app {

// Raised by the numeric getters for a value type or kind without a number.
class ParamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- Descriptions ----
// Process-wide: the table of translated parameter descriptions, filled once at start-up after the
// language has been chosen (translation context "hbxparam"). Reading is safe from any thread.
void InitParamDescriptions();
// Grows the table with empty texts up to index and stores text there (negative indexes are ignored).
void SetParamDescription(int index, const QString& text);
// The description of an identifier; empty outside the table.
QString ParamDescription(int id);
// The description (with " <instance>" for an instance above 0), or, without one,
// "<short name> <instance> (<id>)" where the short name is "unknown" outside 0..105.
QString ParamDisplayName(const hbx_param& param);

// ---- Numbers ----
// int, double, bool (1 or 0), char (its byte), time (local date-time serial: days since 1899-12-30).
double HBXBaseParamGetVal(const hbx_param_value& value);
// 0.0 for the identifiers -1, 0 and 106 and above; the value of "base" and "percent", the measured
// value of "iso", the value of "dim", the computed value of "check"; other kinds raise ParamError.
double HBXParamGetVal(const hbx_param& param);
// A double rounded to its own decimals; other types as HBXBaseParamGetVal.
double BaseValueRounded(const hbx_param_value& value);
// 10^-decimals for a double, 1.0 for any other type.
double ValueResolution(const hbx_param_value& value);
// Halves away from zero, in double precision (values beyond any integer range stay as they are;
// NaN stays NaN).
double RoundHalfAway(double x, int digits);
// The same with 0 digits, clamped to the int32 range (NaN gives 0).
int32_t RoundHalfAwayInt(double x);

// ---- Grades and statuses (hbx_param_status: 0 N/A, 1 Pass, 2 Warning, 3 Fail) ----
// 'A' from 3.45, 'B' from 2.45, 'C' from 1.45, 'D' from 0.45, 'F' from 0.0, '?' below 0 or NaN.
QChar GradeLetter(double grade);
// Statuses read from a record outside that scale count as N/A.
// N/A when either grade is negative; otherwise each value rounded to one decimal, Pass from
// PassGrade + Margin, Warning from PassGrade, else Fail.
hbx_param_status GradeToStatus(double grade, double passGrade, double margin);
// The grade of an "iso" parameter, 4.0/0.0 for a pass/fail bool or a check; -1.0 otherwise.
double ParamGrade(const hbx_param& param);
hbx_param_status ParamStatus(const hbx_param& param, double passGrade);
hbx_param_status ParamArrayStatus(const hbx_param& param, double passGrade);
// False for a valid "iso" parameter marked provisional (and, when recursive, for any parameter with
// such a descendant).
bool ParamIsTrustworthy(const hbx_param& param, bool recursive);

// ---- Texts ----
QString BaseValueText(const hbx_param_value& value);
QString BoolText(bool value, int style);
// "N/A", "Pass", "Warning", "Fail"; empty for any other value.
QString StatusText(int status);
// The text shown for a parameter: "Invalid" when it has no value (a text without a value, the reason
// there is none, shows that text), else by kind.
QString ParamValueText(const hbx_param& param, double passGrade, bool metric);
QString FormatIsoParam(const hbx_param& param);
QString FormatDimParam(const hbx_param& param, bool metric);
QString FormatBaseValue(const hbx_param_value& value, bool imperial);
// Micrometres to mils (millimetres to inches) as a double with two more decimals; bool, time and
// char values unchanged.
hbx_param_value BaseValueToImperial(const hbx_param_value& value);
bool IsSymmetricRange(const hbx_param_value& min, const hbx_param_value& max);
QString FormatCheckParam(const hbx_param& param);
// The texts of the "string" children joined by blanks; without any, the children's status counts.
QString FormatParamArray(const hbx_param& param, double passGrade);
// "<n> items", and ": <p> Pass, <w> Warn, <f> Fail" with the non-zero counts.
QString FormatItemCounts(int count, int pass, int warn, int fail);
QString FormatIntArray(const hbx_param& param);
QString FormatDoubleArray(const hbx_param& param);
// The text of a "string" parameter: translated through the application's catalogue when marked
// translatable, then rendered as the message display does.
QString ParamStringValue(const hbx_param& param);

// ---- Aperture texts (apertures in micrometres) ----
// "5.0 mil"
QString ApertureMilText(int32_t um);
// The ISO aperture reference number: the diameter in mils, rounded, at least two digits ("05").
QString ApertureRefText(int32_t um);
// "127 µm (05)" when metric, else "5.0 mil (05)".
QString ApertureText(int32_t um, bool metric);
// The largest measuring aperture the decode manager grades with: 10 mm (80 % of a 12.5 mm module).
inline constexpr int32_t kMaxApertureUm = 10000;
// An aperture the program asks for: one above the largest (80 % or the DPM share of a module above
// 12.5 mm, a plug-in's recommendation) is the largest.
constexpr int32_t MeasurableAperture(int32_t um)
{
    return um > kMaxApertureUm ? kMaxApertureUm : um;
}

// ---- Children ----
// A copy of the first child with the identifier (its pointers lead into parent's tree); when none,
// or id is -1, a record with id -1, valid 0, kind 0 and every other field zero.
hbx_param FindChildParam(const hbx_param& parent, int32_t id);

// Answers true to end the walk.
using ParamCallback = std::function<bool(const hbx_param& param)>;
// Visits the children in order (when recursive, each child's descendants before the child), then,
// when includeSelf, param itself. -1 when no call answered true; otherwise the index of the direct
// child in whose subtree the walk ended, 0 when it ended at param itself.
int IterateParams(const hbx_param& param, const ParamCallback& callback, bool recursive, bool includeSelf);

} // namespace hbx::app

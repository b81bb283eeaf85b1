// Numeric values, rounding, grades and statuses of parameters, and the walk over their children.
#include "hbx/app/param_model.h"

#include "param_access.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace hbx::app {

using detail::children;

namespace {

// Days from the date-time serial's origin (1899-12-30) to 1970-01-01.
constexpr double kUnixEpochSerial = 25569.0;

// Converts UTC seconds to a local day serial with the time of day as fraction: where local time is
// UTC, 43200 gives 25569.5. The offset is the one in force at that moment, so summer time follows
// the date of the value.
double localSerial(int64_t utcSeconds)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(utcSeconds, QTimeZone::utc());
    // A time Qt cannot represent keeps offset 0.
    const int64_t offset = t.isValid() ? t.toLocalTime().offsetFromUtc() : 0;
    return double(utcSeconds + offset) / 86400.0 + kUnixEpochSerial;
}

// Returns -1 for "no grade" instead of throwing. GradeLetter turns that into "?" and GradeToStatus
// into N/A.
double gradeValue(const hbx_param_value& v)
{
    switch (v.type) {
    case hbx_type_int: return v.u.i;
    case hbx_type_double: return v.u.d.value;
    default: return -1.0;
    }
}

// Equal by the computed value's type.
bool checkPasses(const hbx_param& p)
{
    const hbx_param_value& computed = p.p.check.expected;
    const hbx_param_value& read = p.p.check.read;
    // The comparison is exact and ignores the decimals: 1.001 and 1.002 do not match, though both
    // print as 1.00 with 2 decimals.
    switch (computed.type) {
    case hbx_type_int: return computed.u.i == read.u.i;
    case hbx_type_double: return computed.u.d.value == read.u.d.value;
    case hbx_type_bool: return computed.u.b.value == read.u.b.value;
    case hbx_type_time: return computed.u.t == read.u.t;
    case hbx_type_char: return computed.u.c == read.u.c;
    default: return false;
    }
}

// A status field of a record; a value outside the scale reads as N/A.
hbx_param_status statusField(int32_t s)
{
    // ParamArrayStatus uses statuses as array indexes, so a stray number from a record must not
    // get through.
    return s >= hbx_status_na && s <= hbx_status_fail ? hbx_param_status(s) : hbx_status_na;
}

} // namespace

// A time becomes a local day serial and a character its code 0..255. Unknown types throw
// ParamError.
double HBXBaseParamGetVal(const hbx_param_value& v)
{
    switch (v.type) {
    case hbx_type_int: return v.u.i;
    case hbx_type_double: return v.u.d.value;
    case hbx_type_bool: return v.u.b.value != 0 ? 1.0 : 0.0;
    case hbx_type_time: return localSerial(int64_t(v.u.t));
    case hbx_type_char: return double(static_cast<unsigned char>(v.u.c));
    default: throw ParamError(QStringLiteral("Unknown param type %1 in HBXBaseParamGetVal").arg(v.type).toStdString());
    }
}

// Identifiers that are invalid, unused or past the enumeration give 0.0 before the kind is looked
// at, so they do not throw; arrays and strings do. An ISO parameter yields its value, not its
// grade, and a check the computed value.
double HBXParamGetVal(const hbx_param& p)
{
    if (p.id == hbx_param_invalid || p.id == hbx_param_unused || p.id >= hbx_param_count)
        return 0.0;
    switch (p.kind) {
    case hbx_kind_base: return HBXBaseParamGetVal(p.p.base);
    case hbx_kind_percent: return HBXBaseParamGetVal(p.p.percent);
    case hbx_kind_iso: return HBXBaseParamGetVal(p.p.iso.value);
    case hbx_kind_dim: return HBXBaseParamGetVal(p.p.dim.value);
    case hbx_kind_check: return HBXBaseParamGetVal(p.p.check.expected);
    default: throw ParamError(QStringLiteral("Unknown param type %1 in HBXParamGetVal").arg(p.kind).toStdString());
    }
}

// Scales, rounds to a whole number and scales back: 1.25 with 1 digit goes through 12.5 and 13 to
// 1.3. Negative digits round left of the point, so 1234 with -2 gives 1200.
double RoundHalfAway(double x, int digits)
{
    const double scale = std::pow(10.0, digits);
    const double product = x * scale;
    // A product beyond 2^52 has no fraction left to round (and infinities and NaN have none).
    if (!std::isfinite(product) || std::fabs(product) >= 4503599627370496.0)
        return x;
    // The sign decides the direction: floor(x + 0.5) alone would take -2.5 to -2 instead of -3.
    const double rounded = x >= 0 ? std::floor(product + 0.5) : std::ceil(product - 0.5);
    return rounded / scale;
}

// Saturates at the limits of int32_t, because converting a double outside that range is undefined
// in C++. Infinities end at the limits too.
int32_t RoundHalfAwayInt(double x)
{
    // NaN would fail both limit comparisons below and reach the conversion.
    if (std::isnan(x))
        return 0;
    const double r = RoundHalfAway(x, 0);
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

double BaseValueRounded(const hbx_param_value& v)
{
    return v.type == hbx_type_double ? RoundHalfAway(v.u.d.value, v.u.d.decimals) : HBXBaseParamGetVal(v);
}

// The step of the last shown decimal: 2 decimals give 0.01. Other types count in steps of 1.
double ValueResolution(const hbx_param_value& v)
{
    return v.type == hbx_type_double ? std::pow(10.0, -v.u.d.decimals) : 1.0;
}

// The bounds lie where a grade rounds up to the half at one decimal: 3.45 shows as 3.5 and is an
// A. Negative grades, used for "none", give "?".
QChar GradeLetter(double grade)
{
    if (grade >= 3.45)
        return u'A';
    if (grade >= 2.45)
        return u'B';
    if (grade >= 1.45)
        return u'C';
    if (grade >= 0.45)
        return u'D';
    if (grade >= 0.0)
        return u'F';
    return u'?';
}

// With pass grade 1.5 and margin 0.5, a grade from 2.0 passes, 1.5 to 1.9 warns and 1.4 fails.
hbx_param_status GradeToStatus(double grade, double passGrade, double margin)
{
    // A negative number on either side means there is nothing to compare.
    if (grade < 0 || passGrade < 0)
        return hbx_status_na;
    // Both sides are rounded to tenths, so 1.45 counts as 1.5 and floating-point residue cannot
    // tip a grade at the boundary.
    const double g = RoundHalfAway(grade, 1);
    if (g >= RoundHalfAway(passGrade + margin, 1))
        return hbx_status_pass;
    if (g >= RoundHalfAway(passGrade, 1))
        return hbx_status_warn;
    return hbx_status_fail;
}

// Pass/fail booleans and checks map to the ends of the scale, 4.0 and 0.0. A present/absent
// boolean has no grade, although ParamStatus gives it a status.
double ParamGrade(const hbx_param& p)
{
    switch (p.kind) {
    case hbx_kind_iso: return p.p.iso.has_grade ? gradeValue(p.p.iso.grade) : -1.0;
    case hbx_kind_base:
        if (p.p.base.type == hbx_type_bool && p.p.base.u.b.style == hbx_bool_pass_fail)
            return p.p.base.u.b.value != 0 ? 4.0 : 0.0;
        return -1.0;
    case hbx_kind_check: return checkPasses(p) ? 4.0 : 0.0;
    default: return -1.0;
    }
}

// An invalid record fails whatever its kind. An ISO grade takes precedence over the stored status,
// which serves only when there is no grade. Arrays and strings go to ParamArrayStatus, which calls
// back here for the children; a string without children is therefore N/A.
hbx_param_status ParamStatus(const hbx_param& p, double passGrade)
{
    if (p.valid == 0)
        return hbx_status_fail;
    switch (p.kind) {
    case hbx_kind_base:
        if (p.p.base.type == hbx_type_bool &&
            (p.p.base.u.b.style == hbx_bool_pass_fail || p.p.base.u.b.style == hbx_bool_present_absent))
            return p.p.base.u.b.value != 0 ? hbx_status_pass : hbx_status_fail;
        return hbx_status_na;
    case hbx_kind_iso:
        return p.p.iso.has_grade ? GradeToStatus(ParamGrade(p), passGrade, 0.5) : statusField(p.p.iso.status);
    case hbx_kind_dim: return statusField(p.p.dim.status);
    case hbx_kind_check: return checkPasses(p) ? hbx_status_pass : hbx_status_fail;
    case hbx_kind_param_loc_array:
    case hbx_kind_param_array:
    case hbx_kind_string: return ParamArrayStatus(p, passGrade);
    default: return hbx_status_na;
    }
}

hbx_param_status ParamArrayStatus(const hbx_param& p, double passGrade)
{
    const auto kids = children(p);
    if (kids.empty())
        return hbx_status_na;
    std::array<int, 4> statuses{};
    std::array<size_t, 10> kinds{};
    for (const hbx_param& c : kids) {
        ++statuses[size_t(ParamStatus(c, passGrade))];
        // A kind outside the table is not counted, so no "all of one kind" test below can hold for
        // that array.
        if (c.kind >= 0 && c.kind < int32_t(kinds.size()))
            ++kinds[size_t(c.kind)];
    }
    const int pass = statuses[hbx_status_pass], warn = statuses[hbx_status_warn], fail = statuses[hbx_status_fail];
    const size_t n = kids.size();
    // The share of children that pass or warn, on a scale of 4: 8 pass, 1 warn and 1 fail give 9 *
    // 4 / 10 = 3.6. N/A children still count in the divisor; if there is nothing else, the score
    // is -1.
    const float score = pass + warn + fail > 0 ? float(pass + warn) * 4.0f / float(n) : -1.0f;
    const auto all = [&](hbx_param_kind k) { return kinds[size_t(k)] == n; };

    if (all(hbx_kind_base))
        return score >= 0 ? GradeToStatus(score, passGrade, 0.5) : hbx_status_na;
    if (all(hbx_kind_dim)) {
        // The margin of 4.0 puts a pass out of reach at usual pass grades. Three passes and one
        // failure score 3.0: a warning at pass grade 1.5, a failure at 3.5.
        if (fail > 0)
            return GradeToStatus(score, passGrade, 4.0);
        if (warn > 0)
            return hbx_status_warn;
        if (size_t(pass) == n)
            return hbx_status_pass;
        // Neither failures nor warnings are left here, so a mix of passes and N/A becomes a
        // warning.
        return pass == 0 ? hbx_status_na : hbx_status_warn;
    }
    if (all(hbx_kind_string) || all(hbx_kind_param_array) || all(hbx_kind_param_loc_array)) {
        hbx_param_status worst = hbx_status_na;
        // Walks the whole subtree, so a failing value deep inside counts even where its own group
        // scores a pass. The array itself must stay excluded: its status would lead back here
        // without end.
        IterateParams(
            p,
            [&](const hbx_param& d) {
                worst = std::max(worst, ParamStatus(d, passGrade));
                // Returning true would stop the walk before the remaining children were seen.
                return false;
            },
            true, false);
        return worst;
    }
    // For mixed kinds and for single kinds without a rule above, such as ISO grades: the worst
    // status wins and N/A is ignored.
    if (fail > 0)
        return hbx_status_fail;
    if (warn > 0)
        return hbx_status_warn;
    return pass > 0 ? hbx_status_pass : hbx_status_na;
}

// Only a valid ISO parameter can make the answer false; the field is ignored on invalid ones. The
// search ends at the first such record.
bool ParamIsTrustworthy(const hbx_param& p, bool recursive)
{
    if (p.valid != 0 && p.kind == hbx_kind_iso && p.p.iso.trusted == 0)
        return false;
    if (recursive)
        for (const hbx_param& c : children(p))
            if (!ParamIsTrustworthy(c, true))
                return false;
    return true;
}

// Searches direct children and returns the first match. The result is a copy of the record, but
// its pointers still refer to the tree's arrays, so it must not outlive them.
hbx_param FindChildParam(const hbx_param& parent, int32_t id)
{
    if (id != hbx_param_invalid)
        for (const hbx_param& c : children(parent))
            if (c.id == id)
                return c;
    // The not-found record has an invalid identifier and valid 0, so ParamStatus calls it failed
    // and HBXParamGetVal gives 0.0.
    hbx_param none{};
    none.id = hbx_param_invalid;
    none.valid = 0;
    none.kind = hbx_kind_base;
    return none;
}

// Visits children before their parent and stops once the callback returns true. The result is the
// index of the direct child in whose subtree it stopped, or -1 after a full walk. A stop at the
// record itself gives 0, the same as a stop in the first child.
int IterateParams(const hbx_param& param, const ParamCallback& callback, bool recursive, bool includeSelf)
{
    const auto kids = children(param);
    for (size_t i = 0; i < kids.size(); ++i) {
        // The inner call leaves out its own record because the callback runs for it right here;
        // including it would visit it twice.
        if ((recursive && IterateParams(kids[i], callback, true, false) >= 0) || callback(kids[i]))
            return int(i);
    }
    if (includeSelf && callback(param))
        return 0;
    return -1;
}

} // namespace hbx::app

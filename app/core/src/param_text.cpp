// Every text shown for a parameter's value, and the aperture texts.
#include "hbx/app/param_model.h"

#include "hbx/app/app_catalogue.h"
#include "hbx/app/display_message.h"
#include "hbx/app/local_time.h"

#include "param_access.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace hbx::app {

using detail::children;

namespace {

// Looks the text up at each call, in the same context as the descriptions. Unlike those, these
// texts follow a change of translator without a new initialisation.
QString tr(const char* s)
{
    return QCoreApplication::translate("hbxparam", s);
}

// Fixed-point in the locale, without group separators. Decimals beyond what a double holds add
// nothing, so they are capped.
QString fixed(double v, int decimals)
{
    // A copy of the default locale, so leaving out the separators here does not change number
    // formatting elsewhere.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(v, 'f', std::clamp(decimals, 0, 17));
}

// The suffix after a dimension's value.
QString unitSuffix(int32_t unit, bool imperial)
{
    // The suffix brings its own leading space where one belongs, so callers append it directly: "5
    // mm", but "3x" and "2:1". The imperial names fit values already divided by 25.4, which turns
    // micrometres into mils and millimetres into inches. The other units ignore the flag.
    switch (unit) {
    case hbx_unit_um: return u' ' + (imperial ? tr("mil") : tr("\u00B5m"));
    case hbx_unit_mm: return imperial ? tr("\u2033") : u' ' + tr("mm");
    case hbx_unit_nm: return u' ' + tr("nm");
    case hbx_unit_modules: return tr("x");
    case hbx_unit_ratio: return QStringLiteral(":1");
    default: return {};
    }
}

// " (±max)", " (min..max)", " (min x)" or " (max x)"; each number followed by "%" for limits that
// are percentages. Empty without limits.
QString limitsText(const hbx_param& p, bool imperial)
{
    // The flags decide which limits exist; a limit without its flag may be formatted here but
    // never reaches the result.
    const auto& d = p.p.dim;
    const bool hasMin = (d.flags & HBX_DIM_MIN) != 0, hasMax = (d.flags & HBX_DIM_MAX) != 0;
    const bool percent = (d.flags & HBX_DIM_LIMITS_PCT) != 0;
    // Percentages are relative to the dimension and hold in either system, so dividing them by
    // 25.4 would falsify them.
    const bool convert = imperial && !percent;
    const hbx_param_value min = convert ? BaseValueToImperial(d.min) : d.min;
    const hbx_param_value max = convert ? BaseValueToImperial(d.max) : d.max;
    const QString pct = percent ? QStringLiteral("%") : QString();
    const QString minText = BaseValueText(min) + pct, maxText = BaseValueText(max) + pct;
    // Limits of -0.05 and 0.05 give " (±0.05)", while -0.05 and 0.10 give " (-0.05..0.10)". The
    // comparison uses the converted limits, the same ones that are printed.
    if (hasMin && hasMax)
        return IsSymmetricRange(min, max) ? QStringLiteral(" (\u00B1%1)").arg(maxText)
                                          : QStringLiteral(" (%1..%2)").arg(minText, maxText);
    if (hasMin)
        return QStringLiteral(" (min %1)").arg(minText);
    if (hasMax)
        return QStringLiteral(" (max %1)").arg(maxText);
    return {};
}

// Children with status N/A are in none of the three, so the sum can be smaller than the number of
// children.
struct StatusCounts {
    int pass = 0, warn = 0, fail = 0;
};

// Looks at direct children only. A nested array counts once, with the status ParamStatus derives
// from its own children.
StatusCounts countStatuses(const hbx_param& p, double passGrade)
{
    StatusCounts n;
    for (const hbx_param& c : children(p)) {
        switch (ParamStatus(c, passGrade)) {
        case hbx_status_pass: ++n.pass; break;
        case hbx_status_warn: ++n.warn; break;
        case hbx_status_fail: ++n.fail; break;
        default: break;
        }
    }
    return n;
}

} // namespace

// An unknown style gives an empty text, not a default wording.
QString BoolText(bool value, int style)
{
    switch (style) {
    case hbx_bool_yes_no: return value ? tr("Yes") : tr("No");
    case hbx_bool_true_false: return value ? tr("True") : tr("False");
    case hbx_bool_pass_fail: return value ? tr("Pass") : tr("Fail");
    case hbx_bool_present_absent: return value ? tr("Present") : tr("Absent");
    default: return {};
    }
}

QString StatusText(int status)
{
    switch (status) {
    case hbx_status_na: return tr("N/A");
    case hbx_status_pass: return tr("Pass");
    case hbx_status_warn: return tr("Warning");
    case hbx_status_fail: return tr("Fail");
    default: return {};
    }
}

// An unknown type gives an empty text here, whereas HBXBaseParamGetVal throws for it, so
// displaying a value does not fail on its type.
QString BaseValueText(const hbx_param_value& v)
{
    switch (v.type) {
    case hbx_type_int: return QString::number(v.u.i);
    // Rounded before formatting, so the figure shown is the one IsSymmetricRange compares: 0.125
    // with 2 decimals becomes 0.13.
    case hbx_type_double: return fixed(BaseValueRounded(v), v.u.d.decimals);
    case hbx_type_bool: return BoolText(v.u.b.value != 0, v.u.b.style);
    case hbx_type_time: return FormatLocalDateTime(QDateTime::fromSecsSinceEpoch(int64_t(v.u.t), QTimeZone::utc()));
    case hbx_type_char: {
        // Printable ASCII only: a control character would disturb the line it is shown in.
        const auto c = static_cast<unsigned char>(v.u.c);
        // The cast comes first because a plain char may be signed, and bytes from 128 up would
        // then be negative. A tab shows as "?".
        return c >= 32 && c <= 126 ? QStringLiteral("\u2018%1\u2019").arg(QChar(c)) : QStringLiteral("?");
    }
    default: return {};
    }
}

// Divides by 25.4 and keeps two more decimals, since the smaller number would otherwise lose
// precision: the integer 254 becomes 10.00, and 0.50 becomes 0.0197. Types other than integer and
// double come back unchanged.
hbx_param_value BaseValueToImperial(const hbx_param_value& v)
{
    if (v.type != hbx_type_int && v.type != hbx_type_double)
        return v;
    const int decimals = v.type == hbx_type_int ? 2 : v.u.d.decimals + 2;
    hbx_param_value out{};
    // The result is a double even for an integer input, so its ValueResolution is 0.01 where the
    // integer had 1.
    hbx_value_double(&out, HBXBaseParamGetVal(v) / 25.4, decimals);
    return out;
}

QString FormatBaseValue(const hbx_param_value& value, bool imperial)
{
    return BaseValueText(imperial ? BaseValueToImperial(value) : value);
}

// Compares the rounded limits and allows a sum smaller than the finer of their two steps, which
// absorbs floating-point residue. Integers -5 and 5 match (0 < 1), -5 and 6 do not (1 < 1 is
// false). A type unknown to HBXBaseParamGetVal throws.
bool IsSymmetricRange(const hbx_param_value& min, const hbx_param_value& max)
{
    return std::fabs(BaseValueRounded(min) + BaseValueRounded(max)) <
           std::min(ValueResolution(min), ValueResolution(max));
}

// Joins grade, letter and percentage as far as they are present, for example "3.5 (A), 82%". The
// comma appears only between two present parts, and " *" follows when the trusted field is 0. A
// grade that is neither integer nor double gets the letter "?".
QString FormatIsoParam(const hbx_param& p)
{
    const auto& iso = p.p.iso;
    QString text;
    if (iso.has_grade)
        text = QStringLiteral("%1 (%2)").arg(BaseValueText(iso.grade)).arg(GradeLetter(ParamGrade(p)));
    if (iso.has_grade && iso.has_value)
        text += QStringLiteral(", ");
    if (iso.has_value)
        text += BaseValueText(iso.value) + u'%';
    if (iso.trusted == 0)
        text += QStringLiteral(" *");
    return text;
}

// Absolute limits follow the value they bound, percentage limits come after the second value:
// "0.25 mm (min 0.20), 12%" against "0.25 mm, 12% (±10%)".
QString FormatDimParam(const hbx_param& p, bool metric)
{
    const auto& d = p.p.dim;
    // Only micrometres and millimetres have an imperial form; nanometres, modules and ratios keep
    // their numbers.
    const bool imperial = !metric && (d.unit == hbx_unit_um || d.unit == hbx_unit_mm);
    QString text = FormatBaseValue(d.value, imperial) + unitSuffix(d.unit, imperial);
    const bool limitsArePercent = (d.flags & HBX_DIM_LIMITS_PCT) != 0;
    if (!limitsArePercent)
        text += limitsText(p, imperial);
    if (d.flags & HBX_DIM_SECOND)
        text += QStringLiteral(", ") + BaseValueText(d.second) + u'%';
    if (limitsArePercent)
        text += limitsText(p, imperial);
    return text;
}

QString FormatCheckParam(const hbx_param& p)
{
    const QString computed = BaseValueText(p.p.check.expected);
    // A check's status does not depend on the pass grade, so -1.0 merely fills the argument. An
    // invalid record reads as failed here even if both values agree.
    if (ParamStatus(p, -1.0) == hbx_status_pass)
        return QStringLiteral("OK: %1").arg(computed);
    return QStringLiteral("Fail: %1 (x%2)").arg(computed, BaseValueText(p.p.check.read));
}

// Counts of zero are left out, for example "5 items: 3 Pass, 1 Fail". The missing fifth item has
// status N/A.
QString FormatItemCounts(int count, int pass, int warn, int fail)
{
    QString text = tr("%1 items").arg(count);
    QStringList parts;
    // Receives the untranslated word, marked below for the translation tools, and translates it
    // only when it is used.
    const auto add = [&](int n, const char* what) {
        if (n > 0)
            parts << QStringLiteral("%1 %2").arg(n).arg(tr(what));
    };
    add(pass, QT_TRANSLATE_NOOP("hbxparam", "Pass"));
    add(warn, QT_TRANSLATE_NOOP("hbxparam", "Warn"));
    add(fail, QT_TRANSLATE_NOOP("hbxparam", "Fail"));
    if (!parts.isEmpty())
        text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    return text;
}

// Texts take precedence: as soon as one direct child is a string with something to show, the
// result is those texts joined by spaces and other kinds of children are not mentioned. Otherwise
// the children are counted by status.
QString FormatParamArray(const hbx_param& p, double passGrade)
{
    QStringList texts;
    for (const hbx_param& c : children(p))
        if (c.kind == hbx_kind_string)
            if (QString t = ParamStringValue(c); !t.isEmpty())
                texts << t;
    if (!texts.isEmpty())
        return texts.join(u' ');
    const StatusCounts n = countStatuses(p, passGrade);
    return FormatItemCounts(int(children(p).size()), n.pass, n.warn, n.fail);
}

QString FormatIntArray(const hbx_param& p)
{
    const auto values = detail::intValues(p);
    QString text = QStringLiteral("IntArray, %1 items: ").arg(values.size());
    for (int32_t v : values)
        text += u' ' + QString::number(v);
    return text;
}

// Only the values go through the checked accessor. The low and high bounds are read straight from
// the record, so it must be of the double array kind.
QString FormatDoubleArray(const hbx_param& p)
{
    const auto values = detail::doubleValues(p);
    QString text = QStringLiteral("DoubleArray, %1 items (%2-%3): ")
                       .arg(values.size())
                       .arg(fixed(p.p.double_array.low, 2), fixed(p.p.double_array.high, 2));
    for (double v : values)
        text += u' ' + fixed(v, 2);
    return text;
}

// A translatable text is decoded as UTF-8 and translated before display; other bytes are passed on
// as they are. A record of another kind, or one without text, gives an empty string.
QString ParamStringValue(const hbx_param& p)
{
    QByteArray bytes = detail::stringBytes(p);
    if (bytes.isEmpty())
        return {};
    const bool translatable = p.p.string.translatable != 0;
    if (translatable)
        bytes = TranslateAppString(QString::fromUtf8(bytes)).toUtf8();
    return DisplayMsg::DisplayText(bytes, translatable);
}

// Validity is tested before the kind, so the value of an invalid record is not formatted as if it
// counted.
QString ParamValueText(const hbx_param& p, double passGrade, bool metric)
{
    if (p.valid == 0) {
        // A text without a value is the reason it has none ("Not graded: ..."): that is what to show.
        if (p.kind == hbx_kind_string)
            if (const QByteArray why = detail::stringBytes(p); !why.isEmpty())
                return DisplayMsg::DisplayText(why, true);
        return tr("Invalid");
    }
    switch (p.kind) {
    case hbx_kind_base: return BaseValueText(p.p.base);
    case hbx_kind_iso: return FormatIsoParam(p);
    case hbx_kind_dim: return FormatDimParam(p, metric);
    case hbx_kind_percent: return BaseValueText(p.p.percent) + u'%';
    case hbx_kind_check: return FormatCheckParam(p);
    case hbx_kind_param_loc_array:
    case hbx_kind_param_array: return FormatParamArray(p, passGrade);
    case hbx_kind_int_array: return FormatIntArray(p);
    case hbx_kind_double_array: return FormatDoubleArray(p);
    case hbx_kind_string: return ParamStringValue(p);
    default: return {};
    }
}

// Rounds to a tenth of a mil: 127 µm gives "5.0 mil" in an English locale.
QString ApertureMilText(int32_t um)
{
    return QStringLiteral("%1 %2").arg(fixed(RoundHalfAway(um / 25.4, 1), 1), tr("mil"));
}

// The nearest whole mil, padded to at least two digits: 127 µm gives "05" and 254 µm gives "10".
QString ApertureRefText(int32_t um)
{
    return QString::asprintf("%.2d", RoundHalfAwayInt(um / 25.4));
}

// The reference number stays in mils in both systems: "127 µm (05)" or "5.0 mil (05)".
QString ApertureText(int32_t um, bool metric)
{
    const QString diameter = metric ? QStringLiteral("%1 %2").arg(um).arg(tr("\u00B5m")) : ApertureMilText(um);
    return QStringLiteral("%1 (%2)").arg(diameter, ApertureRefText(um));
}

} // namespace hbx::app

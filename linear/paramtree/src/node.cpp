// Node constructors (a complete record from nothing) and setters (named fields of a node that a
// child allocation or an array constructor prepared).
#include <hbx/param_tree.h>

#include "alloc.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

using hbx::param::xcalloc_n;

// Common start of the constructors that build a record from nothing. It returns its argument so
// that a caller can go straight on to the union member matching the kind. Callers check for null
// first.
hbx_param *fresh(hbx_param *out, int32_t id, int32_t valid, hbx_param_kind kind)
{
    // Clearing comes first, since it would wipe the fields set below. It releases nothing: text or
    // arrays that the record still owns must be freed beforehand, or their pointers are lost.
    std::memset(out, 0, sizeof *out);
    out->id = id;
    out->instance = -1;
    out->valid = valid;
    out->kind = kind;
    return out;
}

// Lets constructors accept a null value pointer: the node then holds a value whose bytes are all
// zero. Otherwise the caller's value is copied and the pointer is not kept.
hbx_param_value value_or_zero(const hbx_param_value *v)
{
    hbx_param_value z;
    std::memset(&z, 0, sizeof z);
    return v != nullptr ? *v : z;
}

// Turns the out-parameter style of hbx_value_double into a return value, so that it can be
// assigned directly to a union member.
hbx_param_value double_value(double value, int32_t decimals)
{
    hbx_param_value v;
    hbx_value_double(&v, value, decimals);
    return v;
}

hbx_param_value int_value(int32_t value)
{
    hbx_param_value v;
    hbx_value_int(&v, value);
    return v;
}

// Nearest int, halves away from zero; values beyond the int range take its nearest end.
int32_t round_half_away(double x)
{
    // 2.5 becomes 3 and -2.5 becomes -3. The range tests below run on the double, because
    // converting an out-of-range double to int is undefined. NaN would pass both tests, so callers
    // must exclude it, as hbx_param_init_iso_int does with x >= 0.
    const double r = std::round(x);
    if (r >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (r <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

// Copies the line into the node, so the caller's object may go away afterwards. Without a line the
// location stays as the caller left it, which is zeroed after fresh.
void set_line(hbx_param *node, const hbx_param_line *line)
{
    if (line == nullptr)
        return;
    node->location_type = hbx_location_line;
    node->location.line = *line;
}

// A NUL-terminated copy of n bytes (n >= 0) as the node's text.
void set_text(hbx_param *node, const char *bytes, int32_t n)
{
    // The extra byte is the terminator, already zero from calloc. The length is widened before
    // adding 1, so INT32_MAX does not overflow. For n of 0 the node still owns a one-byte empty
    // string, not a null pointer.
    char *text = xcalloc_n<char>(static_cast<size_t>(n) + 1);
    // The source may be null when n is 0, and memcpy must not receive a null pointer even for zero
    // bytes.
    if (n > 0)
        std::memcpy(text, bytes, static_cast<size_t>(n));
    node->p.string.length = n;
    node->p.string.text = text;
}

// Shared by hbx_param_set_min and hbx_param_set_max. Nodes of another kind are returned untouched,
// because writing the dim member would overwrite whatever their union holds; the caller gets no
// sign that nothing was set.
hbx_param *set_limit(hbx_param *node, const hbx_param_value *value, int32_t in_percent, bool is_min)
{
    if (node == nullptr || node->kind != hbx_kind_dim)
        return node;
    auto &dim = node->p.dim;
    (is_min ? dim.min : dim.max) = value_or_zero(value);
    // The flag is set even when the value pointer was null, so a null pointer records a limit of
    // zero and does not remove the limit.
    dim.flags |= is_min ? HBX_DIM_MIN : HBX_DIM_MAX;
    // One percent flag covers both limits, so the last call decides: a minimum set with in_percent
    // 1 followed by a maximum with in_percent 0 leaves the flag cleared for both.
    if (in_percent != 0)
        dim.flags |= HBX_DIM_LIMITS_PCT;
    else
        dim.flags &= ~HBX_DIM_LIMITS_PCT;
    return node;
}

} // namespace

extern "C" {

hbx_param *hbx_param_init_base(hbx_param *out, int32_t id, int32_t valid, const hbx_param_value *value)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, valid, hbx_kind_base)->p.base = value_or_zero(value);
    return out;
}

hbx_param *hbx_param_init_percent(hbx_param *out, int32_t id, int32_t valid,
                                  const hbx_param_value *value)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, valid, hbx_kind_percent)->p.percent = value_or_zero(value);
    return out;
}

// Stores the two integers side by side; they are not compared here, and validity is whatever the
// caller passes.
hbx_param *hbx_param_init_check(hbx_param *out, int32_t id, int32_t valid, int32_t read,
                                int32_t expected)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, valid, hbx_kind_check);
    hbx_value_int(&out->p.check.read, read);
    hbx_value_int(&out->p.check.expected, expected);
    return out;
}

hbx_param *hbx_param_init_check_char(hbx_param *out, int32_t id, int32_t valid, char read,
                                     char expected)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, valid, hbx_kind_check);
    hbx_value_char(&out->p.check.read, read);
    hbx_value_char(&out->p.check.expected, expected);
    return out;
}

hbx_param *hbx_param_init_dim_unit(hbx_param *out, int32_t id, int32_t valid, int32_t unit,
                                   const hbx_param_value *value)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, valid, hbx_kind_dim);
    out->p.dim.unit = unit;
    out->p.dim.value = value_or_zero(value);
    return out;
}

hbx_param *hbx_param_init_dim_unit_pct(hbx_param *out, int32_t id, int32_t valid, int32_t unit,
                                       const hbx_param_value *value, const hbx_param_value *second)
{
    // The inner constructor returns null only for a null record, so this one test covers the null
    // case before the second value is written.
    if (hbx_param_init_dim_unit(out, id, valid, unit, value) == nullptr)
        return nullptr;
    out->p.dim.second = value_or_zero(second);
    // Plain assignment is enough, since the record was cleared just before and has no limit flags
    // to keep.
    out->p.dim.flags = HBX_DIM_SECOND;
    return out;
}

hbx_param *hbx_param_init_array(hbx_param *out, int32_t id, int32_t n, int32_t plain)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, 1, plain != 0 ? hbx_kind_param_array : hbx_kind_param_loc_array);
    hbx_param_alloc_children(out, n);
    return out;
}

// Prepares storage for the caller to fill: the elements start at zero and the node starts as not
// valid, so valid has to be set once the data is in.
hbx_param *hbx_param_init_int_array(hbx_param *out, int32_t id, int32_t n, const hbx_param_line *line)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, 0, hbx_kind_int_array);
    set_line(out, line);
    // A count of zero or less leaves the node with count 0 and a null values pointer.
    if (n > 0) {
        out->p.int_array.count = n;
        out->p.int_array.values = xcalloc_n<int32_t>(static_cast<size_t>(n));
    }
    return out;
}

hbx_param *hbx_param_init_double_array(hbx_param *out, int32_t id, int32_t n,
                                       const hbx_param_line *line, int32_t decimals, double low,
                                       double high, int32_t ref_index)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, 0, hbx_kind_double_array);
    set_line(out, line);
    auto &a = out->p.double_array;
    if (n > 0) {
        a.count = n;
        a.values = xcalloc_n<double>(static_cast<size_t>(n));
    }
    // The display range, decimals and reference index are stored even when there are no elements;
    // ref_index is not checked against n.
    a.decimals = decimals;
    a.low = low;
    a.high = high;
    a.ref_index = ref_index;
    return out;
}

// The bytes need no terminator, and NULs among them are copied and counted in the length. Null
// bytes or a length of zero or less give an empty string. The translatable mark stays 0, unlike in
// hbx_param_init_string.
hbx_param *hbx_param_init_string_n(hbx_param *out, int32_t id, int32_t length, const char *bytes)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, 1, hbx_kind_string);
    set_text(out, bytes, bytes != nullptr && length > 0 ? length : 0);
    return out;
}

hbx_param *hbx_param_init_string(hbx_param *out, int32_t id, const char *text)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, 1, hbx_kind_string);
    // The length field is an int: a longer text keeps its first INT32_MAX bytes.
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    set_text(out, text, n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n));
    out->p.string.translatable = 1;
    return out;
}

// Leaves the node not valid, whereas hbx_param_init_percent takes validity from its caller.
hbx_param *hbx_param_init_percent_double(hbx_param *out, int32_t id, double value, int32_t decimals)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, 0, hbx_kind_percent)->p.percent = double_value(value, decimals);
    return out;
}

// Negative arguments mean absent, and zero counts as present. With x 87.5 and grade -1 the node
// holds value 88, no grade, and is valid; with both negative it is not valid, though still marked
// trusted.
hbx_param *hbx_param_init_iso_int(hbx_param *out, int32_t id, double x, int32_t grade)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, 0, hbx_kind_iso);
    auto &iso = out->p.iso;
    iso.trusted = 1;
    if (x >= 0) { // false for NaN: no value
        iso.has_value = 1;
        iso.value = int_value(round_half_away(x));
    }
    if (grade >= 0) {
        iso.has_grade = 1;
        iso.grade = int_value(grade);
    }
    out->valid = iso.has_value || iso.has_grade;
    return out;
}

hbx_param *hbx_param_init_iso_double(hbx_param *out, int32_t id, double x, double grade,
                                     int32_t decimals)
{
    if (out == nullptr)
        return nullptr;
    fresh(out, id, 0, hbx_kind_iso);
    auto &iso = out->p.iso;
    iso.trusted = 1;
    if (x >= 0) {
        iso.has_value = 1;
        iso.value = double_value(x, decimals);
    }
    // The grade is a double here, so NaN fails this test as well and counts as no grade.
    if (grade >= 0) {
        iso.has_grade = 1;
        iso.grade = double_value(grade, decimals);
    }
    out->valid = iso.has_value || iso.has_grade;
    return out;
}

// Changes only the grade part of a prepared node: instance, valid, location and a value set
// earlier stay as they are. The union is not cleared, so the node must be zeroed or already of the
// iso kind. A negative grade is stored as present, unlike in hbx_param_init_iso_double.
hbx_param *hbx_param_set_iso_grade(hbx_param *node, int32_t id, double grade, int32_t decimals,
                                   int32_t trusted)
{
    if (node == nullptr)
        return nullptr;
    node->id = id;
    node->kind = hbx_kind_iso;
    node->p.iso.has_grade = 1;
    node->p.iso.grade = double_value(grade, decimals);
    node->p.iso.trusted = trusted;
    return node;
}

// Counterpart for the value, fixed at one decimal. Both setters write the single trusted field, so
// the later call determines it.
hbx_param *hbx_param_set_iso_value(hbx_param *node, int32_t id, double value, int32_t trusted)
{
    if (node == nullptr)
        return nullptr;
    node->id = id;
    node->kind = hbx_kind_iso;
    node->p.iso.has_value = 1;
    node->p.iso.value = double_value(value, 1);
    node->p.iso.trusted = trusted;
    return node;
}

hbx_param *hbx_param_init_iso(hbx_param *node, int32_t id, double grade, double value,
                              int32_t grade_decimals, int32_t trusted)
{
    // The two setters can be chained because neither clears what the other wrote. Each checks for
    // null itself, so a null node passes through both and comes back as null.
    hbx_param_set_iso_grade(node, id, grade, grade_decimals, trusted);
    return hbx_param_set_iso_value(node, id, value, trusted);
}

// Works on a prepared node and does not clear it: valid and the dim flags, including those of
// limits set earlier, keep their state.
hbx_param *hbx_param_init_dim(hbx_param *node, int32_t id, double value, int32_t decimals)
{
    if (node == nullptr)
        return nullptr;
    node->id = id;
    node->kind = hbx_kind_dim;
    node->p.dim.unit = hbx_unit_um;
    node->p.dim.value = double_value(value, decimals);
    return node;
}

hbx_param *hbx_param_init_dim_pct(hbx_param *node, int32_t id, double value, int32_t decimals,
                                  double second, int32_t second_decimals)
{
    if (hbx_param_init_dim(node, id, value, decimals) == nullptr)
        return nullptr;
    node->p.dim.second = double_value(second, second_decimals);
    // This assignment replaces all the flags, so limits have to be set after this call; a minimum
    // or maximum set before it would lose its flag.
    node->p.dim.flags = HBX_DIM_SECOND;
    return node;
}

hbx_param *hbx_param_init_ratio(hbx_param *node, int32_t id, double value)
{
    if (node == nullptr)
        return nullptr;
    node->id = id;
    node->kind = hbx_kind_dim;
    node->p.dim.unit = hbx_unit_ratio;
    node->p.dim.value = double_value(value, 1);
    return node;
}

// The node must already be of the dim kind, so this call comes after the constructor that makes it
// one.
hbx_param *hbx_param_set_min(hbx_param *node, const hbx_param_value *value, int32_t in_percent)
{
    return set_limit(node, value, in_percent, true);
}

hbx_param *hbx_param_set_max(hbx_param *node, const hbx_param_value *value, int32_t in_percent)
{
    return set_limit(node, value, in_percent, false);
}

} // extern "C"

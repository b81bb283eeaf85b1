// Name tables of the parameter tree, indexed by code: the names that the application and the
// reports use for identifiers, categories, kinds, value types, statuses, units, display styles,
// locations, symbol families and their variants.
#include <hbx/param_tree.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace hbx::param {
namespace {

// The application's identifier enumeration is these names with the prefix "hbx_param_".
constexpr std::array<const char *, hbx_param_count> id_names = {
    "unused", "ratio", "time", "gain", "tolerance", "aperture", "qz_ok", "left_qz", "right_qz", "rmin",
    "rmax", "threshold", "symbol_contrast", "edge_contrast", "modulation", "decodability", "defects",
    "decode", "overall", "xdim", "ydim", "xgain", "ygain", "qr_version", "qr_mask_ref", "qr_ecc_level",
    "qr_status", "contrast_uniformity", "reflectance_margin", "axial_nonuniformity",
    "grid_nonuniformity", "unused_error_correction", "fixed_pattern_damage", "format_info",
    "dmx_fpd_L_left", "dmx_fpd_L_bottom", "dmx_fpd_quiet_left", "dmx_fpd_quiet_bottom",
    "dmx_fpd_clocks", "dmx_fpd_average", "version_info", "individual_scans", "scan_info", "srp",
    "params_by_scan", "hr_matches_barcode", "width", "height", "module_list", "module_info",
    "module_ok", "reflectance", "matrix_size", "module_size", "min", "max", "columns", "rows", "x", "y",
    "left", "right", "element_width", "narrow_bar", "wide_bar", "narrow_space", "wide_space",
    "wide_space_count", "pass_grade", "structure", "laetus_narrow_coloured_bar", "laetus_no_wide_bar",
    "laetus_no_narrow_bar", "laetus_not_enough_bars", "codeword_yield", "encodation", "codeword",
    "cdok", "dmx_encodation_ascii", "dmx_encodation_c40", "dmx_encodation_text", "dmx_encodation_x12",
    "dmx_encodation_edifact", "dmx_encodation_base256", "dmx_encodation_macro",
    "dmx_encodation_numeric", "qr_encodation_numeric", "qr_encodation_alphanumeric",
    "qr_encodation_byte", "linked_code", "qz_size", "scanfile", "cell_contrast", "cell_modulation",
    "mean_light", "mean_dark", "dmx_fpd_distributed_damage", "rtarget", "row_height", "growth",
    "qr_encodation_kanji", "qr_encodation_eci", "dot_connecting", "laetus_standard_read",
    "laetus_inverted_read", "scan_count",
};

// Position is code here and in the tables below, so a new name goes where its enumerator stands.
// An insertion in the middle shifts the codes of all names after it.
constexpr std::array<const char *, 7> category_names = {
    "unknown", "general", "reader", "scan", "iso", "details", "modules",
};

constexpr std::array<const char *, 10> kind_names = {
    "base", "iso", "dim", "percent", "check", "param_loc_array", "param_array", "int_array",
    "double_array", "string",
};

constexpr std::array<const char *, 5> value_type_names = {"int", "double", "bool", "time", "char"};

// The first entry, "na", is code 0, which is also what hbx_param_status_code returns for a null
// name or for text it cannot read as a name or number.
constexpr std::array<const char *, 4> status_names = {"na", "pass", "warn", "fail"};

constexpr std::array<const char *, 5> unit_names = {"um", "nm", "mm", "modules", "ratio"};

constexpr std::array<const char *, 4> bool_style_names = {
    "yes_no", "true_false", "pass_fail", "present_absent",
};

constexpr std::array<const char *, 4> location_names = {"none", "area", "point", "line"};

// These codes select the variant table in hbx_symbol_variant_name and hbx_symbol_variant_code, so
// a family added here also needs a case in both switches; without one its variants come back as
// null and -1.
constexpr std::array<const char *, 6> family_names = {"qr", "dmx", "linear", "text", "pdf417", "laetus"};

// After "model1" the names come in pairs, without and then with "eci": codes 1 and 2, 3 and 4, 5
// and 6.
constexpr std::array<const char *, 7> qr_variant_names = {
    "model1", "2005", "2005_eci", "2005_fnc1_1", "2005_eci_fnc1_1", "2005_fnc1_2", "2005_eci_fnc1_2",
};

// The "dmre" names repeat the order of the "ecc_200" names six places later: "ecc_200_eci" is code
// 4 and "dmre_eci" is code 10.
constexpr std::array<const char *, 13> dmx_variant_names = {
    "ecc_000_140", "ecc_200", "ecc_200_fnc1_1_5", "ecc_200_fnc1_2_6", "ecc_200_eci",
    "ecc_200_eci_fnc1_1_5", "ecc_200_eci_fnc1_2_6", "dmre", "dmre_fnc1_1_5", "dmre_fnc1_2_6",
    "dmre_eci", "dmre_eci_fnc1_1_5", "dmre_eci_fnc1_2_6",
};

constexpr std::array<const char *, 4> laetus_type_names = {"standard", "minicode", "boxcode", "microcode"};

// One table serves both the linear and the pdf417 family, so a code means the same in either: 19
// is "code128" and 30 is "standard_pdf417" whichever family is passed.
constexpr std::array<const char *, 36> subsymb_names = {
    "nosymb", "ean8", "ean8_2", "ean8_5", "ean13", "ean13_2", "ean13_5", "upce", "upce_2", "upce_5",
    "upca", "upca_2", "upca_5", "ean_unknown", "code39", "code39_tri", "itf", "itf14", "codabar",
    "code128", "gs1_128", "code128_vosel", "code128_vosel_a", "code128_vosel_b", "databar",
    "databar_expanded", "databar_limited", "databar_unknown", "msi_plessey", "code93",
    "standard_pdf417", "micro_pdf417", "cca", "ccb", "ccc", "unknown",
};

// The tables end where the enumerations of the public header end.
static_assert(category_names.size() == hbx_category_modules + 1);
// These checks compare only the number of names with the last enumerator. Two names swapped within
// a table still compile, so order has to be checked by eye.
static_assert(kind_names.size() == hbx_kind_string + 1);
static_assert(value_type_names.size() == hbx_type_char + 1);
static_assert(status_names.size() == hbx_status_fail + 1);
static_assert(unit_names.size() == hbx_unit_ratio + 1);
static_assert(bool_style_names.size() == hbx_bool_present_absent + 1);
static_assert(location_names.size() == hbx_location_line + 1);
static_assert(family_names.size() == hbx_family_laetus + 1);
static_assert(qr_variant_names.size() == hbx_qr_variant_2005_eci_fnc1_2 + 1);
static_assert(dmx_variant_names.size() == hbx_dmx_variant_dmre_eci_fnc1_2_6 + 1);
static_assert(laetus_type_names.size() == hbx_laetus_type_microcode + 1);
static_assert(subsymb_names.size() == hbx_subsymb_unknown + 1);

// Bounds-checked lookup behind the name functions. With the four statuses, code 3 gives "fail"
// while 4 and -1 give null. The result points to a string literal, so callers must not free or
// modify it.
template <size_t N> const char *name_of(const std::array<const char *, N> &table, int32_t code)
{
    // The sign is tested before the cast, because a negative code converted to size_t would become
    // a huge index.
    return code >= 0 && static_cast<size_t>(code) < N ? table[static_cast<size_t>(code)] : nullptr;
}

// Linear search with an exact, case-sensitive comparison; the index of the first match is the
// code. "warn" in the status table gives 2, "Warn" gives -1.
template <size_t N> int32_t code_of(const std::array<const char *, N> &table, const char *name)
{
    // strcmp must not be given a null pointer, so a null name is answered like an unknown one.
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(table[i], name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// A status given as a number: strtol's reading (blanks, sign, digits), clamped to the int range.
int32_t decimal_or_zero(const char *text)
{
    errno = 0;
    // Text without leading digits yields 0, and anything after the digits is ignored: "12abc"
    // gives 12, "abc" gives 0.
    const long v = std::strtol(text, nullptr, 10);
    // Where long is wider than 32 bits the value has to be clamped before the cast; 3000000000
    // becomes INT32_MAX. Where long is 32 bits strtol itself saturates and neither test fires.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace
} // namespace hbx::param

using namespace hbx::param;

extern "C" {

const char *hbx_param_id_name(int32_t id)
{
    // The invalid identifier is tested before the table is consulted and gives an empty string,
    // whereas other codes outside the table give null. Callers can therefore tell the two apart.
    return id == hbx_param_invalid ? "" : name_of(id_names, id);
}

int32_t hbx_param_id_code(const char *name)
{
    // An empty name is rejected without a search and gives -1, the same as a null or unknown one.
    return name == nullptr || *name == '\0' ? -1 : code_of(id_names, name);
}

const char *hbx_param_category_name(int32_t category)
{
    return name_of(category_names, category);
}

int32_t hbx_param_category_code(const char *name)
{
    const int32_t code = code_of(category_names, name);
    // Unlike most of the reverse lookups, this one never reports failure: a null or unmatched name
    // becomes the unknown category, so callers cannot distinguish it from the literal name
    // "unknown".
    return code < 0 ? hbx_category_unknown : code;
}

const char *hbx_param_kind_name(int32_t kind)
{
    return name_of(kind_names, kind);
}

int32_t hbx_param_kind_code(const char *name)
{
    return code_of(kind_names, name);
}

const char *hbx_value_type_name(int32_t type)
{
    return name_of(value_type_names, type);
}

int32_t hbx_value_type_code(const char *name)
{
    return code_of(value_type_names, name);
}

const char *hbx_param_status_name(int32_t status)
{
    return name_of(status_names, status);
}

// Accepts a status either as a name or as a decimal number. Names are tried first, so "fail" gives
// 3 from the table and "2" gives 2 from the number.
int32_t hbx_param_status_code(const char *name)
{
    if (name == nullptr)
        return 0;
    const int32_t code = code_of(status_names, name);
    // The number is not checked against the table: "7" returns 7, for which hbx_param_status_name
    // gives null. A misspelt name such as "Fail" has no digits and ends as 0, the code of "na".
    return code >= 0 ? code : decimal_or_zero(name);
}

const char *hbx_param_unit_name(int32_t unit)
{
    return name_of(unit_names, unit);
}

int32_t hbx_param_unit_code(const char *name)
{
    return code_of(unit_names, name);
}

const char *hbx_bool_style_name(int32_t style)
{
    return name_of(bool_style_names, style);
}

int32_t hbx_bool_style_code(const char *name)
{
    return code_of(bool_style_names, name);
}

const char *hbx_location_type_name(int32_t type)
{
    return name_of(location_names, type);
}

int32_t hbx_location_type_code(const char *name)
{
    return code_of(location_names, name);
}

const char *hbx_symbol_family_name(int32_t family)
{
    return name_of(family_names, family);
}

int32_t hbx_symbol_family_code(const char *name)
{
    return code_of(family_names, name);
}

// The same code names different things in different families: code 1 is "2005" for qr, "ecc_200"
// for dmx, "ean8" for linear and "minicode" for laetus. A variant code must therefore be kept
// together with its family.
const char *hbx_symbol_variant_name(int32_t family, int32_t code)
{
    switch (family) {
    case hbx_family_qr:
        return name_of(qr_variant_names, code);
    case hbx_family_dmx:
        return name_of(dmx_variant_names, code);
    case hbx_family_linear:
    case hbx_family_pdf417:
        return name_of(subsymb_names, code);
    case hbx_family_text:
        // The code is ignored for this family, so even a negative one gives "ocr" instead of null.
        return "ocr";
    case hbx_family_laetus:
        return name_of(laetus_type_names, code);
    default:
        return nullptr;
    }
}

// Inverse of hbx_symbol_variant_name except for the text family: "ocr" does not convert back and
// gives -1, as do an unknown family, a null name and a name from another family's table.
int32_t hbx_symbol_variant_code(int32_t family, const char *name)
{
    switch (family) {
    case hbx_family_qr:
        return code_of(qr_variant_names, name);
    case hbx_family_dmx:
        return code_of(dmx_variant_names, name);
    case hbx_family_linear:
    case hbx_family_pdf417:
        return code_of(subsymb_names, name);
    case hbx_family_laetus:
        return code_of(laetus_type_names, name);
    default: // family 3 has no name lookup
        return -1;
    }
}

} // extern "C"

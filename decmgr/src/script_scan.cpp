#include "script_scan.h"

#include "catalogue.h"
#include "gs1_check.h"
#include "lazy_table.h"
#include "lua_sandbox.h"

#include <hbx/param_tree.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hbx::decmgr {

namespace {

// Field setters for the table at the top of the stack.
void set(lua_State *L, const char *key, lua_Integer v)
{
    lua_pushinteger(L, v);
    lua_setfield(L, -2, key);
}

void set_number(lua_State *L, const char *key, double v)
{
    lua_pushnumber(L, v);
    lua_setfield(L, -2, key);
}

void set_bool(lua_State *L, const char *key, bool v)
{
    lua_pushboolean(L, v ? 1 : 0);
    lua_setfield(L, -2, key);
}

void set_text(lua_State *L, const char *key, std::string_view v)
{
    lua_pushlstring(L, v.data(), v.size());
    lua_setfield(L, -2, key);
}

void set_name(lua_State *L, const char *key, const char *name)
{
    if (name)
        set_text(L, key, name);
}

void push_texts(lua_State *L, const std::vector<std::string> &list)
{
    lua_createtable(L, int(list.size()), 0);
    for (size_t i = 0; i < list.size(); ++i) {
        lua_pushlstring(L, list[i].data(), list[i].size());
        lua_rawseti(L, -2, lua_Integer(i + 1));
    }
}

constexpr std::array<const char *, 5> kKindNames = {"QR Code", "Data Matrix", "Linear", "Human Readable", "PDF417"};
constexpr std::array<const char *, 6> kFamilyNames = {"QR Code",        "Data Matrix", "Linear",
                                                      "Human Readable", "PDF417",      "Laetus"};
constexpr std::array<const char *, 4> kStatusNames = {"pass", "fail", "warn", "na"};

template <size_t N>
const char *name_in(const std::array<const char *, N> &table, int i)
{
    return i >= 0 && size_t(i) < N ? table[size_t(i)] : nullptr;
}

// A tagged value: {type = "double", value = 3.5, decimals = 1}, and so on by type.
void push_value(lua_State *L, const hbx_param_value &v)
{
    lua_createtable(L, 0, 3);
    set_name(L, "type", hbx_value_type_name(v.type));
    switch (v.type) {
    case hbx_type_int:
        set(L, "value", v.u.i);
        break;
    case hbx_type_double:
        set_number(L, "value", v.u.d.value);
        set(L, "decimals", v.u.d.decimals);
        break;
    case hbx_type_bool:
        set_bool(L, "value", v.u.b.value != 0);
        set_name(L, "style", hbx_bool_style_name(v.u.b.style));
        break;
    case hbx_type_time:
        set(L, "value", lua_Integer(v.u.t));
        break;
    case hbx_type_char:
        set_text(L, "value", std::string_view(&v.u.c, 1));
        break;
    default:
        break;
    }
}

void set_value(lua_State *L, const char *key, const hbx_param_value &v)
{
    push_value(L, v);
    lua_setfield(L, -2, key);
}

void push_location(lua_State *L, const hbx_param &p)
{
    lua_createtable(L, 0, 2);
    set_name(L, "type", hbx_location_type_name(p.location_type));
    if (p.location_type == hbx_location_area) {
        lua_createtable(L, 4, 0);
        for (int k = 0; k < 4; ++k) {
            lua_createtable(L, 0, 2);
            set(L, "x", p.location.area[k].x);
            set(L, "y", p.location.area[k].y);
            lua_rawseti(L, -2, k + 1);
        }
        lua_setfield(L, -2, "corners");
    } else if (p.location_type == hbx_location_point) {
        set_number(L, "x", p.location.point.x);
        set_number(L, "y", p.location.point.y);
    } else if (p.location_type == hbx_location_line) {
        set_number(L, "x0", p.location.line.x0);
        set_number(L, "y0", p.location.line.y0);
        set_number(L, "x1", p.location.line.x1);
        set_number(L, "y1", p.location.line.y1);
    }
    lua_setfield(L, -2, "location");
}

void push_param(lua_State *L, const hbx_param &p, const int *category = nullptr);

// The lists below a parameter, filled when first read: its children, and the values of an array.
lua_Integer child_count(const void *source)
{
    const auto &p = *static_cast<const hbx_param *>(source);
    return p.children && p.child_count > 0 ? p.child_count : 0;
}

void fill_children(lua_State *L, int t, const void *source)
{
    const auto &p = *static_cast<const hbx_param *>(source);
    for (lua_Integer i = 0, n = child_count(source); i < n; ++i) {
        if (lua_rawgeti(L, t, i + 1) == LUA_TNIL) {
            push_param(L, p.children[i]);
            lua_rawseti(L, t, i + 1);
        }
        lua_pop(L, 1);
    }
}

constexpr LazyKind kChildren{fill_children, child_count};

lua_Integer value_count(const void *source)
{
    const auto &p = *static_cast<const hbx_param *>(source);
    if (p.kind == hbx_kind_int_array)
        return p.p.int_array.values && p.p.int_array.count > 0 ? p.p.int_array.count : 0;
    if (p.kind == hbx_kind_double_array)
        return p.p.double_array.values && p.p.double_array.count > 0 ? p.p.double_array.count : 0;
    return 0;
}

void fill_values(lua_State *L, int t, const void *source)
{
    const auto &p = *static_cast<const hbx_param *>(source);
    for (lua_Integer i = 0, n = value_count(source); i < n; ++i) {
        if (p.kind == hbx_kind_int_array)
            lua_pushinteger(L, p.p.int_array.values[i]);
        else
            lua_pushnumber(L, p.p.double_array.values[i]);
        lua_rawseti(L, t, i + 1);
    }
}

constexpr LazyKind kValues{fill_values, value_count};

// Field key of the table t (being filled: raw access only), a lazy list of the kind over source,
// unless it is there already.
void set_lazy_list(lua_State *L, int t, const char *key, const LazyKind &kind, const void *source)
{
    lua_pushstring(L, key);
    if (lua_rawget(L, t) == LUA_TNIL) {
        lua_pushstring(L, key);
        lua_newtable(L);
        make_lazy(L, -1, kind, source);
        lua_rawset(L, t);
    }
    lua_pop(L, 1);
}

// A parameter's lists are made when the parameter is first looked into.
void fill_param(lua_State *L, int t, const void *source)
{
    const auto &p = *static_cast<const hbx_param *>(source);
    set_lazy_list(L, t, "children", kChildren, source);
    if (p.kind == hbx_kind_int_array || p.kind == hbx_kind_double_array)
        set_lazy_list(L, t, "values", kValues, source);
}

constexpr LazyKind kParam{fill_param, nullptr};

// A parameter's own fields (with its result page for a top-level one); `children` and, for an
// array, `values` are lazy lists.
void push_param(lua_State *L, const hbx_param &p, const int *category)
{
    lua_checkstack(L, 8);
    lua_createtable(L, 0, 12);
    set(L, "id", p.id);
    set_name(L, "name", hbx_param_id_name(p.id));
    set(L, "instance", p.instance);
    set_bool(L, "valid", p.valid != 0);
    set(L, "kind", p.kind);
    set_name(L, "kind_name", hbx_param_kind_name(p.kind));
    if (p.location_type != hbx_location_none)
        push_location(L, p);
    switch (p.kind) {
    case hbx_kind_base:
        set_value(L, "value", p.p.base);
        break;
    case hbx_kind_percent:
        set_value(L, "value", p.p.percent);
        break;
    case hbx_kind_iso:
        set_bool(L, "trusted", p.p.iso.trusted != 0);
        if (p.p.iso.has_grade)
            set_value(L, "grade", p.p.iso.grade);
        if (p.p.iso.has_value)
            set_value(L, "value", p.p.iso.value);
        set(L, "status", p.p.iso.status);
        break;
    case hbx_kind_dim:
        set_name(L, "unit", hbx_param_unit_name(p.p.dim.unit));
        set(L, "status", p.p.dim.status);
        set_value(L, "value", p.p.dim.value);
        if (p.p.dim.flags & HBX_DIM_SECOND)
            set_value(L, "percent", p.p.dim.second);
        if (p.p.dim.flags & HBX_DIM_MIN)
            set_value(L, "min", p.p.dim.min);
        if (p.p.dim.flags & HBX_DIM_MAX)
            set_value(L, "max", p.p.dim.max);
        set_bool(L, "limits_in_percent", (p.p.dim.flags & HBX_DIM_LIMITS_PCT) != 0);
        break;
    case hbx_kind_check:
        set_value(L, "read", p.p.check.read);
        set_value(L, "expected", p.p.check.expected);
        break;
    case hbx_kind_double_array: {
        const auto &a = p.p.double_array;
        set(L, "decimals", a.decimals);
        set_number(L, "low", a.low);
        set_number(L, "high", a.high);
        set(L, "ref_index", a.ref_index);
        break;
    }
    case hbx_kind_string:
        set_text(L, "text", p.p.string.text ? std::string_view(p.p.string.text, size_t(p.p.string.length)) : "");
        set_bool(L, "translatable", p.p.string.translatable != 0);
        break;
    default:
        break;
    }
    if (category) {
        set(L, "category", *category);
        set_name(L, "category_name", hbx_param_category_name(*category));
    }
    make_lazy(L, -1, kParam, &p);
}

// code.params: the top-level parameters with their result pages.
lua_Integer entry_count(const void *source)
{
    return lua_Integer(static_cast<const ParamList *>(source)->size());
}

void fill_params(lua_State *L, int t, const void *source)
{
    const auto entries = static_cast<const ParamList *>(source)->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (lua_rawgeti(L, t, lua_Integer(i + 1)) == LUA_TNIL) {
            push_param(L, entries[i].param, &entries[i].category);
            lua_rawseti(L, t, lua_Integer(i + 1));
        }
        lua_pop(L, 1);
    }
}

constexpr LazyKind kParams{fill_params, entry_count};

// A code's parameter list is made when the code is first looked into.
void fill_code(lua_State *L, int t, const void *source)
{
    set_lazy_list(L, t, "params", kParams, &static_cast<const Code *>(source)->params);
}

constexpr LazyKind kCode{fill_code, nullptr};
void push_plugin_results(lua_State *L, const PluginResults &results)
{
    const auto &items = results.items();
    lua_createtable(L, int(items.size()), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        const PluginResultData &r = items[i]->data();
        lua_createtable(L, 0, 8);
        set(L, "status", r.status);
        set_name(L, "status_name", name_in(kStatusNames, r.status));
        set_text(L, "name", r.name);
        set_text(L, "title", r.title);
        set_text(L, "message", r.message);
        set_number(L, "grade", r.grade);
        lua_createtable(L, int(r.details.size()), 0);
        for (size_t k = 0; k < r.details.size(); ++k) {
            const PluginDetail &d = r.details[k];
            lua_createtable(L, 0, 8);
            set_text(L, "id", d.id);
            set_text(L, "element", d.element);
            set_text(L, "value", d.value);
            set(L, "status", d.status);
            set_name(L, "status_name", name_in(kStatusNames, d.status));
            set_text(L, "description", d.description);
            set_text(L, "notes", d.notes);
            push_texts(L, d.errors);
            lua_setfield(L, -2, "errors");
            push_texts(L, d.warnings);
            lua_setfield(L, -2, "warnings");
            lua_rawseti(L, -2, lua_Integer(k + 1));
        }
        lua_setfield(L, -2, "details");
        lua_rawseti(L, -2, lua_Integer(i + 1));
    }
}

void push_one_code(lua_State *L, const Code &c, int index)
{
    lua_createtable(L, 0, 24);
    set(L, "index", index);
    set(L, "kind", c.kind);
    set_name(L, "kind_name", name_in(kKindNames, c.kind));
    set(L, "family", c.family);
    set_name(L, "family_name", name_in(kFamilyNames, c.family));
    set(L, "sub_type", c.sub_type);
    set_name(L, "sub_type_name", hbx_symbol_variant_name(c.family, c.sub_type));
    set_text(L, "message", c.message);
    set_bool(L, "decoded", c.decoded);
    set_number(L, "module_size", c.module_size);
    set(L, "recommended_aperture", c.recommended_aperture);
    set(L, "decode_time", c.decode_time);
    set_bool(L, "dpm", c.dpm_reference > 0);
    set_number(L, "dpm_reference", c.dpm_reference);
    set_bool(L, "from_file", c.from_file);
    lua_createtable(L, int(c.quads.size()), 0);
    for (size_t q = 0; q < c.quads.size(); ++q) {
        lua_createtable(L, 4, 0);
        for (int k = 0; k < 4; ++k) {
            lua_createtable(L, 0, 2);
            set(L, "x", c.quads[q].p[k].x);
            set(L, "y", c.quads[q].p[k].y);
            lua_rawseti(L, -2, k + 1);
        }
        lua_rawseti(L, -2, lua_Integer(q + 1));
    }
    lua_setfield(L, -2, "quads");
    const TDecMgrVerificationInfo &v = c.verification;
    lua_createtable(L, 0, 8);
    set_bool(L, "verified", v.Aperture > 0);
    set_bool(L, "graded", v.Graded != 0);
    set_number(L, "grade", v.Grade);
    set(L, "aperture", v.Aperture);
    set(L, "wavelength", v.Wavelength);
    set_number(L, "pass_grade", v.PassGrade);
    set(L, "fail_reason", v.FailReason);
    set_number(L, "dpm_reference", v.DpmReference);
    lua_setfield(L, -2, "verification");
    push_plugin_results(L, c.plugin_results);
    lua_setfield(L, -2, "plugin_results");
    make_lazy(L, -1, kCode, &c);
}

void push_reader(lua_State *L, const hbxr_info &r)
{
    lua_createtable(L, 0, 17);
    // The serial as the program shows it (five lower-case hexadecimal digits), so that a report names
    // the reader as the window does.
    char serial[16];
    std::snprintf(serial, sizeof serial, "%.5x", unsigned(r.serial));
    set_text(L, "serial", serial);
    set_bool(L, "simulated", r.simulated != 0);
    set(L, "width", r.width);
    set(L, "height", r.height);
    set(L, "max_width", r.max_width);
    set(L, "max_height", r.max_height);
    set(L, "offset_x", r.offset_x);
    set(L, "offset_y", r.offset_y);
    set(L, "firmware_version", r.firmware_version);
    set_number(L, "pixel_size", r.pixel_size);
    set_number(L, "base_aperture", r.base_aperture);
    set(L, "wavelength", r.wavelength);
    set(L, "pixel_min", r.pixel_min);
    set(L, "pixel_max", r.pixel_max);
    set(L, "factory_time", r.factory_time);
    set(L, "user_time", r.user_time);
}

void push_user_data(lua_State *L, const UserData &data)
{
    const std::vector<std::string> ids = data.ids();
    lua_createtable(L, int(ids.size()), 0);
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto r = data.record(ids[i]);
        if (!r)
            continue;
        lua_createtable(L, 0, 8);
        set_text(L, "id", r->Id);
        set_text(L, "title", r->Title);
        set_text(L, "value", r->Value);
        set(L, "status", r->Status);
        set_name(L, "status_name", name_in(kStatusNames, r->Status));
        set_text(L, "default", r->Default);
        set_bool(L, "default_on_new", r->DefaultOnNew != 0);
        if (r->PassValue)
            set_text(L, "pass_value", r->PassValue);
        lua_newtable(L);
        int k = 0;
        for (const char *const *p = r->PresetValues; p && *p; ++p) {
            lua_pushstring(L, *p);
            lua_rawseti(L, -2, ++k);
        }
        lua_setfield(L, -2, "presets");
        lua_rawseti(L, -2, lua_Integer(i + 1));
    }
}

// scan.image.pixel(x, y): the grey level at a pixel, nil outside the image.
int image_pixel(lua_State *L)
{
    const auto *image = static_cast<const std::span<const uint16_t> *>(lua_touserdata(L, lua_upvalueindex(1)));
    const lua_Integer width = lua_tointeger(L, lua_upvalueindex(2));
    const lua_Integer x = luaL_checkinteger(L, 1), y = luaL_checkinteger(L, 2);
    const lua_Integer height = width > 0 ? lua_Integer(image->size()) / width : 0;
    if (x < 0 || y < 0 || x >= width || y >= height)
        lua_pushnil(L);
    else
        lua_pushinteger(L, (*image)[size_t(y * width + x)]);
    return 1;
}

int lua_translate(lua_State *L)
{
    size_t len = 0;
    const char *s = luaL_checklstring(L, 1, &len);
    LuaSandbox::charge(L, std::int64_t(len / 2)); // hashed and copied
    const std::string t = translate({s, len});
    lua_pushlstring(L, t.data(), t.size());
    return 1;
}

// The analysis takes time growing with the square of the text (elements are checked against each
// other: 7089 bytes of short elements take over a second), so it is charged so and takes no text
// longer than a symbol holds.
int lua_gs1_check(lua_State *L)
{
    size_t len = 0;
    const char *s = luaL_checklstring(L, 1, &len);
    if (len > kMaxMessageBytes)
        return luaL_error(L, "gs1.check: a text of %d bytes is longer than any symbol holds", int(len));
    LuaSandbox::charge(L, std::int64_t(len) * std::int64_t(len) / 2 + std::int64_t(len));
    const Gs1Analysis a = gs1_analyse({s, len});
    lua_createtable(L, 0, 3);
    set(L, "status", a.status);
    set_text(L, "bracketed", a.bracketed);
    lua_createtable(L, int(a.elements.size()), 0);
    for (size_t i = 0; i < a.elements.size(); ++i) {
        const Gs1Element &e = a.elements[i];
        lua_createtable(L, 0, 8);
        set_text(L, "ai", e.ai);
        set_text(L, "title", e.title);
        set_text(L, "data", e.data);
        set_text(L, "info", e.info);
        set_text(L, "association", e.association);
        set(L, "status", e.status);
        push_texts(L, e.errors);
        lua_setfield(L, -2, "errors");
        push_texts(L, e.warnings);
        lua_setfield(L, -2, "warnings");
        lua_rawseti(L, -2, lua_Integer(i + 1));
    }
    lua_setfield(L, -2, "elements");
    return 1;
}

} // namespace

void push_scan(lua_State *L, const ScanView &scan)
{
    lua_createtable(L, 0, 10);
    set_bool(L, "metric", scan.metric);
    set(L, "time", scan.scan_time);
    lua_createtable(L, 0, 3);
    set_text(L, "user", scan.platform.UserName ? scan.platform.UserName : "");
    set_text(L, "computer", scan.platform.ComputerName ? scan.platform.ComputerName : "");
    set_text(L, "os", scan.platform.OSVersion ? scan.platform.OSVersion : "");
    lua_setfield(L, -2, "platform");
    lua_createtable(L, 0, 5);
    set(L, "major", scan.version.Major);
    set(L, "minor", scan.version.Minor);
    set_text(L, "build", scan.version.Build ? scan.version.Build : "");
    set(L, "build_time", scan.version.BuildTime);
    // As the program shows it: the commit apart from the release, never a third number of it.
    const std::string build = scan.version.Build ? scan.version.Build : "";
    std::string text = std::to_string(scan.version.Major) + "." + std::to_string(scan.version.Minor);
    if (!build.empty())
        text += " (" + build + ")";
    set_text(L, "text", text);
    lua_setfield(L, -2, "version");
    push_reader(L, scan.reader);
    lua_setfield(L, -2, "reader");
    lua_createtable(L, 0, 3);
    const bool has_image = !scan.image.empty();
    set(L, "width", has_image ? scan.reader.width : 0);
    set(L, "height", has_image ? scan.reader.height : 0);
    lua_pushlightuserdata(L, const_cast<std::span<const uint16_t> *>(&scan.image));
    lua_pushinteger(L, has_image ? scan.reader.width : 0);
    lua_pushcclosure(L, image_pixel, 2);
    lua_setfield(L, -2, "pixel");
    lua_setfield(L, -2, "image");
    lua_createtable(L, int(scan.codes.size()), 0);
    for (size_t i = 0; i < scan.codes.size(); ++i) {
        push_one_code(L, scan.codes[i], int(i));
        lua_rawseti(L, -2, lua_Integer(i + 1));
    }
    lua_setfield(L, -2, "codes");
    if (scan.user_data)
        push_user_data(L, *scan.user_data);
    else
        lua_newtable(L);
    lua_setfield(L, -2, "user_data");
}

void push_code(lua_State *L, int scan_index, int index)
{
    lua_getfield(L, scan_index, "codes");
    lua_rawgeti(L, -1, lua_Integer(index) + 1);
    lua_remove(L, -2);
}

void open_decmgr_library(lua_State *L)
{
    lua_pushcfunction(L, lua_safe<lua_translate>);
    lua_setglobal(L, "_");
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, lua_safe<lua_gs1_check>);
    lua_setfield(L, -2, "check");
    lua_setglobal(L, "gs1");
}

} // namespace hbx::decmgr

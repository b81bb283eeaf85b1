#include "scripts.h"

#include "lazy_table.h"
#include "scan_record.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace hbx::decmgr {

namespace fs = std::filesystem;

namespace {

// Both canonical: p lies below base.
bool inside(const fs::path &base, const fs::path &p)
{
    auto i = p.begin();
    for (const fs::path &part : base) {
        if (i == p.end() || *i != part)
            return false;
        ++i;
    }
    return i != p.end();
}

std::optional<fs::path> canonical_file_in(const fs::path &folder, const fs::path &p)
{
    std::error_code ec;
    const fs::path base = fs::canonical(folder, ec);
    if (ec)
        return std::nullopt;
    const fs::path file = fs::canonical(p.is_relative() ? folder / p : p, ec);
    if (ec || !inside(base, file) || !fs::is_regular_file(file, ec))
        return std::nullopt;
    return file;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

[[noreturn]] void field_error(const std::string &chunk, const char *key, const char *what)
{
    throw ScriptError(chunk + ": field '" + key + "' must be " + what);
}

// The text of field key of the table at t ("" when nil).
std::string text_field(lua_State *L, int t, const char *key, const std::string &chunk)
{
    const int type = lua_getfield(L, t, key);
    std::string out;
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t len = 0;
        const char *s = lua_tolstring(L, -1, &len);
        out.assign(s, len);
    } else if (type != LUA_TNIL) {
        field_error(chunk, key, "a text");
    }
    lua_pop(L, 1);
    return out;
}

bool bool_field(lua_State *L, int t, const char *key, const std::string &chunk)
{
    const int type = lua_getfield(L, t, key);
    bool out = false;
    if (type == LUA_TBOOLEAN)
        out = lua_toboolean(L, -1) != 0;
    else if (type == LUA_TNUMBER)
        out = lua_tonumber(L, -1) != 0;
    else if (type != LUA_TNIL)
        field_error(chunk, key, "a boolean");
    lua_pop(L, 1);
    return out;
}

// A status: "pass", "fail", "warn" (or "warning"), "na", or the number 0..3.
int status_field(lua_State *L, int t, const char *key, const std::string &chunk)
{
    const int type = lua_getfield(L, t, key);
    int out = psNA;
    if (type == LUA_TSTRING) {
        const std::string s = lower(lua_tostring(L, -1));
        if (s == "pass")
            out = psPass;
        else if (s == "fail")
            out = psFail;
        else if (s == "warn" || s == "warning")
            out = psWarn;
        else if (s == "na" || s == "n/a")
            out = psNA;
        else
            field_error(chunk, key, "pass, fail, warn or na");
    } else if (type == LUA_TNUMBER) {
        const lua_Number n = lua_tonumber(L, -1);
        if (!(n >= 0 && n <= 3) || n != std::floor(n))
            field_error(chunk, key, "pass, fail, warn or na");
        out = int(n);
    } else if (type != LUA_TNIL) {
        field_error(chunk, key, "pass, fail, warn or na");
    }
    lua_pop(L, 1);
    return out;
}

std::vector<std::string> texts_field(lua_State *L, int t, const char *key, const std::string &chunk)
{
    std::vector<std::string> out;
    const int type = lua_getfield(L, t, key);
    if (type == LUA_TTABLE) {
        const int list = lua_gettop(L);
        fill_if_lazy(L, list); // read raw below
        for (lua_Integer i = 1, n = luaL_len(L, list); i <= n; ++i) {
            lua_rawgeti(L, list, i);
            size_t len = 0;
            const char *s = lua_tolstring(L, -1, &len);
            if (!s)
                field_error(chunk, key, "a list of texts");
            out.emplace_back(s, len);
            lua_pop(L, 1);
        }
    } else if (type != LUA_TNIL) {
        field_error(chunk, key, "a list of texts");
    }
    lua_pop(L, 1);
    return out;
}

// Pushes field key of the table at t when it is a function.
bool push_function(lua_State *L, int t, const char *key)
{
    if (lua_getfield(L, t, key) == LUA_TFUNCTION)
        return true;
    lua_pop(L, 1);
    return false;
}

// Runs the script's chunk; its table is left at the top. False when it returned no table.
bool load_script(LuaSandbox &sandbox, lua_State *L, const fs::path &script, const std::string &chunk)
{
    open_decmgr_library(L);
    sandbox.load_file(L, script, chunk);
    lua_call(L, 0, 1);
    return lua_istable(L, -1);
}

void push_template(lua_State *L, const std::optional<Template> &templ)
{
    if (!templ) {
        lua_pushnil(L);
        return;
    }
    lua_createtable(L, 0, 4);
    lua_pushlstring(L, templ->text.data(), templ->text.size());
    lua_setfield(L, -2, "text");
    lua_pushstring(L, templ->name.c_str());
    lua_setfield(L, -2, "name");
    lua_pushstring(L, templ->extension.c_str());
    lua_setfield(L, -2, "extension");
    lua_pushboolean(L, templ->file ? 1 : 0);
    lua_setfield(L, -2, "file");
}

void read_report_info(lua_State *L, int t, ReportInfoData &info, const std::string &chunk)
{
    const auto text_if_set = [&](const char *key, std::string &out) {
        lua_getfield(L, t, key);
        const bool set = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (set)
            out = text_field(L, t, key, chunk);
    };
    const auto bool_if_set = [&](const char *key, bool &out) {
        lua_getfield(L, t, key);
        const bool set = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (set)
            out = bool_field(L, t, key, chunk);
    };
    text_if_set("title", info.title);
    text_if_set("extension", info.extension);
    bool_if_set("can_append", info.can_append);
    bool_if_set("all_codes", info.all_codes);
}

PluginResultData read_result(lua_State *L, int r, const std::string &name, const std::string &default_title,
                             const std::string &chunk)
{
    PluginResultData d;
    d.name = name;
    d.status = status_field(L, r, "status", chunk);
    d.title = text_field(L, r, "title", chunk);
    if (d.title.empty())
        d.title = default_title;
    d.message = text_field(L, r, "message", chunk);
    const int grade = lua_getfield(L, r, "grade");
    if (grade == LUA_TNUMBER)
        d.grade = lua_tonumber(L, -1);
    // As a scan keeps it (scan_record.h), so that the scan saves and loads again.
    if ((grade != LUA_TNUMBER && grade != LUA_TNIL) || !grade_in_range(d.grade))
        field_error(chunk, "grade", "a grade from 0 to 4");
    lua_pop(L, 1);
    const int details = lua_getfield(L, r, "details");
    if (details == LUA_TTABLE) {
        const int list = lua_gettop(L);
        fill_if_lazy(L, list); // read raw below
        for (lua_Integer i = 1, n = luaL_len(L, list); i <= n; ++i) {
            if (lua_rawgeti(L, list, i) != LUA_TTABLE)
                field_error(chunk, "details", "a list of tables");
            const int f = lua_gettop(L);
            PluginDetail p;
            p.id = text_field(L, f, "id", chunk);
            p.element = text_field(L, f, "element", chunk);
            p.value = text_field(L, f, "value", chunk);
            p.status = status_field(L, f, "status", chunk);
            p.description = text_field(L, f, "description", chunk);
            p.notes = text_field(L, f, "notes", chunk);
            p.errors = texts_field(L, f, "errors", chunk);
            p.warnings = texts_field(L, f, "warnings", chunk);
            d.details.push_back(std::move(p));
            lua_pop(L, 1);
        }
    } else if (details != LUA_TNIL) {
        field_error(chunk, "details", "a list of tables");
    }
    lua_pop(L, 1);
    return d;
}

} // namespace

ScriptFolders::ScriptFolders(const fs::path &common_dir)
{
    fs::path c = common_dir.lexically_normal();
    if (c.filename().empty())
        c = c.parent_path();
    common_ = c;
    root_ = c.parent_path();
}

std::optional<fs::path> ScriptFolders::find_in(const char *folder, const std::string &name) const
{
    if (name.empty())
        return std::nullopt;
    return canonical_file_in(root_ / folder, fs::path(name));
}

fs::path ScriptFolders::plugin(const std::string &name) const
{
    if (auto p = find_in("plugins", name))
        return *p;
    throw ScriptMissing("no plug-in script " + name);
}

fs::path ScriptFolders::report(const std::string &name) const
{
    if (auto p = find_in("reports", name))
        return *p;
    if (!name.empty())
        if (auto p = canonical_file_in(common_, fs::path(name)))
            return *p;
    throw ScriptMissing("no report script " + name);
}

std::optional<Template> ScriptFolders::find_template(const char *templ) const
{
    if (!templ || !*templ)
        return std::nullopt;
    Template t;
    const fs::path p(templ);
    if (p.is_absolute()) {
        if (const auto file = canonical_file_in(root_ / "reports", p)) {
            t.text = read_text_file(*file, LuaSandbox::kMaxScriptBytes);
            t.name = file->filename().string();
            t.extension = lower(file->extension().string());
            t.file = true;
            return t;
        }
    }
    t.text = templ;
    return t;
}

std::string ScriptFolders::chunk_name(const fs::path &script) const
{
    std::error_code ec;
    const fs::path rel = script.lexically_relative(fs::canonical(root_, ec));
    if (ec || rel.empty() || *rel.begin() == "..")
        return script.filename().string();
    return rel.generic_string();
}

PluginInfoData ScriptRunner::plugin_info(const fs::path &script) const
{
    const std::string chunk = folders_.chunk_name(script);
    LuaSandbox sandbox(folders_.common(), limits_);
    PluginInfoData info;
    bool valid = false;
    sandbox.protect([&](lua_State *L) {
        if (!(valid = load_script(sandbox, L, script, chunk)))
            return;
        const int t = lua_gettop(L);
        info.title = text_field(L, t, "title", chunk);
        info.description = text_field(L, t, "description", chunk);
        info.default_on = bool_field(L, t, "default_on", chunk);
    });
    if (!valid)
        throw ScriptInvalid(chunk + " does not return a table");
    return info;
}

std::optional<int> ScriptRunner::recommend(const fs::path &script, int code) const
{
    const std::string chunk = folders_.chunk_name(script);
    LuaSandbox sandbox(folders_.common(), limits_);
    std::optional<int> aperture;
    bool valid = false;
    sandbox.protect([&](lua_State *L) {
        if (!load_script(sandbox, L, script, chunk))
            return;
        const int t = lua_gettop(L);
        if (!(valid = push_function(L, t, "recommend")))
            return;
        push_scan(L, scan_);
        push_code(L, lua_gettop(L), code);
        lua_remove(L, -2);
        lua_call(L, 1, 1);
        if (lua_isnil(L, -1))
            return;
        if (!lua_isnumber(L, -1))
            throw ScriptError(chunk + ": recommend must give micrometres or nil");
        const lua_Number n = std::round(lua_tonumber(L, -1));
        aperture = n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                   : n < 0                             ? 0
                                                       : int(n);
    });
    if (!valid)
        throw ScriptInvalid(chunk + " has no recommend function");
    return aperture;
}

std::optional<PluginResultData> ScriptRunner::run_plugin(const fs::path &script, const std::string &name, int code,
                                                         bool always) const
{
    const std::string chunk = folders_.chunk_name(script);
    LuaSandbox sandbox(folders_.common(), limits_);
    std::optional<PluginResultData> result;
    bool valid = false;
    sandbox.protect([&](lua_State *L) {
        if (!load_script(sandbox, L, script, chunk))
            return;
        const int t = lua_gettop(L);
        const std::string title = text_field(L, t, "title", chunk);
        if (!(valid = push_function(L, t, "run")))
            return;
        push_scan(L, scan_);
        const int scan = lua_gettop(L);
        push_code(L, scan, code);
        lua_pushvalue(L, scan);
        lua_remove(L, scan);
        lua_pushboolean(L, always ? 1 : 0);
        lua_call(L, 3, 1);
        if (lua_isnil(L, -1))
            return;
        if (!lua_istable(L, -1))
            throw ScriptError(chunk + ": run must give a result table or nil");
        result = read_result(L, lua_gettop(L), name, title, chunk);
    });
    if (!valid)
        throw ScriptInvalid(chunk + " has no run function");
    return result;
}

ReportInfoData ScriptRunner::report_info(const fs::path &script, const std::optional<Template> &templ) const
{
    const std::string chunk = folders_.chunk_name(script);
    LuaSandbox sandbox(folders_.common(), limits_);
    ReportInfoData info;
    bool valid = false;
    sandbox.protect([&](lua_State *L) {
        if (!load_script(sandbox, L, script, chunk))
            return;
        const int t = lua_gettop(L);
        lua_getfield(L, t, "report");
        valid = lua_isfunction(L, -1);
        lua_pop(L, 1);
        if (!valid)
            return;
        read_report_info(L, t, info, chunk);
        if (push_function(L, t, "info")) {
            push_template(L, templ);
            lua_call(L, 1, 1);
            if (lua_istable(L, -1))
                read_report_info(L, lua_gettop(L), info, chunk);
        }
    });
    if (!valid)
        throw ScriptInvalid(chunk + " has no report function");
    return info;
}

std::string ScriptRunner::report(const fs::path &script, int code, const std::optional<Template> &templ,
                                 bool appending) const
{
    const std::string chunk = folders_.chunk_name(script);
    LuaSandbox sandbox(folders_.common(), limits_);
    std::string text;
    bool valid = false;
    sandbox.protect([&](lua_State *L) {
        if (!load_script(sandbox, L, script, chunk))
            return;
        if (!(valid = push_function(L, lua_gettop(L), "report")))
            return;
        push_scan(L, scan_);
        lua_pushinteger(L, code);
        push_template(L, templ);
        lua_pushboolean(L, appending ? 1 : 0);
        lua_call(L, 4, 1);
        size_t len = 0;
        const char *s = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &len) : nullptr;
        if (!s)
            throw ScriptError(chunk + ": report must give a text");
        text.assign(s, len);
    });
    if (!valid)
        throw ScriptInvalid(chunk + " has no report function");
    return text;
}

} // namespace hbx::decmgr

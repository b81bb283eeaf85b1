#include "lua_costs.h"

#include "lua_sandbox.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <limits>

namespace hbx::decmgr {

namespace {

using Cost = std::int64_t (*)(lua_State *L);

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max() / 4;
// Work counted locally by table.concat before the budget is charged (each charge reads the clock).
constexpr std::int64_t kChargeBatch = 4096;

std::int64_t saturated(double work)
{
    return work >= double(kMost) ? kMost : std::int64_t(work);
}

// The library function in upvalue 1 with the arguments as they came; gives the number of results.
int call_original(lua_State *L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

std::int64_t text_length(lua_State *L, int i)
{
    return lua_type(L, i) == LUA_TSTRING ? std::int64_t(lua_rawlen(L, i)) : 0;
}

// A number written as text: an integer is cheap; a float's digits are worked out one by one, the
// more of them the larger its decimal exponent ("%.99f" of 1e308 writes 400 of them in 10 µs).
std::int64_t number_cost(lua_State *L, int i, int precision)
{
    if (lua_isinteger(L, i))
        return 64;
    const lua_Number x = lua_tonumber(L, i);
    const int exponent = std::isfinite(x) && x != 0 ? std::abs(std::ilogb(x)) * 3 / 10 : 0;
    return 64 + 8 * std::int64_t(precision + exponent);
}

bool has_metafield(lua_State *L, int i, const char *name)
{
    if (luaL_getmetafield(L, i, name) == LUA_TNIL)
        return false;
    lua_pop(L, 1);
    return true;
}

// The length of the list at i as the table library takes it: through __len when there is one.
lua_Integer list_length(lua_State *L, int i)
{
    return has_metafield(L, i, "__len") ? luaL_len(L, i) : lua_Integer(lua_rawlen(L, i));
}

std::int64_t results_cost(lua_State *L, int n)
{
    std::int64_t work = 0;
    for (int i = 1; i <= n; ++i)
        work += 2 + text_length(L, i) / 2;
    return work;
}

// Charges Before's reckoning, calls the library function and, with Results, charges its results
// (values pushed one by one, text written byte by byte).
template <Cost Before, bool Results = false>
int charged(lua_State *L)
{
    LuaSandbox::charge(L, Before(L));
    const int n = call_original(L);
    if constexpr (Results)
        LuaSandbox::charge(L, results_cost(L, n));
    return n;
}

std::int64_t nothing_before(lua_State *)
{
    return 0; // the charge still reads the clock
}

std::int64_t each_byte_half(lua_State *L)
{
    return text_length(L, 1) / 2;
}

std::int64_t each_argument(lua_State *L)
{
    return 2 * std::int64_t(lua_gettop(L));
}

// utf8.char builds each character through lua_pushfstring: about 400 ns a character.
std::int64_t each_character(lua_State *L)
{
    return 128 * std::int64_t(lua_gettop(L));
}

// string.pack, unpack and packsize: every option of the format.
std::int64_t each_format_byte(lua_State *L)
{
    return 4 * text_length(L, 1);
}

// utf8.offset(s, n [, i]) walks n characters, at most the whole text.
std::int64_t offset_cost(lua_State *L)
{
    const lua_Integer n = lua_tointeger(L, 2);
    const lua_Unsigned steps = n < 0 ? 0 - lua_Unsigned(n) : lua_Unsigned(n);
    const std::int64_t length = text_length(L, 1);
    return (steps >= lua_Unsigned(length) / 4 ? length : std::int64_t(steps) * 4 + 4) / 2;
}

std::int64_t tostring_cost(lua_State *L)
{
    return lua_type(L, 1) == LUA_TNUMBER ? number_cost(L, 1, 14) : 16;
}

// "%q" writes a control character through snprintf, some 30 times the cost of a plain one.
std::int64_t quoted_cost(lua_State *L, int i)
{
    if (lua_type(L, i) != LUA_TSTRING)
        return 64;
    std::size_t length = 0;
    const char *s = lua_tolstring(L, i, &length);
    std::int64_t work = std::int64_t(length);
    for (std::size_t k = 0; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[k]);
        if ((c < 32 && c != '\n') || c == 127)
            work += 32;
    }
    return work;
}

// string.format(fmt, ...): the format's text, then each item by its conversion and its value.
std::int64_t format_cost(lua_State *L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
        return 0; // the library raises the error
    std::size_t length = 0;
    const char *p = lua_tolstring(L, 1, &length);
    const char *const end = p + length;
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::int64_t work = std::int64_t(length);
    int arg = 1;
    while (p < end) {
        if (*p++ != '%')
            continue;
        if (p == end)
            break;
        if (*p == '%') {
            ++p;
            continue;
        }
        while (p < end && (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0'))
            ++p;
        while (p < end && is_digit(*p))
            ++p;
        int precision = 6;
        if (p < end && *p == '.') {
            precision = 0;
            for (++p; p < end && is_digit(*p); ++p)
                precision = std::min(precision * 10 + (*p - '0'), 999);
        }
        if (p == end)
            break;
        ++arg;
        switch (*p++) {
        case 's':
            work += lua_type(L, arg) == LUA_TNUMBER ? number_cost(L, arg, 14) : 16 + text_length(L, arg) / 4;
            break;
        case 'q':
            work += quoted_cost(L, arg);
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            work += number_cost(L, arg, precision);
            break;
        default:
            work += 64;
        }
    }
    return work;
}

std::int64_t date_cost(lua_State *L)
{
    return 256 + 64 * text_length(L, 1); // strftime for each conversion, some 140 ns a byte
}

std::int64_t time_cost(lua_State *L)
{
    return lua_istable(L, 1) ? 1024 : 0; // mktime and the time zone, some microseconds
}

// table.insert(t, pos, v) shifts the elements from pos up to #t, which a __len metamethod can make
// as large as it likes.
std::int64_t insert_cost(lua_State *L)
{
    int ok = 0;
    const lua_Integer pos = lua_tointegerx(L, 2, &ok);
    if (lua_gettop(L) != 3 || !ok || !lua_istable(L, 1))
        return 0;
    const lua_Integer n = list_length(L, 1);
    return pos >= 1 && pos <= n ? n - pos + 1 : 0;
}

// table.remove(t, pos) shifts the elements above pos down.
std::int64_t remove_cost(lua_State *L)
{
    int ok = 0;
    const lua_Integer pos = lua_tointegerx(L, 2, &ok);
    if (!ok || !lua_istable(L, 1))
        return 0;
    const lua_Integer n = list_length(L, 1);
    return pos >= 1 && pos < n ? n - pos : 0;
}

// table.move(a1, f, e, t [, a2]) copies e - f + 1 elements, absent ones too.
std::int64_t move_cost(lua_State *L)
{
    int ok_first = 0, ok_last = 0;
    const lua_Integer first = lua_tointegerx(L, 2, &ok_first);
    const lua_Integer last = lua_tointegerx(L, 3, &ok_last);
    if (!ok_first || !ok_last || last < first)
        return 0;
    const lua_Unsigned span = lua_Unsigned(last) - lua_Unsigned(first);
    return span >= lua_Unsigned(kMost) ? kMost : std::int64_t(span) + 1;
}

// table.sort: n log n comparisons and swaps.
std::int64_t sort_cost(lua_State *L)
{
    if (!lua_istable(L, 1))
        return 0;
    const lua_Integer n = list_length(L, 1);
    if (n < 2)
        return 0;
    int depth = 0;
    for (lua_Unsigned m = lua_Unsigned(n); m != 0; m >>= 1)
        ++depth;
    return saturated(8.0 * double(n) * depth);
}

// string.rep(s, n [, sep]) copies the pieces one at a time: a 16 MB text of one letter takes 50 ms.
// An empty text and separator loop n times copying nothing, so that is answered at once; a result
// larger than the memory left fails at once with Lua's own error.
int rep(lua_State *L)
{
    std::size_t text = 0, separator = 0;
    luaL_checklstring(L, 1, &text);
    const lua_Integer n = luaL_checkinteger(L, 2);
    luaL_optlstring(L, 3, "", &separator);
    if (n > 0 && text == 0 && separator == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (n > 0) {
        const double bytes = double(n) * double(text + separator);
        if (bytes <= double(LuaSandbox::memory_left(L)))
            LuaSandbox::charge(L, n + std::int64_t(bytes) / 4);
    }
    return call_original(L);
}

// table.concat(list [, sep [, i [, j]]]) as Lua's, with each value charged as it is added: a number
// is converted to text there (500 ns for an integer), and an __index metamethod's table can supply
// the values, which a look at the list itself beforehand would not see.
int concat(lua_State *L)
{
    if (!lua_istable(L, 1) && !(has_metafield(L, 1, "__index") && has_metafield(L, 1, "__len")))
        luaL_checktype(L, 1, LUA_TTABLE);
    lua_Integer last = luaL_len(L, 1);
    std::size_t separator_length = 0;
    const char *separator = luaL_optlstring(L, 2, "", &separator_length);
    lua_Integer i = luaL_optinteger(L, 3, 1);
    last = luaL_optinteger(L, 4, last);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    std::int64_t work = 0;
    const auto add = [&](lua_Integer at) {
        lua_geti(L, 1, at);
        if (lua_type(L, -1) == LUA_TNUMBER)
            work += number_cost(L, -1, 14);
        else if (lua_type(L, -1) == LUA_TSTRING)
            work += 8 + std::int64_t(lua_rawlen(L, -1) + separator_length) / 4;
        else
            luaL_error(L, "invalid value (at index %I) in table for 'concat'", static_cast<LUAI_UACINT>(at));
        if (work >= kChargeBatch) {
            LuaSandbox::charge(L, work);
            work = 0;
        }
        luaL_addvalue(&b);
    };
    for (; i < last; ++i) {
        add(i);
        luaL_addlstring(&b, separator, separator_length);
    }
    if (i == last)
        add(i);
    LuaSandbox::charge(L, work);
    luaL_pushresult(&b);
    return 1;
}

// Replaces field name of the table at the top with f, given the old function as upvalue.
void wrap(lua_State *L, const char *name, lua_CFunction f)
{
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, name);
}

struct Charged {
    const char *name;
    lua_CFunction f;
};

void wrap_library(lua_State *L, const char *library, std::initializer_list<Charged> functions)
{
    lua_getglobal(L, library);
    for (const Charged &c : functions)
        wrap(L, c.name, c.f);
    lua_pop(L, 1);
}

} // namespace

void open_charged_functions(lua_State *L)
{
    wrap_library(L, LUA_GNAME, {{"tostring", charged<tostring_cost>}, {"tonumber", charged<each_byte_half>}});
    wrap_library(L, LUA_STRLIBNAME,
                 {{"rep", rep},
                  {"format", charged<format_cost>},
                  {"upper", charged<each_byte_half>},
                  {"lower", charged<each_byte_half>},
                  {"reverse", charged<each_byte_half>},
                  {"char", charged<each_argument>},
                  {"byte", charged<nothing_before, true>},
                  {"pack", charged<each_format_byte, true>},
                  {"unpack", charged<each_format_byte, true>},
                  {"packsize", charged<each_format_byte>}});
    wrap_library(L, LUA_TABLIBNAME,
                 {{"concat", concat},
                  {"insert", charged<insert_cost>},
                  {"remove", charged<remove_cost>},
                  {"move", charged<move_cost>},
                  {"sort", charged<sort_cost>},
                  {"unpack", charged<nothing_before, true>},
                  {"pack", charged<each_argument>}});
    wrap_library(L, LUA_UTF8LIBNAME,
                 {{"char", charged<each_character>},
                  {"len", charged<each_byte_half>},
                  {"codes", charged<each_byte_half>},
                  {"offset", charged<offset_cost>},
                  {"codepoint", charged<nothing_before, true>}});
    wrap_library(L, LUA_OSLIBNAME, {{"date", charged<date_cost>}, {"time", charged<time_cost>}});
}

} // namespace hbx::decmgr

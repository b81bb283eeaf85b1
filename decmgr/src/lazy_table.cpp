#include "lazy_table.h"

#include "lua_sandbox.h"

namespace hbx::decmgr {

namespace {

// The work of `#` on a list not yet filled, in budget instructions.
constexpr std::int64_t kLazyLengthCost = 32;

// Registry keys (their addresses): the table of unfilled lazy tables (weak keys: a table the
// script dropped goes with its entry), each to its source; and, in a kind's metatable, the kind.
char kPendingKey;
char kKindKey;

const LazyKind *kind_of(lua_State *L, int index)
{
    if (!lua_getmetatable(L, index))
        return nullptr;
    lua_rawgetp(L, -1, &kKindKey);
    const auto *kind = static_cast<const LazyKind *>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return kind;
}

// Pushes the source of the lazy table at index (absolute); false, with nothing pushed, when the
// table is no lazy one.
bool push_source(lua_State *L, int index)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kPendingKey);
    lua_pushvalue(L, index);
    if (lua_rawget(L, -2) != LUA_TLIGHTUSERDATA) {
        lua_pop(L, 2);
        return false;
    }
    lua_remove(L, -2);
    return true;
}

void fill(lua_State *L, int t)
{
    const LazyKind *kind = kind_of(L, t);
    if (!kind || !push_source(L, t))
        return;
    const void *source = lua_touserdata(L, -1);
    lua_pop(L, 1);
    luaL_checkstack(L, 16, "filling a table");
    kind->fill(L, t, source);
    // Filled: a plain table from now on.
    lua_pushnil(L);
    lua_setmetatable(L, t);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kPendingKey);
    lua_pushvalue(L, t);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// The next of the base library, filling first.
int lazy_next(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    fill(L, 1);
    lua_settop(L, 2);
    if (lua_next(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

// rawget(t, k) (two arguments) and rawset(t, k, v) (three) of the base library, filling first:
// rawget gives the value, rawset the table.
template <int Arguments>
int lazy_raw_access(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    for (int i = 2; i <= Arguments; ++i)
        luaL_checkany(L, i);
    fill(L, 1);
    lua_settop(L, Arguments);
    if constexpr (Arguments == 2)
        lua_rawget(L, 1);
    else
        lua_rawset(L, 1);
    return 1;
}

int lazy_rawlen(lua_State *L)
{
    const int t = lua_type(L, 1);
    luaL_argexpected(L, t == LUA_TTABLE || t == LUA_TSTRING, 1, "table or string");
    if (t == LUA_TTABLE)
        fill(L, 1);
    lua_pushinteger(L, lua_Integer(lua_rawlen(L, 1)));
    return 1;
}

int lazy_getmetatable(lua_State *L)
{
    luaL_checkany(L, 1);
    if (lua_type(L, 1) == LUA_TTABLE)
        fill(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    luaL_getmetafield(L, 1, "__metatable");
    return 1;
}

// pairs of the base library, whose generator for a table without __pairs is the next above: Lua's
// own, which pairs handed out for any plain table, skips what a lazy table has not filled.
int lazy_pairs(lua_State *L)
{
    luaL_checkany(L, 1);
    if (luaL_getmetafield(L, 1, "__pairs") == LUA_TNIL) {
        lua_pushcfunction(L, lazy_next);
        lua_pushvalue(L, 1);
        lua_pushnil(L);
    } else {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 3);
    }
    return 3;
}

// The metamethod beside rawget (__index) and rawset (__newindex). A script cannot reach it (the
// metatable is protected), but it takes any arguments as the library function would. Its lookups
// (the metatable, the table's source) take some 100 ns where a plain table's `#` is one instruction.
int meta_len(lua_State *L)
{
    LuaSandbox::charge(L, kLazyLengthCost);
    luaL_checktype(L, 1, LUA_TTABLE);
    const LazyKind *kind = kind_of(L, 1);
    if (kind && kind->length && push_source(L, 1)) {
        lua_pushinteger(L, kind->length(lua_touserdata(L, -1)));
        return 1;
    }
    lua_pushinteger(L, lua_Integer(lua_rawlen(L, 1)));
    return 1;
}

// Pushes the kind's metatable, made once per state.
void push_metatable(lua_State *L, const LazyKind &kind)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kind) == LUA_TTABLE)
        return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 5);
    const luaL_Reg methods[] = {{"__index", lazy_raw_access<2>}, {"__newindex", lazy_raw_access<3>}};
    for (const luaL_Reg &m : methods) {
        lua_pushcfunction(L, m.func);
        lua_setfield(L, -2, m.name);
    }
    if (kind.length) {
        lua_pushcfunction(L, meta_len);
        lua_setfield(L, -2, "__len");
    }
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pushlightuserdata(L, const_cast<LazyKind *>(&kind));
    lua_rawsetp(L, -2, &kKindKey);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kind);
}

} // namespace

void make_lazy(lua_State *L, int index, const LazyKind &kind, const void *source)
{
    const int t = lua_absindex(L, index);
    luaL_checkstack(L, 4, "a lazy table");
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kPendingKey);
    lua_pushvalue(L, t);
    lua_pushlightuserdata(L, const_cast<void *>(source));
    lua_rawset(L, -3);
    lua_pop(L, 1);
    push_metatable(L, kind);
    lua_setmetatable(L, t);
}

void fill_if_lazy(lua_State *L, int index)
{
    if (lua_type(L, index) == LUA_TTABLE)
        fill(L, lua_absindex(L, index));
}

void open_lazy_tables(lua_State *L)
{
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPendingKey);
    const luaL_Reg functions[] = {{"next", lazy_next},
                                  {"pairs", lazy_pairs},
                                  {"rawget", lazy_raw_access<2>},
                                  {"rawset", lazy_raw_access<3>},
                                  {"rawlen", lazy_rawlen},
                                  {"getmetatable", lazy_getmetatable}};
    for (const luaL_Reg &f : functions) {
        lua_pushcfunction(L, f.func);
        lua_setglobal(L, f.name);
    }
}

} // namespace hbx::decmgr

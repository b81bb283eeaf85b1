// Tables that a script sees whole but that are filled when it first looks into them. A verified
// code's parameter tree is thousands of tables (a Code 128 symbol graded on ten scan lines some
// 13,000), of which a report reads a few dozen: copied up front, four codes fill the memory cap.
//
// A lazy table carries one of the sandbox's metatables (protected: getmetatable and setmetatable
// see a plain table) until the first read of a key it lacks, write of a new key, `pairs`, `next`,
// raw access or metatable call fills its one level: its own nested tables are lazy in turn. Filled,
// it drops the metatable and is the plain table it would have been; a list answers `#` unfilled.
// The source a table is filled from must outlive the script call (the scan a script runs on).
#pragma once

#include <lua.hpp>

namespace hbx::decmgr {

struct LazyKind {
    // Fills the table at the absolute index t from source with raw sets, leaving the keys already
    // there (a fill a memory error cut short is completed, not redone).
    void (*fill)(lua_State *L, int t, const void *source);
    // The length of a list without filling it; null for a record, whose `#` is that of its fields.
    lua_Integer (*length)(const void *source);
};

// Makes the table at index, holding what is already set in it, a lazy table of the kind (a static
// object) to be filled from source.
void make_lazy(lua_State *L, int index, const LazyKind &kind, const void *source);

// Fills the value at index when it is a lazy table not yet filled.
void fill_if_lazy(lua_State *L, int index);

// Replaces next, rawget, rawset, rawlen and getmetatable with functions that fill a lazy table
// before they look at it, and pairs with one whose generator is that next. Inside
// LuaSandbox::protect, after the base library is open.
void open_lazy_tables(lua_State *L);

} // namespace hbx::decmgr

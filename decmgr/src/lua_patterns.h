// Lua's string patterns with their work counted. Lua matches patterns inside C, where the
// instruction budget counts nothing, and backtracking makes some patterns run for hours
// (".-.-.-.-b" over a few thousand letters): a template could hang the program on an automatic
// report save. These are string.find, string.match, string.gmatch and string.gsub with the
// semantics of the Lua 5.4 manual, whose every matching step is taken from the sandbox's budget.
#pragma once

#include <lua.hpp>

namespace hbx::decmgr {

// Replaces the four functions in the string library's table (which is also the strings' method
// table). Inside LuaSandbox::protect, after the string library is open.
void open_counted_patterns(lua_State *L);

} // namespace hbx::decmgr

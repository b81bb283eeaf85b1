// What Lua's library functions cost inside C, where the instruction count sees nothing: one `load`
// of 16 MB parses for most of a second, one `os.date` with a 2 MB format runs strftime a million
// times, `string.format("%.99f", 1e308)` takes microseconds, and a caught error costs a C++
// exception. Each such function is wrapped so that its work, reckoned from what it is given (and
// for some from what it gives back), is taken from the sandbox's budget before it runs; one
// instruction is about 4 ns of work on the machine the costs were measured on.
#pragma once

#include <lua.hpp>

#include <cstdint>

namespace hbx::decmgr {

// A caught error: a C++ exception thrown and caught, some microseconds.
constexpr std::int64_t kErrorCost = 1024;
// Parsing a text chunk, per byte (the dearest syntax measured takes about 14), beside the lookups
// ParseCost counts; and once a chunk, the parser's set-up and the function it makes (a load of an
// empty text takes about 1 µs).
constexpr std::int64_t kLoadCostPerByte = 16;
constexpr std::int64_t kLoadCost = 256;

// Replaces the costly functions of the string, table, utf8, os and base libraries with charged
// ones. Inside LuaSandbox::protect, after those libraries are open.
void open_charged_functions(lua_State *L);

} // namespace hbx::decmgr

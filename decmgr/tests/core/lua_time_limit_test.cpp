// The time limit counts the script's own processor time: time the script's thread spends waiting
// (on a busy station, other work's turn) is not taken from it, a script that keeps the processor
// busy still ends with the limit's error, and one that hardly gets the processor ends at ten times
// the limit on the wall clock. `pause(ms)` is a host function of the test's own that sleeps: wall
// time without processor time, as a descheduled thread sees it.
#include "lua_sandbox.h"

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using hbx::decmgr::LuaSandbox;
using hbx::decmgr::ScriptError;
using hbx::decmgr::SandboxLimits;

int pause_ms(lua_State *L)
{
    const lua_Integer ms = luaL_checkinteger(L, 1);
    timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
    return 0;
}

// The script's result as text, or its error.
std::string run(const std::string &script, std::chrono::milliseconds time)
{
    const SandboxLimits limits{std::size_t{64} << 20, std::numeric_limits<std::int32_t>::max(), time};
    try {
        LuaSandbox sandbox(HBX_SOURCE_DIR "/decmgr/scripts/common", limits);
        std::string out;
        sandbox.protect([&](lua_State *L) {
            lua_register(L, "pause", pause_ms);
            sandbox.load_chunk(L, script, "x.lua");
            lua_call(L, 0, 1);
            out = luaL_tolstring(L, -1, nullptr);
        });
        return out;
    } catch (const ScriptError &e) {
        return e.what();
    }
}

TEST(ScriptTimeLimit, CountsTheScriptsOwnProcessorTime)
{
    using namespace std::chrono_literals;
    constexpr const char *kTimeUp = "script stopped: time limit exceeded";
    const struct {
        const char *what;
        const char *script;
        std::chrono::milliseconds time;
        const char *result;
    } cases[] = {
        // 800 ms waited of a 500 ms limit, then some work: the waiting is no time of the script's.
        {"waiting", "for i = 1, 4 do pause(200) end local n = 0 for i = 1, 300000 do n = n + i end return n", 500ms,
         "45000150000"},
        {"busy", "while true do end", 200ms, kTimeUp},
        // Ten times 20 ms on the wall clock end a script that only waits.
        {"waiting for ever", "for i = 1, 100 do pause(50) for k = 1, 1000 do end end return 'ran on'", 20ms, kTimeUp},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = run(c.script, c.time);
        EXPECT_NE(out.find(c.result), std::string::npos) << out;
    }
}

} // namespace

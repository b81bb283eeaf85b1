// Fuzz target: any bytes as a script in the sandbox, with the decode manager's own functions and the
// program's common modules. Nothing may crash, leak or run on: every input ends by itself or with
// the sandbox's error, within limits small enough that the budget and the clock, not the fuzzer's
// time-out, end it.
#include "lua_sandbox.h"
#include "script_scan.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace hbx::decmgr;
    const SandboxLimits limits{std::size_t{16} << 20, 2'000'000, std::chrono::milliseconds(1000)};
    try {
        LuaSandbox sandbox(HBX_SOURCE_DIR "/decmgr/scripts/common", limits);
        sandbox.protect([&](lua_State *L) {
            open_decmgr_library(L);
            sandbox.load_chunk(L, {reinterpret_cast<const char *>(data), size}, "fuzz.lua");
            lua_call(L, 0, 0);
        });
    } catch (const ScriptError &) {
    }
    return 0;
}

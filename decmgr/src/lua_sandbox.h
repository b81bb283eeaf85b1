// One Lua state for one script call. Plug-in scripts, report scripts and the file-name templates the
// operator types all run here, so the state is a sandbox: the base library without file access, and
// string, table, math, utf8, os.date and os.time; text chunks only; `require` finds modules in the
// common script folder and nowhere else; a cap on memory, a budget of instructions and a time limit
// end any script that overruns them with an error instead of a hang. The budget holds whatever the
// script does: pcall and xpcall do not catch its error (a message handler does not run once it is
// spent), finalisers are refused (Lua runs them with hooks off), and the work of C functions is
// taken from it too: Lua's pattern matcher, the library functions whose work grows with what they
// are given (load, string.rep, string.format, table.concat, os.date, ...), each caught error, and
// every byte allocated. The time limit stops what no count foresaw: it counts the CPU time of the
// thread the script runs on (a station busy with other work loses no report), read from the count
// hook, the charges, the allocator and the parser's input; ten times as much time on the wall clock
// ends a script that gets too little of the processor to reach it. The parser gets the text in
// pieces, each charged beforehand what its text counts (its names' lookups through the functions
// around them), so that a nested chunk ends within the limits too, alike on any machine.
//
// The state runs on the C++ build of Lua, whose errors are C++ exceptions: everything that touches
// the state runs inside `protect`, so an error unwinds through C++ frames properly and comes back as
// a ScriptError.
#pragma once

#include <lua.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hbx::decmgr {

// A script failed: its text names the file and line where Lua knows them.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SandboxLimits {
    std::size_t memory_bytes = std::size_t{64} << 20;
    std::int64_t instructions = 50'000'000;
    std::chrono::milliseconds time{2000}; // CPU time of the calling thread
};

class LuaSandbox {
public:
    // common_dir: the one folder `require` reads modules from.
    LuaSandbox(std::filesystem::path common_dir, const SandboxLimits &limits);
    ~LuaSandbox();
    LuaSandbox(const LuaSandbox &) = delete;
    LuaSandbox &operator=(const LuaSandbox &) = delete;

    // Runs body on the state as a protected call; a Lua error, a breached limit or a C++ exception
    // thrown by body becomes a ScriptError with its text. The stack is as before afterwards.
    void protect(const std::function<void(lua_State *)> &body);

    // Inside protect: loads the text chunk (never bytecode) and pushes the function. chunk_name is
    // how errors name it ("plugins/x.lua" gives "plugins/x.lua:3: ...").
    void load_chunk(lua_State *L, std::string_view text, const std::string &chunk_name);
    // Parses the text chunk and pushes the function, or the error message (status not LUA_OK); the
    // parse is charged and ends with the sandbox's error when it overruns. name as lua_load takes it.
    static int parse(lua_State *L, std::string_view text, const char *name);
    // Inside protect: reads and loads a script file (at most kMaxScriptBytes).
    void load_file(lua_State *L, const std::filesystem::path &path, const std::string &chunk_name);

    lua_State *state() const { return L_; }
    const std::filesystem::path &common_dir() const { return common_dir_; }

    // Takes work done inside a C function from the budget of the state's sandbox, in instructions
    // (one is about the time the interpreter takes for one); raises the sandbox's error when the
    // budget is spent or the time is up.
    static void charge(lua_State *L, std::int64_t work);
    // The memory the state's sandbox may still allocate.
    static std::size_t memory_left(lua_State *L);

    static constexpr std::size_t kMaxScriptBytes = std::size_t{4} << 20;

private:
    enum class Overrun { none, instructions, time };
    static void *allocate(void *ud, void *ptr, std::size_t old_size, std::size_t new_size);
    static void count_hook(lua_State *L, lua_Debug *);
    void set_hook_period(int period);
    // Takes work from the budget and, with read_clock, reads the clock: what ran out, if anything.
    Overrun spend(std::int64_t work, bool read_clock);
    bool time_up();
    // Raises the sandbox's error for what ran out; level is that of the function the message names
    // (luaL_where).
    [[noreturn]] void stop(lua_State *L, int level, Overrun why);
    void open_libraries();
    friend struct SandboxGuards;

    std::size_t memory_used_ = 0;
    std::size_t memory_cap_ = 0;
    std::size_t allocated_since_clock_ = 0;
    int hook_period_ = 0; // instructions between two calls of the count hook
    std::int64_t instructions_left_ = 0;
    std::chrono::nanoseconds cpu_deadline_{};                 // on the thread's CPU clock
    std::chrono::nanoseconds cpu_left_{};                     // at its last reading,
    std::chrono::steady_clock::time_point cpu_read_at_;       // taken then
    std::chrono::steady_clock::time_point wall_deadline_;     // the last resort
    bool spent_ = false;         // the budget or the time ran out: nothing the script does changes the outcome
    std::string spent_message_;  // the error it ran out with
    std::filesystem::path common_dir_;
    lua_State *L_ = nullptr;
};

// Reads a whole file of at most max_bytes; throws ScriptError when it cannot.
std::string read_text_file(const std::filesystem::path &path, std::size_t max_bytes);

// Lua C functions that may throw C++ exceptions: the wrapper turns them into Lua errors so that
// nothing but Lua's own errors unwinds through the interpreter.
template <int (*F)(lua_State *)>
int lua_safe(lua_State *L)
{
    std::string error;
    try {
        return F(L);
    } catch (const std::exception &e) {
        error = e.what();
    }
    return luaL_error(L, "%s", error.c_str());
}

} // namespace hbx::decmgr

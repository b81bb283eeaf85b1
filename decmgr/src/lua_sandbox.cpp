#include "lua_sandbox.h"

#include "lazy_table.h"
#include "lua_costs.h"
#include "lua_parse_cost.h"
#include "lua_patterns.h"

#include <hbx/file_read.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale.h>

namespace hbx::decmgr {

namespace {

// The hook runs every this many instructions while little memory is in use; the budget is counted
// in its periods.
constexpr int kHookPeriod = 1000;
// One instruction can read every byte in memory (two long strings compared, a long numeral turned
// into a number: about 1 ns a byte), so the more memory is in use, the shorter the period: one
// reads at most this many bytes, some tenths of a second past the time limit.
constexpr std::size_t kPeriodBytes = std::size_t{256} << 20;
// Every byte allocated is written at least once: copying 16 bytes takes about one instruction.
constexpr std::size_t kBytesPerInstruction = 16;
// The allocator reads the clock after this many bytes since its last reading.
constexpr std::size_t kClockBytes = std::size_t{1} << 20;
// The time limit counts the CPU time of the script's thread; the wall clock ends a script at this
// many times the limit, when its thread got less than a tenth of a processor (a runaway script on a
// machine that never gives it its time).
constexpr int kWallClockFactor = 10;
// The parser gets a chunk in pieces of this many bytes, each charged before it is parsed.
constexpr std::size_t kParsePiece = 1024;
constexpr const char *kLoadedKey = "hbx.loaded";
constexpr std::size_t kMaxModuleName = 64;

LuaSandbox *sandbox_of(lua_State *L)
{
    return *static_cast<LuaSandbox **>(lua_getextraspace(L));
}

int hook_period_for(std::size_t memory_used)
{
    return int(std::clamp<std::size_t>(kPeriodBytes / std::max<std::size_t>(memory_used, 1), 1, kHookPeriod));
}

std::chrono::nanoseconds thread_cpu_time()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The parser gets a chunk in pieces, each charged its parse as counted from the text before the
// parser sees it (ParseCost); every charge reads the clock, so that the time limit ends what no count
// foresaw within a piece of it.
struct ChunkReader {
    std::string_view text;
    ParseCost cost;
    std::size_t at = 0;
};

const char *read_piece(lua_State *L, void *data, std::size_t *size)
{
    auto &r = *static_cast<ChunkReader *>(data);
    const std::size_t piece = std::min(kParsePiece, r.text.size() - r.at);
    LuaSandbox::charge(L, r.cost.advance(r.at + piece));
    const char *p = r.text.data() + r.at;
    r.at += piece;
    *size = piece;
    return piece > 0 ? p : nullptr;
}

// load(chunk [, name [, mode [, env]]]) for text only: the mode argument is ignored, bytecode is
// always refused (a crafted chunk can corrupt the interpreter).
// Parsing is charged (LuaSandbox::parse), and a failure as the error it catches.
int text_load(lua_State *L)
{
    std::size_t len = 0;
    const char *text = luaL_checklstring(L, 1, &len);
    const char *name = luaL_optstring(L, 2, "=(load)");
    const bool has_env = !lua_isnone(L, 4);
    if (LuaSandbox::parse(L, {text, len}, name) != LUA_OK) {
        LuaSandbox::charge(L, kErrorCost); // also raises a budget error the parser caught
        luaL_pushfail(L);
        lua_insert(L, -2);
        return 2;
    }
    if (has_env) {
        lua_pushvalue(L, 4);
        if (!lua_setupvalue(L, -2, 1))
            lua_pop(L, 1);
    }
    return 1;
}

bool module_name_allowed(std::string_view name)
{
    if (name.empty() || name.size() > kMaxModuleName)
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// require(name): the module <common folder>/<name>.lua, run once per state.
int common_require(lua_State *L)
{
    std::size_t len = 0;
    const char *name = luaL_checklstring(L, 1, &len);
    if (!module_name_allowed({name, len}))
        return luaL_error(L, "module '%s' not allowed: names are letters, digits, '_' and '-'", name);
    lua_getfield(L, LUA_REGISTRYINDEX, kLoadedKey);
    const int loaded = lua_gettop(L);
    if (lua_getfield(L, loaded, name) != LUA_TNIL)
        return 1;
    lua_pop(L, 1);
    LuaSandbox &sandbox = *sandbox_of(L);
    const std::string file = std::string(name) + ".lua";
    sandbox.load_file(L, sandbox.common_dir() / file, "common/" + file);
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, loaded, name);
    return 1;
}

// Scripts write files: numbers are written and read with "." whatever the program's locale. The
// locale is switched for the calling thread only, for the length of one call.
class CLocaleScope {
public:
    CLocaleScope()
    {
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        if (c_locale)
            previous_ = uselocale(c_locale);
    }
    ~CLocaleScope()
    {
        if (previous_)
            uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    locale_t previous_ = locale_t(0);
};

int trampoline(lua_State *L)
{
    const auto *body = static_cast<const std::function<void(lua_State *)> *>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    std::string error;
    try {
        (*body)(L);
        return 0;
    } catch (const std::exception &e) {
        error = e.what();
    }
    return luaL_error(L, "%s", error.c_str());
}

} // namespace

std::string read_text_file(const std::filesystem::path &path, std::size_t max_bytes)
{
    FileRead file = read_regular_file(path.string(), max_bytes);
    switch (file.error) {
    case FileReadError::none:
        return std::move(file.bytes);
    case FileReadError::too_large:
        throw ScriptError(path.string() + " is too large");
    case FileReadError::cannot_read:
        throw ScriptError("cannot read " + path.string());
    default:
        throw ScriptError("cannot open " + path.string());
    }
}

namespace {

const char *overrun_text(bool time)
{
    return time ? "script stopped: time limit exceeded" : "script stopped: instruction budget exceeded";
}

} // namespace

// Whatever Lua allocates is charged: the work of C functions that nothing else counts shows in the
// memory they fill. An allocation that overruns the budget or the time fails, and the error that
// Lua raises for it ends the script as the sandbox's error; once spent, allocations go on (within
// the cap) so that the error can unwind.
void *LuaSandbox::allocate(void *ud, void *ptr, std::size_t old_size, std::size_t new_size)
{
    auto &s = *static_cast<LuaSandbox *>(ud);
    const std::size_t old = ptr ? old_size : 0; // without ptr, old_size tells the object's type
    if (new_size == 0) {
        std::free(ptr);
        s.memory_used_ -= old;
        return nullptr;
    }
    if (new_size > old) {
        const std::size_t grow = new_size - old;
        if (grow > s.memory_cap_ - s.memory_used_)
            return nullptr; // Lua raises "not enough memory"
        if (!s.spent_) {
            s.allocated_since_clock_ += grow;
            const bool read_clock = s.allocated_since_clock_ >= kClockBytes;
            if (read_clock)
                s.allocated_since_clock_ = 0;
            const Overrun why = s.spend(std::int64_t(grow / kBytesPerInstruction), read_clock);
            if (why != Overrun::none) {
                s.spent_ = true;
                s.spent_message_ = overrun_text(why == Overrun::time);
                return nullptr;
            }
        }
    }
    void *p = std::realloc(ptr, new_size);
    if (p) {
        s.memory_used_ = s.memory_used_ - old + new_size;
        if (s.L_ && hook_period_for(s.memory_used_) < s.hook_period_)
            s.set_hook_period(hook_period_for(s.memory_used_)); // at once, not at the end of a long period
    }
    return p;
}

void LuaSandbox::set_hook_period(int period)
{
    hook_period_ = period;
    lua_sethook(L_, count_hook, LUA_MASKCOUNT, period);
}

LuaSandbox::Overrun LuaSandbox::spend(std::int64_t work, bool read_clock)
{
    if (instructions_left_ < work) {
        instructions_left_ = 0;
        return Overrun::instructions;
    }
    instructions_left_ -= std::max<std::int64_t>(work, 0);
    if (read_clock && time_up())
        return Overrun::time;
    return Overrun::none;
}

bool LuaSandbox::time_up()
{
    const auto now = std::chrono::steady_clock::now();
    if (now >= wall_deadline_)
        return true;
    // The thread ran no longer than the wall time since its clock was last read: that clock, a
    // system call, is read again only when that wall time reaches what was left.
    if (now - cpu_read_at_ < cpu_left_)
        return false;
    cpu_left_ = cpu_deadline_ - thread_cpu_time();
    cpu_read_at_ = now;
    return cpu_left_ <= std::chrono::nanoseconds::zero();
}

void LuaSandbox::count_hook(lua_State *L, lua_Debug *)
{
    LuaSandbox &s = *sandbox_of(L);
    if (const Overrun why = s.spend(s.hook_period_, true); why != Overrun::none)
        s.stop(L, 0, why); // a hook has no frame of its own: level 0 is the script's function
    if (const int period = hook_period_for(s.memory_used_); period != s.hook_period_)
        s.set_hook_period(period);
}

void LuaSandbox::charge(lua_State *L, std::int64_t work)
{
    LuaSandbox &s = *sandbox_of(L);
    if (const Overrun why = s.spend(work, true); why != Overrun::none)
        s.stop(L, 1, why);
}

std::size_t LuaSandbox::memory_left(lua_State *L)
{
    const LuaSandbox &s = *sandbox_of(L);
    return s.memory_cap_ - s.memory_used_;
}

void LuaSandbox::stop(lua_State *L, int level, Overrun why)
{
    instructions_left_ = 0;
    if (!spent_) {
        spent_ = true;
        luaL_where(L, level);
        spent_message_ = std::string(lua_tostring(L, -1)) + overrun_text(why == Overrun::time);
        lua_pop(L, 1);
    }
    lua_pushlstring(L, spent_message_.data(), spent_message_.size());
    lua_error(L);
    std::abort(); // lua_error does not return
}

// Base and library functions whose own behaviour would let a script outrun its budget.
struct SandboxGuards {
    [[noreturn]] static void raise_spent(lua_State *L) { sandbox_of(L)->stop(L, 1, LuaSandbox::Overrun::instructions); }
    static bool spent(lua_State *L) { return sandbox_of(L)->spent_; }

    // pcall(f, ...): as Lua's, but the budget error is not caught, and an error caught is charged.
    static int pcall(lua_State *L)
    {
        luaL_checkany(L, 1);
        const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
        if (spent(L))
            raise_spent(L);
        if (status != LUA_OK)
            LuaSandbox::charge(L, kErrorCost);
        lua_pushboolean(L, status == LUA_OK);
        lua_insert(L, 1);
        return lua_gettop(L);
    }

    // The message handler of xpcall: the script's, unless the budget is spent. An error raised
    // by the count hook calls the handler with hooks off, where a loop would never end.
    static int handler(lua_State *L)
    {
        if (spent(L))
            return 1;
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, 1);
        return 1;
    }

    // xpcall(f, msgh, ...)
    static int xpcall(lua_State *L)
    {
        const int n = lua_gettop(L);
        luaL_checktype(L, 2, LUA_TFUNCTION);
        lua_pushvalue(L, 2);
        lua_pushcclosure(L, handler, 1);
        lua_replace(L, 2);
        lua_pushvalue(L, 1);
        lua_rotate(L, 3, 1); // f, handler, f, args...
        const int status = lua_pcall(L, n - 2, LUA_MULTRET, 2);
        if (spent(L))
            raise_spent(L);
        if (status != LUA_OK)
            LuaSandbox::charge(L, kErrorCost);
        lua_pushboolean(L, status == LUA_OK);
        lua_replace(L, 1);
        lua_remove(L, 2);
        return lua_gettop(L);
    }

    // setmetatable(t, mt): Lua runs __gc finalisers with hooks off, where no budget holds. A lazy
    // table is filled first: it is the script's plain table then.
    static int setmetatable(lua_State *L)
    {
        const int type = lua_type(L, 2);
        luaL_checktype(L, 1, LUA_TTABLE);
        fill_if_lazy(L, 1);
        luaL_argexpected(L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table");
        if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL)
            return luaL_error(L, "cannot change a protected metatable");
        if (type == LUA_TTABLE) {
            lua_pushliteral(L, "__gc");
            const bool finaliser = lua_rawget(L, 2) != LUA_TNIL;
            lua_pop(L, 1);
            if (finaliser)
                return luaL_error(L, "__gc metamethods are not allowed in scripts");
        }
        lua_settop(L, 2);
        lua_setmetatable(L, 1);
        return 1;
    }

    static void install(lua_State *L)
    {
        open_lazy_tables(L);
        lua_pushcfunction(L, pcall);
        lua_setglobal(L, "pcall");
        lua_pushcfunction(L, xpcall);
        lua_setglobal(L, "xpcall");
        lua_pushcfunction(L, setmetatable);
        lua_setglobal(L, "setmetatable");
        open_charged_functions(L);
        open_counted_patterns(L);
    }
};

LuaSandbox::LuaSandbox(std::filesystem::path common_dir, const SandboxLimits &limits)
    : memory_cap_(limits.memory_bytes), instructions_left_(limits.instructions),
      cpu_deadline_(thread_cpu_time() + limits.time), cpu_left_(limits.time),
      cpu_read_at_(std::chrono::steady_clock::now()), common_dir_(std::move(common_dir))
{
    using Clock = std::chrono::steady_clock;
    const auto wall = std::chrono::duration_cast<Clock::duration>(limits.time * kWallClockFactor);
    wall_deadline_ = wall < Clock::time_point::max() - cpu_read_at_ ? cpu_read_at_ + wall : Clock::time_point::max();
    L_ = lua_newstate(allocate, this);
    if (!L_) // a budget too small for the state itself ran out as it was made
        throw ScriptError(spent_ ? spent_message_ : "not enough memory");
    *static_cast<LuaSandbox **>(lua_getextraspace(L_)) = this;
    set_hook_period(hook_period_for(memory_used_));
    protect([this](lua_State *) { open_libraries(); });
}

LuaSandbox::~LuaSandbox()
{
    lua_close(L_);
}

void LuaSandbox::open_libraries()
{
    lua_State *L = L_;
    const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},
                             {LUA_STRLIBNAME, luaopen_string},
                             {LUA_TABLIBNAME, luaopen_table},
                             {LUA_MATHLIBNAME, luaopen_math},
                             {LUA_UTF8LIBNAME, luaopen_utf8}};
    for (const luaL_Reg &lib : libs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    // No file access, no output, no collector control from scripts.
    for (const char *name : {"dofile", "loadfile", "print", "collectgarbage"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_pushcfunction(L, text_load);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, lua_safe<common_require>);
    lua_setglobal(L, "require");
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kLoadedKey);
    // string.dump makes bytecode, which nothing here may load.
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);
    // os: the clock and calendar only.
    luaL_requiref(L, LUA_OSLIBNAME, luaopen_os, 0);
    lua_newtable(L);
    for (const char *name : {"date", "time"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, LUA_OSLIBNAME);
    lua_pop(L, 1);
    SandboxGuards::install(L);
}

void LuaSandbox::protect(const std::function<void(lua_State *)> &body)
{
    lua_State *L = L_;
    const CLocaleScope c_locale;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, trampoline);
    lua_pushlightuserdata(L, const_cast<std::function<void(lua_State *)> *>(&body));
    const int rc = lua_pcall(L, 1, 0, 0);
    if (rc == LUA_OK && !spent_)
        return;
    std::string message;
    if (spent_)
        message = spent_message_; // whatever became of its error on the way out
    else if (rc == LUA_ERRMEM)
        message = "not enough memory";
    else if (const char *s = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr)
        message = s;
    else
        message = std::string("error object is a ") + luaL_typename(L, -1) + " value";
    lua_settop(L, top);
    throw ScriptError(message);
}

int LuaSandbox::parse(lua_State *L, std::string_view text, const char *name)
{
    charge(L, kLoadCost + kLoadCostPerByte * std::int64_t(text.size()));
    ChunkReader reader{text, ParseCost(text)};
    return lua_load(L, read_piece, &reader, name, "t");
}

void LuaSandbox::load_chunk(lua_State *L, std::string_view text, const std::string &chunk_name)
{
    const std::string name = "@" + chunk_name;
    if (parse(L, text, name.c_str()) != LUA_OK)
        lua_error(L);
}

void LuaSandbox::load_file(lua_State *L, const std::filesystem::path &path, const std::string &chunk_name)
{
    load_chunk(L, read_text_file(path, kMaxScriptBytes), chunk_name);
}

} // namespace hbx::decmgr

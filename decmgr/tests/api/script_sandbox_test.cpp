// Scripts run sandboxed: a failing script names its file and line; file access, commands, bytecode,
// modules from outside the common folder, memory bombs and endless loops all end in
// HBX_DEC_MGR_ELUA with a text, never in a hang or a changed file system.
#include "child_run.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace decmgr_test;

struct Case {
    const char *what;
    const char *script; // the body of plugins/x.lua
    const char *error;  // a part of the error text
};

// Each script is run as a plug-in's chunk (through its information).
TEST(ScriptSandbox, BreachesAndErrorsGiveLuaErrors)
{
    const ScriptFolder scripts;
    Handle h;
    scripts.use_in(h);
    const std::string marker = (scripts.root() / "created-by-script").string();
    const std::string execute = "os.execute('touch " + marker + "')\nreturn {}";
    const std::string write = "local f = io.open('" + marker + "', 'w')\nreturn {}";
    const Case cases[] = {
        {"syntax error", "return {\n  title = 'x',\n  title = = 1 }", "plugins/x.lua:3:"},
        {"runtime error", "local t = nil\nreturn t.field", "plugins/x.lua:2: attempt to index a nil value"},
        {"error call", "\n\nerror('broken on purpose')", "plugins/x.lua:3: broken on purpose"},
        {"endless loop", "while true do end", "instruction budget exceeded"},
        {"endless recursion", "local function f() return 1 + f() end\nreturn f()", ""},
        {"io.open", write.c_str(), "global 'io'"},
        {"os.execute", execute.c_str(), "field 'execute'"},
        {"dofile", "dofile('/etc/passwd')", "global 'dofile'"},
        {"loadfile", "loadfile('/etc/passwd')", "global 'loadfile'"},
        {"string.dump", "return string.dump(function() end)", "field 'dump'"},
        {"bytecode", "local f, e = load('\\27LuaT\\0\\25\\147\\r\\n\\26\\n')\nerror(e, 0)", "binary chunk"},
        {"string.rep bomb", "local s = string.rep('x', 1 << 30)", "not enough memory"},
        {"doubling bomb", "local s = 'x'\nwhile true do s = s .. s end", "not enough memory"},
        {"table bomb", "local t = {}\nfor i = 1, 1e9 do t[i] = i end", ""},
        {"require outside common", "require('../plugins/x')", "not allowed"},
        {"require missing module", "require('nowhere')", "cannot open"},
        {"package library", "return package.loadlib('libc.so.6', 'system')", "global 'package'"},
        {"debug library", "return debug.getregistry()", "global 'debug'"},
        {"gs1.check of a text no symbol holds",
         "gs1.check(string.rep('0', 8000))\n"
         "return {}",
         "longer than any symbol holds"},
        {"no table", "return 42", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scripts.write("plugins/x.lua", c.script);
        TDecMgrPluginInfo *info = nullptr;
        const int rc = hbx_dec_mgr_plugin_info(h, &info, path.c_str());
        EXPECT_EQ(info, nullptr);
        if (std::string(c.what) == "no table") {
            EXPECT_EQ(rc, HBX_DEC_MGR_EPLUGIN);
            continue;
        }
        EXPECT_EQ(rc, HBX_DEC_MGR_ELUA);
        EXPECT_NE(lua_error(h).find(c.error), std::string::npos) << lua_error(h);
    }
    EXPECT_FALSE(fs::exists(marker));
}

// What scripts may use works: string, table, math, utf8, os.date and os.time, text chunks through
// load, and modules of the common folder; every call starts from a fresh state.
TEST(ScriptSandbox, AllowedLibrariesWork)
{
    const ScriptFolder scripts;
    Handle h;
    scripts.use_in(h);
    scripts.write("common/helper.lua", "counter = (counter or 0) + 1\nreturn { twice = function(x) return 2 * x end }");
    const std::string path = scripts.write("plugins/ok.lua", R"(
local helper = require("helper")
local again = require("helper") -- run once per state
local f = load("return 1 + ...", "=chunk", "t")
local parts = {
  string.format("%.2f", 3.14159), table.concat({ "a", "b" }, "+"), tostring(math.max(2, 7)),
  tostring(utf8.len("µm")), os.date("!%Y-%m-%d", 0), tostring(os.time() > 0), tostring(helper.twice(21)),
  tostring(f(41)), tostring(counter), tostring(helper == again),
}
return { title = table.concat(parts, " "), description = "fine", default_on = 1 }
)");
    for (int run = 0; run < 2; ++run) {
        TDecMgrPluginInfo *info = nullptr;
        ASSERT_EQ(hbx_dec_mgr_plugin_info(h, &info, path.c_str()), 0) << lua_error(h);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->Title, "3.14 a+b 7 2 1970-01-01 true 42 42 1 true");
        EXPECT_STREQ(info->Description, "fine");
        EXPECT_EQ(info->DefaultOn, 1);
        hbx_dec_mgr_free_plugin_info(h, info);
    }
}

// Scripts come from the script folder only: a plug-in elsewhere, or reached through "..", is unknown.
TEST(ScriptSandbox, ScriptsOnlyFromTheirFolders)
{
    const ScriptFolder scripts;
    const TempDir elsewhere("hbx_decmgr_elsewhere");
    Handle h;
    scripts.use_in(h);
    const std::string inside = scripts.write("plugins/p.lua", "return { title = 'P' }");
    write_file(elsewhere / "p.lua", "return { title = 'P' }");
    TDecMgrPluginInfo *info = nullptr;
    ASSERT_EQ(hbx_dec_mgr_plugin_info(h, &info, inside.c_str()), 0);
    hbx_dec_mgr_free_plugin_info(h, info);
    ASSERT_EQ(hbx_dec_mgr_plugin_info(h, &info, "p.lua"), 0); // by file name
    hbx_dec_mgr_free_plugin_info(h, info);
    const std::string outside = (elsewhere / "p.lua").string();
    const std::string dotdot = (scripts.root() / "plugins" / ".." / ".." / elsewhere.path().filename() / "p.lua").string();
    const std::string report_as_plugin = scripts.write("reports/r.lua", "return { title = 'R' }");
    for (const std::string &name : {outside, dotdot, report_as_plugin, std::string("missing.lua"), std::string()}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(hbx_dec_mgr_plugin_info(h, &info, name.c_str()), HBX_DEC_MGR_EFILE);
        EXPECT_EQ(info, nullptr);
    }
    char *text = nullptr;
    EXPECT_EQ(hbx_dec_mgr_str_report(h, &text, -1, outside.c_str(), nullptr), HBX_DEC_MGR_EREPORT);
    EXPECT_EQ(text, nullptr);
}

constexpr const char *kBudget = "instruction budget exceeded";

// The path of a decode.ini in dir with these lines in its [lua] section.
std::string lua_ini(const TempDir &dir, const std::string &lines)
{
    write_file(dir / "decode.ini", "[lua]\n" + lines);
    return (dir / "decode.ini").string();
}

// Scripts that try to outrun the budget: a budget error caught by pcall or xpcall (or a handler that
// runs on), a finaliser (which Lua runs with hooks off), and work done inside C functions, where no
// instruction is counted. The last ones each do a few hundred thousand instructions around C calls
// that take seconds uncharged, and end by themselves if the calls cost nothing.
const Case kBudgetCases[] = {
    {"loop inside pcall", "while true do pcall(function() while true do end end) end", kBudget},
    {"pcall, then a result", "pcall(function() while true do end end)\nreturn { title = 'escaped' }", kBudget},
    {"looping xpcall handler", "xpcall(function() while true do end end, function() while true do end end)", kBudget},
    {"xpcall again and again", "while true do xpcall(function() while true do end end, tostring) end", kBudget},
    {"finaliser", "setmetatable({}, { __gc = function() while true do end end })\nreturn {}", "__gc"},
    {"backtracking find", "return string.rep('a', 3000):find('.-.-.-.-.-b')", kBudget},
    {"backtracking match", "return string.rep('a', 3000):match('(.-)(.-)(.-)(.-)(.-)b')", kBudget},
    {"backtracking gsub", "return (string.rep('a', 3000):gsub('a-a-a-a-a-b', ''))", kBudget},
    {"backtracking gmatch", "for w in string.rep('a', 3000):gmatch('.-.-.-.-.-b') do end", kBudget},
    {"plain find",
     "local s = string.rep('a', 1 << 20)\n"
     "return s:find(string.rep('a', 1 << 19) .. 'b', 1, true)",
     kBudget},
    {"empty string.rep", "local s = string.rep('', math.maxinteger)\nwhile true do end", kBudget},
    {"table.move", "table.move({}, 1, 1e15, 1, {})", kBudget},
    {"table.insert", "table.insert(setmetatable({}, { __len = function() return 1e15 end }), 1, 0)", kBudget},
    {"table.remove", "table.remove(setmetatable({}, { __len = function() return 1e15 end }), 1)", kBudget},
    {"load", "local s = string.rep('a=1 ', 1 << 18)\nfor i = 1, 20 do load(s) end\nreturn {}", kBudget},
    {"failing load", "for i = 1, 50000 do load('(') end\nreturn {}", kBudget},
    {"empty load", "for i = 1, 30000 do load('') end\nreturn {}", kBudget},
    {"pcall(error)", "for i = 1, 100000 do pcall(error) end\nreturn {}", kBudget},
    {"os.date", "local f = string.rep('%c', 1 << 16)\nfor i = 1, 100 do os.date(f) end\nreturn {}", kBudget},
    {"os.time", "for i = 1, 50000 do os.time({ year = 2020, month = 1, day = 1 }) end\nreturn {}", kBudget},
    {"string.rep", "for i = 1, 100 do local s = string.rep('x', 1 << 22) end\nreturn {}", kBudget},
    {"string.format %f", "for i = 1, 20000 do string.format('%.99f', 1e308) end\nreturn {}", kBudget},
    {"string.format %q",
     "local s = string.rep('\\0\\0\\0\\0\\0\\0\\0\\0', 1 << 15)\n"
     "for i = 1, 10 do string.format('%q', s) end\n"
     "return {}",
     kBudget},
    {"string.upper",
     "local s = string.rep('xxxxxxxxxxxxxxxx', 1 << 16)\n"
     "for i = 1, 200 do s:upper() end\n"
     "return {}",
     kBudget},
    {"string.pack", "for i = 1, 100 do string.pack('c4000000', '') end\nreturn {}", kBudget},
    {"gsub output",
     "local s, r = string.rep('x', 1000), string.rep('y', 4000)\n"
     "for i = 1, 100 do s:gsub('', r) end\n"
     "return {}",
     kBudget},
    {"concatenation",
     "local s = string.rep('xxxxxxxxxxxxxxxx', 1 << 16)\n"
     "for i = 1, 1000 do local t = s .. s end\n"
     "return {}",
     kBudget},
    {"tostring", "for i = 1, 100000 do tostring(1e300) end\nreturn {}", kBudget},
    {"table.concat",
     "local t = {}\n"
     "for i = 1, 50000 do t[i] = 1e300 * i end\n"
     "for i = 1, 20 do table.concat(t, ',') end\n"
     "return {}",
     kBudget},
    {"table.concat through __index",
     "local t = {}\n"
     "for i = 1, 50000 do t[i] = 1e300 end\n"
     "local l = setmetatable({}, { __index = t, __len = function() return 50000 end })\n"
     "for i = 1, 20 do table.concat(l) end\n"
     "return {}",
     kBudget},
    {"table.sort",
     "local t = {}\n"
     "for i = 1, 100000 do t[i] = -i end\n"
     "for i = 1, 20 do table.sort(t) end\n"
     "return {}",
     kBudget},
    {"table.unpack",
     "local t = {}\n"
     "for i = 1, 100000 do t[i] = i end\n"
     "for i = 1, 1000 do table.unpack(t) end\n"
     "return {}",
     kBudget},
    {"table.insert at the front",
     "local t = {}\n"
     "for i = 1, 100000 do t[i] = i end\n"
     "for i = 1, 500 do table.insert(t, 1, 0) table.remove(t, 1) end\n"
     "return {}",
     kBudget},
    {"utf8.char",
     "local t = {}\n"
     "for i = 1, 10000 do t[i] = 0x10FFFF end\n"
     "for i = 1, 200 do utf8.char(table.unpack(t)) end\n"
     "return {}",
     kBudget},
    {"utf8.len",
     "local s = string.rep('xxxxxxxxxxxxxxxx', 1 << 16)\n"
     "for i = 1, 1000 do utf8.len(s) end\n"
     "return {}",
     kBudget},
    {"gs1.check", "local s = string.rep('0', 7000)\nfor i = 1, 30 do gs1.check(s) end\nreturn {}", kBudget},
    {"translation",
     "local s = string.rep('xxxxxxxxxxxxxxxx', 1 << 16)\n"
     "for i = 1, 1000 do _(s) end\n"
     "return {}",
     kBudget},
};

// The seeds of the script fuzzer are these cases; run with HBX_REGENERATE=1 after changing them.
TEST(ScriptSandbox, WritesTheFuzzSeeds)
{
    if (!std::getenv("HBX_REGENERATE"))
        GTEST_SKIP() << "set HBX_REGENERATE=1 to write the seeds";
    const fs::path corpus = fs::path(HBX_SOURCE_DIR) / "decmgr/fuzz/script-corpus";
    fs::create_directories(corpus);
    for (const Case &c : kBudgetCases) {
        std::string name; // "pcall(error)" -> "pcall-error"
        for (const char *p = c.what; *p; ++p) {
            const char ch = *p;
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.')
                name += ch;
            else if (!name.empty() && name.back() != '-')
                name += '-';
        }
        while (name.back() == '-')
            name.pop_back();
        write_file(corpus / (name + ".lua"), c.script);
    }
}

// The budget holds whatever a script does (kBudgetCases); the time limit is set out of reach, so
// that the budget alone must end each. Each call runs in a child so that an escape fails the test
// instead of hanging it.
TEST(ScriptSandbox, BudgetCannotBeEscaped)
{
    const ScriptFolder scripts;
    const TempDir dir("hbx_decmgr_budget");
    Handle h(lua_ini(dir, "max_instructions=1000000\nmax_milliseconds=2147483647\n").c_str());
    scripts.use_in(h);
    for (const Case &c : kBudgetCases) {
        SCOPED_TRACE(c.what);
        const std::string path = scripts.write("plugins/x.lua", c.script);
        const ChildRun run = run_in_child([&] {
            TDecMgrPluginInfo *info = nullptr;
            const int rc = hbx_dec_mgr_plugin_info(h, &info, path.c_str());
            return std::to_string(rc) + " " + lua_error(h);
        });
        if (!run.finished) {
            ADD_FAILURE() << "the script ran on past its budget";
            continue;
        }
        EXPECT_EQ(run.out.substr(0, run.out.find(' ')), std::to_string(HBX_DEC_MGR_ELUA)) << run.out;
        EXPECT_NE(run.out.find(c.error), std::string::npos) << run.out;
    }
    // The operator's file-name template is a script too.
    ASSERT_GE(hbx_dec_mgr_load(h, (fs::path(HBX_SOURCE_DIR) / "decmgr/tests/data/gs1-scan.png").c_str(), 1), 1);
    const std::string loader = (scripts.root() / "common" / "template-report.lua").string();
    // `#` on a list not yet filled looks its source up (some 100 ns, where `#` of a plain table is one
    // instruction).
    for (const char *templ : {"{% while true do pcall(function() while true do end end) end %}",
                              "{% local s = string.rep('a=1 ', 1 << 18) for i = 1, 20 do load(s) end %}",
                              "{% local t = code.params for i = 1, 100000 do local n = #t end %}"}) {
        SCOPED_TRACE(templ);
        const ChildRun run = run_in_child([&] {
            char *text = nullptr;
            const int rc = hbx_dec_mgr_str_report(h, &text, 0, loader.c_str(), templ);
            hbx_dec_mgr_free_str_report(h, text);
            return std::to_string(rc) + " " + lua_error(h);
        });
        ASSERT_TRUE(run.finished) << "the template ran on past its budget";
        EXPECT_EQ(run.out.substr(0, run.out.find(' ')), std::to_string(HBX_DEC_MGR_ELUA)) << run.out;
        EXPECT_NE(run.out.find(kBudget), std::string::npos) << run.out;
    }
}

// The limits come from decode.ini: a smaller budget stops a long loop that the default lets finish.
TEST(ScriptSandbox, LimitsFromTheSettings)
{
    const ScriptFolder scripts;
    const std::string path =
        scripts.write("plugins/loop.lua", "local n = 0\nfor i = 1, 3000000 do n = n + i end\nreturn { title = tostring(n) }");
    const TempDir dir("hbx_decmgr_lua_ini");
    write_file(dir / "decode.ini", "[lua]\nmax_instructions=1000000\nmax_memory_mb=1\n");
    Handle small((dir / "decode.ini").c_str());
    Handle normal;
    scripts.use_in(small);
    scripts.use_in(normal);
    TDecMgrPluginInfo *info = nullptr;
    ASSERT_EQ(hbx_dec_mgr_plugin_info(normal, &info, path.c_str()), 0);
    EXPECT_STREQ(info->Title, "4500001500000");
    hbx_dec_mgr_free_plugin_info(normal, info);
    EXPECT_EQ(hbx_dec_mgr_plugin_info(small, &info, path.c_str()), HBX_DEC_MGR_ELUA);
    EXPECT_NE(lua_error(small).find("instruction budget"), std::string::npos);
    const std::string big = scripts.write("plugins/big.lua", "local s = string.rep('x', 2 << 20)\nreturn {}");
    EXPECT_EQ(hbx_dec_mgr_plugin_info(small, &info, big.c_str()), HBX_DEC_MGR_ELUA);
    EXPECT_NE(lua_error(small).find("not enough memory"), std::string::npos);
    EXPECT_EQ(hbx_dec_mgr_plugin_info(normal, &info, big.c_str()), 0);
    hbx_dec_mgr_free_plugin_info(normal, info);
    // A budget too small for the state itself names the budget, not the memory.
    write_file(dir / "decode.ini", "[lua]\nmax_instructions=1\n");
    Handle one((dir / "decode.ini").c_str());
    scripts.use_in(one);
    EXPECT_EQ(hbx_dec_mgr_plugin_info(one, &info, path.c_str()), HBX_DEC_MGR_ELUA);
    EXPECT_EQ(lua_error(one), "script stopped: instruction budget exceeded");
}

// The time limit ends what the budget lets run on (2^31 - 1 instructions take seconds), a plug-in
// script and the operator's file-name template alike.
TEST(ScriptSandbox, TimeLimitFromTheSettings)
{
    const ScriptFolder scripts;
    const TempDir dir("hbx_decmgr_lua_time");
    Handle h(lua_ini(dir, "max_instructions=2147483647\nmax_milliseconds=1\n").c_str());
    scripts.use_in(h);
    const std::string loop = scripts.write("plugins/loop.lua", "while true do end");
    TDecMgrPluginInfo *info = nullptr;
    EXPECT_EQ(hbx_dec_mgr_plugin_info(h, &info, loop.c_str()), HBX_DEC_MGR_ELUA);
    // No position asked for: on a loaded machine the millisecond can run out while the chunk loads.
    EXPECT_NE(lua_error(h).find("script stopped: time limit exceeded"), std::string::npos) << lua_error(h);
    const std::string loader = (scripts.root() / "common" / "template-report.lua").string();
    char *text = nullptr;
    EXPECT_EQ(hbx_dec_mgr_str_report(h, &text, -1, loader.c_str(), "{% while true do end %}"), HBX_DEC_MGR_ELUA);
    hbx_dec_mgr_free_str_report(h, text);
    EXPECT_NE(lua_error(h).find("time limit exceeded"), std::string::npos) << lua_error(h);
}

// Lua's parser looks every name up through the locals of every enclosing function: a chunk of 185
// functions nested with 190 locals each around a table of many global names parses for tens of
// seconds, and nothing counts instructions while it runs. File-name templates that load such a chunk,
// or are such a chunk themselves, end within the limits all the same: by the budget with the time out
// of reach, by the time with the budget out of reach. Each runs in a child, so that a parse that runs
// on fails the test instead of holding the suite.
TEST(ScriptSandbox, ParsingEndsWithinTheLimits)
{
    std::string names; // "a,a,...,a": 190 locals of one function
    for (int i = 0; i < 190; ++i)
        names += i ? ",a" : "a";
    std::string nested; // the template's own text nested so
    for (int i = 0; i < 185; ++i)
        nested += "local function f() local " + names + " ";
    nested = "{% " + nested + "local t = {";
    for (int i = 0; i < 400000; ++i)
        nested += "x,";
    nested += "}";
    for (int i = 0; i < 185; ++i)
        nested += " end";
    nested += " %}";
    const std::string loading = // 148 bytes that build and load such a chunk
        "{% local l = 'local function f() local ' .. ('a,'):rep(189) .. 'a ' "
        "load(l:rep(185) .. 'return {' .. ('x,'):rep(1e6) .. '}' .. (' end'):rep(185)) %}";
    const ScriptFolder scripts;
    const TempDir dir("hbx_decmgr_parse");
    const std::string loader = (scripts.root() / "common" / "template-report.lua").string();
    const struct {
        const char *limits;
        const char *error;
    } settings[] = {{"max_milliseconds=2147483647\n", kBudget},
                    {"max_instructions=2147483647\nmax_milliseconds=100\n", "time limit exceeded"}};
    for (const auto &s : settings) {
        Handle h(lua_ini(dir, s.limits).c_str());
        scripts.use_in(h);
        ASSERT_GE(hbx_dec_mgr_load(h, (fs::path(HBX_SOURCE_DIR) / "decmgr/tests/data/gs1-scan.png").c_str(), 1), 1);
        for (const std::string *templ : {&loading, static_cast<const std::string *>(&nested)}) {
            SCOPED_TRACE(std::string(s.limits) + (templ == &loading ? "loading" : "nested"));
            const ChildRun run = run_in_child([&] {
                char *text = nullptr;
                const int rc = hbx_dec_mgr_str_report(h, &text, 0, loader.c_str(), templ->c_str());
                hbx_dec_mgr_free_str_report(h, text);
                return std::to_string(rc) + " " + lua_error(h);
            });
            ASSERT_TRUE(run.finished) << "the parse ran on past the limits";
            EXPECT_EQ(run.out.substr(0, run.out.find(' ')), std::to_string(HBX_DEC_MGR_ELUA)) << run.out;
            EXPECT_NE(run.out.find(s.error), std::string::npos) << run.out;
        }
    }
}

// A parse is charged what its text counts (its bytes, and the lookups of its names through the
// functions around them), not the time it took: one report passes or fails alike on a fast machine,
// a busy one or under a debugger. What no count sees is the time limit's: a chain of 10,000 `or`
// (each walks the chain's jumps) parses for a tenth of a second here, far longer under the
// sanitizers, and stays within a budget of 5 million instructions.
TEST(ScriptSandbox, ParsingIsChargedByItsTextNotItsTime)
{
    const ScriptFolder scripts;
    const TempDir dir("hbx_decmgr_parse_count");
    Handle h(lua_ini(dir, "max_instructions=5000000\nmax_milliseconds=2147483647\n").c_str());
    scripts.use_in(h);
    const std::string path = scripts.write("plugins/chain.lua",
                                           "local f = assert(load('return x' .. (' or x'):rep(10000)))\n"
                                           "return { title = tostring(f()) }");
    TDecMgrPluginInfo *info = nullptr;
    ASSERT_EQ(hbx_dec_mgr_plugin_info(h, &info, path.c_str()), 0) << lua_error(h);
    EXPECT_STREQ(info->Title, "nil");
    hbx_dec_mgr_free_plugin_info(h, info);
}

// A limit that is not a whole number from 1 up keeps its default, and the log says so once: a cap
// of "1e15" megabytes was read as 1 and failed every report.
TEST(ScriptSandbox, LimitsOutOfRangeKeepTheirDefaults)
{
    const ScriptFolder scripts;
    // Needs more than a megabyte and more than a million instructions; the defaults give both.
    const std::string path = scripts.write(
        "plugins/both.lua",
        "local s = string.rep('x', 2 << 20)\nlocal n = 0\nfor i = 1, 3000000 do n = n + i end\nreturn { title = tostring(n) }");
    const TempDir dir("hbx_decmgr_lua_bad_ini");
    for (const char *value : {"1e15", "64MB", "1.5", "-5", "0", "", "twelve", "99999999999"}) {
        SCOPED_TRACE(value);
        write_file(dir / "decode.ini", std::string("[lua]\nmax_memory_mb=") + value + "\nmax_instructions=" + value +
                                           "\nmax_milliseconds=" + value + "\n");
        testing::internal::CaptureStderr();
        {
            Handle h((dir / "decode.ini").c_str());
            scripts.use_in(h);
            for (int run = 0; run < 2; ++run) {
                TDecMgrPluginInfo *info = nullptr;
                EXPECT_EQ(hbx_dec_mgr_plugin_info(h, &info, path.c_str()), 0) << lua_error(h);
                hbx_dec_mgr_free_plugin_info(h, info);
            }
        }
        const std::string log = testing::internal::GetCapturedStderr();
        for (const std::string key : {"max_memory_mb=", "max_instructions=", "max_milliseconds="}) {
            size_t lines = 0;
            for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
                ++lines;
            EXPECT_EQ(lines, 1u) << key << " in the log:\n" << log;
        }
    }
}

} // namespace

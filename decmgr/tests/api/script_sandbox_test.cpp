// Scripts run sandboxed: a failing script names its file and line; file access, commands, bytecode,
// modules from outside the common folder, memory bombs and endless loops all end in
// HBX_DEC_MGR_ELUA with a text, never in a hang or a changed file system.
#include "child_run.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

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

// The budget holds whatever a script does: a budget error caught by pcall or xpcall (or a handler
// that runs on), a finaliser (which Lua runs with hooks off), and work done inside C functions of the
// string and table libraries, where no instruction is counted. Each call runs in a child so that an
// escape fails the test instead of hanging it.
TEST(ScriptSandbox, BudgetCannotBeEscaped)
{
    const ScriptFolder scripts;
    const TempDir dir("hbx_decmgr_budget");
    write_file(dir / "decode.ini", "[lua]\nmax_instructions=1000000\n");
    Handle h((dir / "decode.ini").c_str());
    scripts.use_in(h);
    const char *budget = "instruction budget exceeded";
    const Case cases[] = {
        {"loop inside pcall", "while true do pcall(function() while true do end end) end", budget},
        {"pcall, then a result", "pcall(function() while true do end end)\nreturn { title = 'escaped' }", budget},
        {"looping xpcall handler", "xpcall(function() while true do end end, function() while true do end end)", budget},
        {"xpcall again and again", "while true do xpcall(function() while true do end end, tostring) end", budget},
        {"finaliser", "setmetatable({}, { __gc = function() while true do end end })\nreturn {}", "__gc"},
        {"backtracking find", "return string.rep('a', 3000):find('.-.-.-.-.-b')", budget},
        {"backtracking match", "return string.rep('a', 3000):match('(.-)(.-)(.-)(.-)(.-)b')", budget},
        {"backtracking gsub", "return (string.rep('a', 3000):gsub('a-a-a-a-a-b', ''))", budget},
        {"backtracking gmatch", "for w in string.rep('a', 3000):gmatch('.-.-.-.-.-b') do end", budget},
        {"plain find", "local s = string.rep('a', 1 << 20)\nreturn s:find(string.rep('a', 1 << 19) .. 'b', 1, true)",
         budget},
        {"empty string.rep", "local s = string.rep('', math.maxinteger)\nwhile true do end", budget},
        {"table.move", "table.move({}, 1, 1e15, 1, {})", budget},
        {"table.insert", "table.insert(setmetatable({}, { __len = function() return 1e15 end }), 1, 0)", budget},
        {"table.remove", "table.remove(setmetatable({}, { __len = function() return 1e15 end }), 1)", budget},
    };
    for (const Case &c : cases) {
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
    const ChildRun run = run_in_child([&] {
        char *text = nullptr;
        const int rc = hbx_dec_mgr_str_report(h, &text, 0, loader.c_str(),
                                              "{% while true do pcall(function() while true do end end) end %}");
        hbx_dec_mgr_free_str_report(h, text);
        return std::to_string(rc) + " " + lua_error(h);
    });
    ASSERT_TRUE(run.finished) << "the template ran on past its budget";
    EXPECT_EQ(run.out.substr(0, run.out.find(' ')), std::to_string(HBX_DEC_MGR_ELUA)) << run.out;
    EXPECT_NE(run.out.find(budget), std::string::npos) << run.out;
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
        write_file(dir / "decode.ini", std::string("[lua]\nmax_memory_mb=") + value + "\nmax_instructions=" + value + "\n");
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
        for (const std::string key : {"max_memory_mb=", "max_instructions="}) {
            size_t lines = 0;
            for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
                ++lines;
            EXPECT_EQ(lines, 1u) << key << " in the log:\n" << log;
        }
    }
}

} // namespace

// Runaway scripts at the default limits: how long the operator's file-name template, evaluated on
// the program's window thread, holds it before the script ends with the sandbox's error. Each case
// is a template through the program's template loader over the stored scan of the tests; the last
// is an ordinary file-name template for comparison. The first four end by the budget (work inside C
// charged), the next two by the time limit (2 s: instructions over long strings, which nothing
// counts), checked sooner the more memory is in use. The two after them parse a chunk of 185
// functions nested with 190 locals each around a table of global names (the parser looks each name up
// through every enclosing function's locals): one loads it, the other is such a chunk itself; both
// end by the budget, which each piece of a parse is charged from before it is parsed, by what its
// text counts.
#include <hbx/decmgr.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The template whose own text is nested so, around 400,000 names.
std::string nested_template()
{
    std::string names = "a";
    for (int i = 1; i < 190; ++i)
        names += ",a";
    std::string t = "{% ";
    for (int i = 0; i < 185; ++i)
        t += "local function f() local " + names + " ";
    t += "local t = {";
    for (int i = 0; i < 400000; ++i)
        t += "x,";
    t += "}";
    for (int i = 0; i < 185; ++i)
        t += " end";
    return t + " %}";
}

const std::string kNested = nested_template();

const char *const kTemplates[] = {
    "{% local s = string.rep('a=1 ', 1 << 16) while true do load(s) end %}",
    "{% os.date(string.rep('%c', 1 << 20)) %}",
    "{% while true do pcall(error) end %}",
    "{% while true do local s = string.rep('x', 1 << 24) end %}",
    "{% local a = string.rep('xxxxxxxxxxxxxxxx', 1 << 19) local b = a:lower() while true do local _ = a == b end %}",
    "{% local s = string.rep('1111111111111111', 1 << 20) while true do local _ = s + 0 end %}",
    "{% local l = 'local function f() local ' .. ('a,'):rep(189) .. 'a ' "
    "load(l:rep(185) .. 'return {' .. ('x,'):rep(1e6) .. '}' .. (' end'):rep(185)) %}",
    kNested.c_str(),
    "{*reader.serial*}-{*general.msg.get_ai(\"01\")*}",
};

void BM_template(benchmark::State &state)
{
    const fs::path scripts = fs::path(HBX_STAGE_DIR) / "scripts";
    void *h = nullptr;
    hbx_dec_mgr_init(&h, nullptr);
    hbx_dec_mgr_set_lua_common_dir(h, (scripts / "common").c_str());
    if (hbx_dec_mgr_load(h, (fs::path(HBX_SOURCE_DIR) / "decmgr/tests/data/gs1-scan.png").c_str(), 1) < 1)
        state.SkipWithError("the scan did not load");
    const std::string loader = (scripts / "common" / "template-report.lua").string();
    const bool runaway = state.range(0) + 1 < int(std::size(kTemplates));
    for (auto _ : state) {
        char *text = nullptr;
        const int rc = hbx_dec_mgr_str_report(h, &text, 0, loader.c_str(), kTemplates[state.range(0)]);
        hbx_dec_mgr_free_str_report(h, text);
        if ((rc == HBX_DEC_MGR_ELUA) != runaway)
            state.SkipWithError("the template did not end as it should");
    }
    hbx_dec_mgr_free(h);
}

BENCHMARK(BM_template)->DenseRange(0, int(std::size(kTemplates)) - 1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// What scripts see of a code's parameter tree. Its tables are filled as a script reads them, and
// behave as plain tables whatever the script does with them: every way in (fields, `#`, `ipairs`,
// `pairs`, `next`, raw access, metatables, the table functions) shows the tree the decode manager
// holds, and the tables filled count against the script's memory cap. The tree is that of a Code 128
// symbol graded on its scan lines, the deepest the station makes (scans, characters, profiles).
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

constexpr const char *kMessage = "LAZY-TREE-128";

// A verified Code 128 symbol; the handle reads decode.ini when given one.
struct Code128Scan {
    Handle h;
    explicit Code128Scan(const char *ini = nullptr) : h(ini)
    {
        const ht::Symbol s = ht::make_symbol(BARCODE_CODE128, kMessage);
        ht::Placement p;
        p.ppm = 4, p.quiet_zone = 12;
        const ht::Rendered r = ht::render_single(s, p, {.blur_sigma = 0.6, .noise_sigma = 300, .supersample = 3}, 20);
        hand_over(h, *r.image.get(), 25);
        EXPECT_EQ(hbx_dec_mgr_decode(h, 0), 1);
        EXPECT_EQ(message_of(h, 0), kMessage);
        TDecMgrDecodeInfo d{};
        hbx_dec_mgr_get_decode_info(h, &d, 0);
        EXPECT_EQ(hbx_dec_mgr_verify(h, 0, d.RecommendedAperture > 0 ? d.RecommendedAperture : 150), 0);
    }
};

// Report script: the template's words say how to go through code 0's tree.
//   fields  every parameter in order through its fields, `#` and indexes: depth, id, instance, kind,
//           page, child count, and for an array its length and last value
//   pairs   every key of the code table and all tables below it, sorted, through `pairs`
//   next    the same through `next`
constexpr const char *kWalk = R"(
local function fields(list, depth, out)
  for i = 1, #list do
    local p = list[i]
    local v = p.values
    out[#out + 1] = string.format("%d %d %d %d %s %d %s", depth, p.id, p.instance, p.kind, tostring(p.category),
      #p.children, v and string.format("%d %.17g", #v, v[#v] or 0) or "-")
    fields(p.children, depth + 1, out)
  end
end
local function dump(t, out, prefix, iterate)
  local numbers, names = {}, {}
  for k in iterate(t) do
    if type(k) == "number" then numbers[#numbers + 1] = k else names[#names + 1] = k end
  end
  table.sort(numbers)
  table.sort(names)
  table.move(names, 1, #names, #numbers + 1, numbers)
  for _i, k in ipairs(numbers) do
    local v = t[k]
    if type(v) == "table" then dump(v, out, prefix .. tostring(k) .. ".", iterate)
    elseif math.type(v) == "float" then out[#out + 1] = prefix .. tostring(k) .. "=" .. string.format("%.17g", v)
    else out[#out + 1] = prefix .. tostring(k) .. "=" .. tostring(v) end
  end
end
local ways = { pairs = pairs, next = function(t) return next, t, nil end }
return { report = function(scan, index, template)
  local code = scan.codes[index + 1]
  local out = {}
  for way in template.text:gmatch("%a+") do
    if way == "fields" then fields(code.params, 0, out) else dump(code, out, "", ways[way]) end
    out[#out + 1] = "--"
  end
  return table.concat(out, "\n")
end }
)";

// The fields walk of the tree as the interface gives it.
void fields(const hbx_param &p, int depth, const int *category, std::string &out)
{
    char line[160];
    std::string values = "-";
    const auto array = [&](int count, double last) {
        std::snprintf(line, sizeof line, "%d %.17g", count, count > 0 ? last : 0.0);
        values = line;
    };
    if (p.kind == hbx_kind_int_array)
        array(p.p.int_array.values ? p.p.int_array.count : 0,
              p.p.int_array.count > 0 ? p.p.int_array.values[p.p.int_array.count - 1] : 0);
    else if (p.kind == hbx_kind_double_array)
        array(p.p.double_array.values ? p.p.double_array.count : 0,
              p.p.double_array.count > 0 ? p.p.double_array.values[p.p.double_array.count - 1] : 0);
    std::snprintf(line, sizeof line, "%d %d %d %d %s %d ", depth, p.id, p.instance, p.kind,
                  category ? std::to_string(*category).c_str() : "nil", p.children ? p.child_count : 0);
    out += line + values + "\n";
    for (int i = 0; p.children && i < p.child_count; ++i)
        fields(p.children[i], depth + 1, nullptr, out);
}

// Where two long texts part: the line of each there, or nothing when they are the same.
std::string first_difference(const std::string &a, const std::string &b)
{
    if (a == b)
        return "";
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    return "at byte " + std::to_string(at) + ": '" + a.substr(line, a.find('\n', at) - line) + "' against '" +
           b.substr(line, b.find('\n', at) - line) + "'";
}

// Filled through `pairs`, through `next`, or through fields, indexes and `#` first: the same tables,
// and the tree in them is the interface's.
TEST(ScriptScan, EveryWayIntoTheTreeShowsTheSameTree)
{
    const ScriptFolder scripts;
    const std::string walk = scripts.write("reports/walk.lua", kWalk);
    const TempDir dir("hbx_decmgr_lazy_walk"); // a walk through everything takes more than the default limits
    write_file(dir / "decode.ini",
               "[lua]\nmax_instructions=2147483647\nmax_milliseconds=2147483647\nmax_memory_mb=1024\n");
    Code128Scan scan((dir / "decode.ini").c_str());
    scripts.use_in(scan.h);
    std::string expected;
    for (const THBXTopLevelParam &e : params_of(scan.h, 0))
        fields(e.param, 0, &e.category, expected);
    ASSERT_GT(expected.size(), 100000u) << "a tree of some thousands of parameters";

    const std::string by_pairs = str_report(scan.h, 0, walk, "pairs");
    const std::string by_next = str_report(scan.h, 0, walk, "next");
    const std::string fields_first = str_report(scan.h, 0, walk, "fields pairs");
    EXPECT_EQ(first_difference(fields_first.substr(0, expected.size()), expected), "");
    EXPECT_EQ(first_difference(fields_first.substr(std::min(expected.size() + 3, fields_first.size())), by_pairs),
              ""); // after "--\n"
    EXPECT_EQ(first_difference(by_next, by_pairs), "");
    EXPECT_NE(by_pairs.find("params.1.children.1.id="), std::string::npos);
}

// Whatever a script does with the tables, they behave as plain ones: each case is a report body
// over `code` (code 0) that must give true.
TEST(ScriptScan, TablesBehaveAsPlainTables)
{
    const struct {
        const char *what;
        const char *body;
    } cases[] = {
        {"no metatable to see", "return getmetatable(code) == nil and getmetatable(code.params) == nil "
                                "and getmetatable(code.params[1]) == nil"},
        {"one table each", "return code.params == code.params and code.params[1].children == code.params[1].children"},
        {"length, unfilled and filled",
         "local c = code.params local n = #c local k = 0 for _ in ipairs(c) do k = k + 1 end "
         "return n > 1 and k == n and #c == n and rawlen(c) == n"},
        {"raw access", "local c = code.params return type(rawget(c, 1)) == 'table' and rawlen(c) == #c "
                       "and type(rawget(c[1], 'children')) == 'table' and rawget(c, #c + 1) == nil"},
        {"rawset", "local c = code.params local n = #c rawset(c, 1, 'x') "
                   "return c[1] == 'x' and type(c[2]) == 'table' and #c == n"},
        {"next", "local k, v = next(code.params) local seen = false "
                 "for key in next, code do seen = seen or key == 'params' end "
                 "return k == 1 and type(v) == 'table' and seen"},
        {"pairs", "local n = 0 for k, v in pairs(code.params[1]) do n = n + 1 end local seen = false "
                  "for k in pairs(code) do seen = seen or k == 'params' end return n > 5 and seen"},
        {"the generator pairs gives for a plain table",
         "local step = pairs({}) local n = 0 for _ in step, code.params do n = n + 1 end "
         "return step == next and n > 1 and n == #code.params"},
        {"an assignment stays",
         "local p, q = code.params[1], code.params[2] p.children = nil q.children = 7 code.params = nil "
         "return p.children == nil and q.children == 7 and code.params == nil"},
        {"table.insert and table.remove",
         "local c = code.params local n = #c table.insert(c, 'x') local last = c[n] "
         "local ok = #c == n + 1 and c[n + 1] == 'x' and type(last) == 'table' "
         "table.remove(c, 1) return ok and #c == n and c[n] == 'x' and c[n - 1] == last"},
        {"the script's own metatable",
         "local c = code.params local n = #c setmetatable(c, { __index = function() return 'other' end }) "
         "return c[n + 1] == 'other' and type(c[1]) == 'table' and #c == n"},
        {"values of an array",
         "local function find(list) for _, p in ipairs(list) do if p.values and #p.values > 0 then return p end "
         "local q = find(p.children) if q then return q end end end "
         "local v = find(code.params).values local n = #v "
         "return n > 0 and rawlen(v) == n and select('#', table.unpack(v)) == n and math.type(v[n]) ~= nil"},
    };
    const ScriptFolder scripts;
    Code128Scan scan;
    scripts.use_in(scan.h);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script = scripts.write("reports/case.lua",
                                                 std::string("return { report = function(scan, index) "
                                                             "local code = scan.codes[index + 1] "
                                                             "return tostring((function() ") +
                                                     c.body + " end)()) end }");
        EXPECT_EQ(str_report(scan.h, 0, script, nullptr), "true");
    }
}

// Tables filled are the script's memory: under a cap of 4 MB the shipped report is made (it reads a
// few dozen parameters), while a walk through the whole tree runs out of memory.
TEST(ScriptScan, FilledTablesCountAgainstTheMemoryCap)
{
    const ScriptFolder scripts;
    const std::string walk = scripts.write("reports/walk.lua", kWalk);
    const TempDir dir("hbx_decmgr_lazy_cap");
    write_file(dir / "decode.ini", "[lua]\nmax_memory_mb=4\n");
    const std::string text =
        scripts.write("reports/text-report.lua", read_file(staged_scripts() / "reports" / "text-report.lua"));
    Code128Scan scan((dir / "decode.ini").c_str());
    scripts.use_in(scan.h);
    EXPECT_NE(str_report(scan.h, 0, text, nullptr).find(kMessage), std::string::npos);
    int rc = 0;
    str_report(scan.h, 0, walk, "pairs", &rc);
    EXPECT_EQ(rc, HBX_DEC_MGR_ELUA);
    EXPECT_NE(lua_error(scan.h).find("not enough memory"), std::string::npos) << lua_error(scan.h);
}

} // namespace

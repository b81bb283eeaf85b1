// The sandbox's own string.find, match, gmatch and gsub give what Lua's give: the same calls are made
// in a sandbox and in a plain Lua state with Lua's string library, over a table of cases for each
// pattern item and over patterns built at random (malformed ones included, whose errors must match
// too), and their results compared as text.
#include "lua_sandbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using hbx::decmgr::LuaSandbox;
using hbx::decmgr::SandboxLimits;

// probe(s, p, init, repl) -> one line with the results of every function, each as "type:value".
constexpr const char *kProbe = R"(
local function show(...)
  local out = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    out[#out + 1] = type(v) .. ':' .. tostring(v)
  end
  return table.concat(out, ',')
end
local function call(f, ...)
  local r = table.pack(pcall(f, ...))
  return show(table.unpack(r, 1, r.n))
end
local function all(s, p, init)
  local out = {}
  for a, b, c in string.gmatch(s, p, init) do
    out[#out + 1] = show(a, b, c)
    if #out > 40 then break end
  end
  return table.concat(out, ';')
end
local lookup = setmetatable({}, { __index = function(_, k) if k ~= 'a' then return '<' .. tostring(k) .. '>' end end })
function probe(s, p, init, repl)
  return table.concat({
    call(string.find, s, p, init),
    call(string.find, s, p, init, true),
    call(string.match, s, p, init),
    call(all, s, p, init),
    call(string.gsub, s, p, repl),
    call(string.gsub, s, p, repl, 2),
    call(string.gsub, s, p, function(...) return '[' .. show(...) .. ']' end),
    call(string.gsub, s, p, lookup),
    call(string.gsub, s, p, function() return false end),
  }, ' | ')
end
)";

std::string run_probe(lua_State *L, const std::string &s, const std::string &p, long long init, const std::string &repl)
{
    lua_getglobal(L, "probe");
    lua_pushlstring(L, s.data(), s.size());
    lua_pushlstring(L, p.data(), p.size());
    lua_pushinteger(L, init);
    lua_pushlstring(L, repl.data(), repl.size());
    lua_call(L, 4, 1);
    size_t n = 0;
    const char *text = lua_tolstring(L, -1, &n);
    std::string out(text, n);
    lua_pop(L, 1);
    return out;
}

class BothStates {
public:
    BothStates()
        : sandbox_(HBX_SOURCE_DIR, SandboxLimits{std::size_t{256} << 20, std::numeric_limits<std::int64_t>::max() / 2,
                                                 std::chrono::hours(24)})
    {
        plain_ = luaL_newstate();
        luaL_openlibs(plain_);
        // Named as the sandbox names chunks, so that errors read the same.
        if (luaL_loadbuffer(plain_, kProbe, std::strlen(kProbe), "@probe") != LUA_OK || lua_pcall(plain_, 0, 0, 0) != LUA_OK)
            ADD_FAILURE() << lua_tostring(plain_, -1);
        sandbox_.protect([&](lua_State *L) {
            sandbox_.load_chunk(L, kProbe, "probe");
            lua_call(L, 0, 0);
        });
    }
    ~BothStates() { lua_close(plain_); }
    BothStates(const BothStates &) = delete;
    BothStates &operator=(const BothStates &) = delete;

    void expect_same(const std::string &s, const std::string &p, long long init = 1, const std::string &repl = "<%0>")
    {
        const std::string lua = run_probe(plain_, s, p, init, repl);
        std::string ours;
        sandbox_.protect([&](lua_State *L) { ours = run_probe(L, s, p, init, repl); });
        EXPECT_EQ(ours, lua) << "subject \"" << s << "\", pattern \"" << p << "\", init " << init << ", replacement \""
                             << repl << "\"";
    }

private:
    LuaSandbox sandbox_;
    lua_State *plain_ = nullptr;
};

TEST(LuaPatterns, EachItemAsLuaMatchesIt)
{
    BothStates both;
    struct Case {
        const char *subject, *pattern;
    };
    const Case cases[] = {
        // plain text, anchors, and where matching starts
        {"hello world", "o w"}, {"hello", ""}, {"", ""}, {"", "a"}, {"aaa", "^a"}, {"aaa", "a$"}, {"a$b", "$b"},
        {"a^b", "a^b"}, {"abc", "^$"}, {"", "^$"},
        // classes and sets
        {"Ab1 _\t.\x7f\xe9", "%a+"}, {"Ab1 _\t.", "%A+"}, {"x 12 y", "%d+"}, {"a\tb\nc", "%s"}, {"a.b", "%."},
        {"ab-c]", "[a-c]+"}, {"ab-c]", "[a-]+"}, {"]]x", "[]]+"}, {"]]x", "[^]]+"}, {"a%b", "[%%]"},
        {"x1y2", "[%d]"}, {"x1y2", "[^%d]+"}, {"AbC", "%u%l%u"}, {"0x1F", "%x+"}, {"a,b;c", "%p"}, {"a b", "%g+"},
        {"\x01\x02a", "%c+"}, {"az", "%z"},
        // quantifiers
        {"aaab", "a*"}, {"aaab", "a+b"}, {"aaab", "a-b"}, {"aaab", "a?a?b"}, {"b", "a+"}, {"<a><b>", "<.->"},
        {"<a><b>", "<.*>"}, {"abc", ".-$"},
        // captures
        {"key = value", "(%w+)%s*=%s*(%w+)"}, {"abc", "()b()"}, {"abc", "(a)(b)(c)"}, {"abc", "((a)(b))"},
        {"abab", "(ab)%1"}, {"abba", "(a)(b)%2%1"}, {"abc", "(a"}, {"abc", "a)"}, {"abc", "%1"}, {"aa", "()%1"},
        // balances and frontiers
        {"f(a(b)c) d", "%b()"}, {"((", "%b()"}, {"\"q\" x", "%b\"\""}, {"THE (quick) fox", "%f[%a]%a+"},
        {"THE (quick) fox", "%f[%l]%a+"}, {"end", "%f[%z]"}, {"ab", "%f[%a]"},
        // malformed patterns
        {"abc", "%"}, {"abc", "[a"}, {"abc", "[a%"}, {"abc", "%b("}, {"abc", "%fa"}, {"abc", "(()"}, {"x", "x[a"},
        {"abc", "%0"},
    };
    for (const Case &c : cases)
        both.expect_same(c.subject, c.pattern);
    // Starts from either end, and past it; the replacement's own escapes and errors.
    for (const long long init : {-100LL, -3LL, -1LL, 0LL, 2LL, 5LL, 6LL, 50LL})
        both.expect_same("ab ab", "ab", init);
    for (const char *repl : {"%1-%0", "%%", "%2", "%x", "50%", "", "%1%1"})
        both.expect_same("k=v, x=y", "(%w)=(%w)", 1, repl);
    both.expect_same("abc", "()", 1, "%1");
    both.expect_same(std::string("a\0b\0", 4), std::string("%z?\0", 4));
    both.expect_same(std::string(300, '('), std::string(300, '(') + "a", 1);                    // too many captures
    both.expect_same(std::string(300, 'a'), std::string(250, 'a') + std::string(250, '?'), 1); // too complex
}

// Random patterns over a small alphabet reach the corners a table of cases misses.
TEST(LuaPatterns, RandomPatternsAsLuaMatchesThem)
{
    BothStates both;
    const std::vector<std::string> items = {"a", "b", ".", "%a", "%d", "%s", "%W", "%%", "%", "[ab]", "[^a]", "[a-",
                                            "[%d]", "]", "(", ")", "()", "*", "+", "-", "?", "^", "$", "%b()",
                                            "%f[%a]", "%f", "%1", "%2", "x", " "};
    const std::string letters = "aab()1 .%x";
    const std::vector<std::string> replacements = {"<%0>", "%1", "%2%1", "%%", "%"};
    std::mt19937 random(20240131);
    for (int i = 0; i < 4000; ++i) {
        std::string p, s;
        for (int k = int(random() % 6); k >= 0; --k)
            p += items[random() % items.size()];
        for (int k = int(random() % 12); k > 0; --k)
            s += letters[random() % letters.size()];
        const long long init = (long long)(random() % 7) - 3;
        both.expect_same(s, p, init, replacements[random() % replacements.size()]);
        if (testing::Test::HasFailure())
            break; // one case tells; thousands of copies do not
    }
}

} // namespace

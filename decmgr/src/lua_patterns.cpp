/*
 * Matches Lua patterns by backtracking, counting its steps so that the work can be taken from the
 * sandbox's budget. open_counted_patterns puts find, match, gmatch and gsub into the string table.
 * They read their arguments, build a Matcher over subject and pattern, and call attempt at one
 * start position after another. Between matching and returning they call settle, which charges the
 * steps still held, and the results come from the captures the last attempt left. The Matcher
 * points into Lua's own strings, so these must stay on the stack or in upvalues while it works.
 */
#include "lua_patterns.h"

#include "lua_sandbox.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace hbx::decmgr {

namespace {

constexpr int kMaxCaptures = 32;         // as many as Lua allows
constexpr int kMaxNesting = 200;         // nested items before "pattern too complex", as in Lua
constexpr std::int64_t kChargeBatch = 4096; // steps counted locally before the budget is charged

// A capture's length while it is open, and for a position capture "()".
constexpr std::ptrdiff_t kOpen = -1;
// Negative like kOpen, so it can't be a real length, yet distinct from it: the search for a
// capture to close passes over a position capture.
constexpr std::ptrdiff_t kPosition = -2;

// The <cctype> functions are undefined for negative values other than EOF, which a plain char may
// hold, and set ranges must compare bytes as 0 to 255.
unsigned char byte(char c)
{
    return static_cast<unsigned char>(c);
}

// %a, %d, ... against one byte; an upper-case class letter is the complement, any other letter
// stands for itself.
bool in_class(unsigned char c, unsigned char cls)
{
    bool in = false;
    // The lower-case letter picks the test and the case of cls decides at the end whether to
    // negate it: %S runs isspace and returns the opposite.
    switch (std::tolower(cls)) {
    case 'a': in = std::isalpha(c); break;
    case 'c': in = std::iscntrl(c); break;
    case 'd': in = std::isdigit(c); break;
    case 'g': in = std::isgraph(c); break;
    case 'l': in = std::islower(c); break;
    case 'p': in = std::ispunct(c); break;
    case 's': in = std::isspace(c); break;
    case 'u': in = std::isupper(c); break;
    case 'w': in = std::isalnum(c); break;
    case 'x': in = std::isxdigit(c); break;
    case 'z': in = c == 0; break; // deprecated in Lua 5.2, still understood
    // Returns before the complement step, so an escaped character such as %. or %] is compared
    // literally.
    default: return cls == c;
    }
    return std::isupper(cls) ? !in : in;
}

// One match attempt over a subject, with the captures it made.
class Matcher {
public:
    // Keeps pointers, not copies. The pattern's start is not stored because attempt receives it,
    // which lets a caller drop a leading '^' first.
    Matcher(lua_State *L, std::string_view subject, std::string_view pattern)
        : L_(L), begin_(subject.data()), end_(subject.data() + subject.size()),
          pattern_end_(pattern.data() + pattern.size())
    {
    }

    // Where a match of the pattern from p, tried at s, ends; nullptr for none.
    const char *attempt(const char *s, const char *p)
    {
        // Forgets the captures of the attempt before. steps_ is left alone, so the work of failed
        // attempts adds up across start positions.
        level_ = 0;
        nesting_ = 0;
        return match(s, p);
    }

    // The captures of the last match, or the whole match [s, e) when there are none and s is given.
    int push_captures(const char *s, const char *e)
    {
        // With no captures and a null s nothing is pushed; find relies on this, since it has
        // already pushed the two positions.
        const int n = level_ == 0 && s ? 1 : level_;
        luaL_checkstack(L_, n, "too many captures");
        for (int i = 0; i < n; ++i)
            push_capture(i, s, e);
        return n;
    }

    void push_capture(int i, const char *s, const char *e)
    {
        // Without captures, index 0 means the whole match, so %1 in a gsub replacement then gives
        // the same text as %0. A higher index is an error.
        if (i >= level_) {
            if (i != 0)
                luaL_error(L_, "invalid capture index %%%d", i + 1);
            lua_pushlstring(L_, s, size_t(e - s));
            return;
        }
        const Capture &c = captures_[i];
        // A pattern such as "(a" can match to its end with the capture still open; that shows up
        // here, when its text is wanted.
        if (c.length == kOpen)
            luaL_error(L_, "unfinished capture");
        if (c.length == kPosition)
            lua_pushinteger(L_, lua_Integer(c.start - begin_) + 1);
        else
            lua_pushlstring(L_, c.start, size_t(c.length));
    }

    // Charges what is still counted locally (a match that ends early leaves some).
    void settle()
    {
        // The Matcher has no destructor that does this, so the functions using it call settle
        // themselves once matching is over.
        if (steps_ > 0)
            LuaSandbox::charge(L_, steps_);
        steps_ = 0;
    }

private:
    struct Capture {
        const char *start;
        std::ptrdiff_t length;
    };

    // Calling the sandbox for each step would be slow, so steps gather here until a batch is full;
    // one large amount can fill it at once.
    void spend(std::int64_t work)
    {
        steps_ += work;
        if (steps_ >= kChargeBatch)
            settle();
    }

    const char *match(const char *s, const char *p)
    {
        // Bounds the C++ recursion. The outermost call counts as one, so 199 items may nest inside
        // it and the next raises the error. Depth grows with the pattern's captures and
        // quantifiers, not with the subject's length, because each nested call starts further
        // along the pattern.
        if (++nesting_ > kMaxNesting)
            luaL_error(L_, "pattern too complex");
        const char *r = match_items(s, p);
        --nesting_;
        return r;
    }

    // Items are matched in a loop while they need no backtracking; a quantifier or a capture
    // recurses for the rest of the pattern.
    const char *match_items(const char *s, const char *p)
    {
        while (p != pattern_end_) {
            spend(1);
            switch (*p) {
            case '(':
                // "()" is consumed whole here, so no ')' is left over for close_capture to pair
                // with another capture.
                if (p + 1 != pattern_end_ && p[1] == ')')
                    return open_capture(s, p + 2, kPosition);
                return open_capture(s, p + 1, kOpen);
            case ')':
                return close_capture(s, p + 1);
            case '$':
                if (p + 1 == pattern_end_)
                    return s == end_ ? s : nullptr;
                break; // elsewhere an ordinary character
            case '%':
                if (p + 1 == pattern_end_)
                    break; // class_end reports it
                if (p[1] == 'b') {
                    // balanced checks that both delimiters are present, so it must run before p
                    // steps over the four characters of %bxy.
                    s = balanced(s, p + 2);
                    if (!s)
                        return nullptr;
                    p += 4;
                    continue;
                }
                if (p[1] == 'f') {
                    p += 2;
                    if (p == pattern_end_ || *p != '[')
                        luaL_error(L_, "missing '[' after '%%f' in pattern");
                    const char *set_end = class_end(p);
                    // The subject's two ends count as a zero byte. With %f[%w] a word at the very
                    // start matches, as 0 is not in %w and the letter is. The frontier consumes
                    // nothing: s stays where it is.
                    const unsigned char before = s == begin_ ? 0 : byte(s[-1]);
                    const unsigned char here = s == end_ ? 0 : byte(*s);
                    if (in_set(before, p, set_end - 1) || !in_set(here, p, set_end - 1))
                        return nullptr;
                    p = set_end;
                    continue;
                }
                // %0 comes this way too and is refused by same_as_capture, whose index for it is
                // -1.
                if (std::isdigit(byte(p[1]))) {
                    s = same_as_capture(s, byte(p[1]));
                    if (!s)
                        return nullptr;
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
            }
            // The item is [p, ep) and the quantifier, if there is one, sits at ep. A quantifier
            // character where an item should start is taken as an ordinary character, as in "*a".
            const char *ep = class_end(p);
            const char quantifier = ep != pattern_end_ ? *ep : '\0';
            if (!single(s, p, ep)) {
                if (quantifier == '*' || quantifier == '?' || quantifier == '-') {
                    p = ep + 1; // zero repetitions
                    continue;
                }
                return nullptr;
            }
            switch (quantifier) {
            // Tries with the character first; if the rest fails from there, the loop goes on from
            // the same s as if the item were absent.
            case '?':
                if (const char *r = match(s + 1, ep + 1))
                    return r;
                p = ep + 1;
                continue;
            case '+':
                // The one repetition that '+' demands was matched by single above, so what remains
                // is a '*' starting one character later.
                return longest(s + 1, p, ep);
            case '*':
                return longest(s, p, ep);
            case '-':
                return shortest(s, p, ep);
            default:
                ++s;
                p = ep;
                continue;
            }
        }
        return s;
    }

    // As many repetitions of the item [p, ep) as there are, then fewer until the rest matches.
    const char *longest(const char *s, const char *p, const char *ep)
    {
        std::ptrdiff_t n = 0;
        // Stops at the subject's end at the latest, where single is false. For "a*ab" on "aaab" n
        // reaches 3; the rest "ab" fails at offset 3, then matches at offset 2 and ends at 4.
        while (single(s + n, p, ep)) {
            spend(1);
            ++n;
        }
        for (; n >= 0; --n)
            if (const char *r = match(s + n, ep + 1))
                return r;
        return nullptr;
    }

    // As few repetitions as let the rest match.
    const char *shortest(const char *s, const char *p, const char *ep)
    {
        for (;;) {
            if (const char *r = match(s, ep + 1))
                return r;
            // The item is tested again before each step forward, so s advances only over
            // characters that belong to it and never past the end.
            if (!single(s, p, ep))
                return nullptr;
            ++s;
        }
    }

    const char *open_capture(const char *s, const char *p, std::ptrdiff_t kind)
    {
        // Must come before the write below: level_ is the next free index of captures_.
        if (level_ >= kMaxCaptures)
            luaL_error(L_, "too many captures");
        captures_[level_] = {s, kind};
        ++level_;
        const char *r = match(s, p);
        // Undone on failure, so that a caller trying another way finds the captures as they were.
        if (!r)
            --level_;
        return r;
    }

    const char *close_capture(const char *s, const char *p)
    {
        // Searches from the newest capture back, so brackets pair from the inside: in "(a(b)c)"
        // the first ')' closes capture 2 and the second capture 1.
        int open = level_ - 1;
        while (open >= 0 && captures_[open].length != kOpen)
            --open;
        if (open < 0)
            luaL_error(L_, "invalid pattern capture");
        captures_[open].length = s - captures_[open].start;
        const char *r = match(s, p);
        // Open again for the next try: in "(a*)b" the ')' is reached once for each length of a*
        // tried, and each time must find its capture open.
        if (!r)
            captures_[open].length = kOpen;
        return r;
    }

    // %1 to %9: the text of that (closed) capture again.
    const char *same_as_capture(const char *s, unsigned char digit)
    {
        const int i = digit - '1';
        if (i < 0 || i >= level_ || captures_[i].length == kOpen)
            luaL_error(L_, "invalid capture index %%%d", i + 1);
        const std::ptrdiff_t n = captures_[i].length;
        if (n < 0 || end_ - s < n) // a position capture matches nothing
            return nullptr;
        // Charged before the comparison and by the capture's full length, since one item of the
        // pattern may compare a very long text.
        spend(n);
        return std::memcmp(captures_[i].start, s, size_t(n)) == 0 ? s + n : nullptr;
    }

    // %bxy at s: from an x to the y that balances it.
    const char *balanced(const char *s, const char *p)
    {
        if (pattern_end_ - p < 2)
            luaL_error(L_, "malformed pattern (missing arguments to '%%b')");
        if (s == end_ || *s != p[0])
            return nullptr;
        // The closing character is tested first, so a pair of equal characters, as in %b'', ends
        // at the next one instead of nesting. For %b() on "(a(b)c)d" depth goes 1, 2, 1, 0 and the
        // match ends at offset 7.
        int depth = 1;
        while (++s < end_) {
            spend(1);
            if (*s == p[1]) {
                if (--depth == 0)
                    return s + 1;
            } else if (*s == p[0]) {
                ++depth;
            }
        }
        return nullptr;
    }

    // Where the single-character class at p ends.
    const char *class_end(const char *p)
    {
        // Reads a character at once, so p must be before the pattern's end; both callers have
        // checked that.
        const char c = *p++;
        if (c == '%') {
            if (p == pattern_end_)
                luaL_error(L_, "malformed pattern (ends with '%%')");
            return p + 1;
        }
        if (c == '[') {
            if (p != pattern_end_ && *p == '^')
                ++p;
            // The first character of a set is part of it, even a ']'.
            do {
                // A set cut short comes back here, because the loop condition lets p at the end
                // through before it would read *p.
                if (p == pattern_end_)
                    luaL_error(L_, "malformed pattern (missing ']')");
                if (*p++ == '%' && p != pattern_end_)
                    ++p;
            } while (p == pattern_end_ || *p != ']');
            return p + 1;
        }
        return p;
    }

    bool single(const char *s, const char *p, const char *ep)
    {
        // Lets callers ask at the subject's end without a check of their own; no item matches
        // there.
        if (s >= end_)
            return false;
        const unsigned char c = byte(*s);
        switch (*p) {
        case '.': return true;
        case '%': return in_class(c, byte(p[1]));
        case '[': return in_set(c, p, ep - 1);
        default: return byte(*p) == c;
        }
    }

    // [set] from p (its '[') to close (its ']').
    bool in_set(unsigned char c, const char *p, const char *close)
    {
        // Charges the set's whole length up front, even if an early member decides the result.
        spend(close - p);
        bool in = true;
        if (p[1] == '^') {
            in = false;
            ++p;
        }
        while (++p < close) {
            if (*p == '%') {
                ++p;
                if (in_class(c, byte(*p)))
                    return in;
            } else if (p[1] == '-' && p + 2 < close) {
                // A '-' just before the closing ']' doesn't get here, so [a-] holds 'a' and '-'. A
                // reversed range such as [z-a] contains nothing.
                if (byte(p[0]) <= c && c <= byte(p[2]))
                    return in;
                // Lands on the range's last character; the loop's ++p then moves beyond it.
                p += 2;
            } else if (byte(*p) == c) {
                return in;
            }
        }
        return !in;
    }

    lua_State *L_;
    const char *begin_, *end_, *pattern_end_;
    int level_ = 0;
    int nesting_ = 0;
    Capture captures_[kMaxCaptures] = {};
    std::int64_t steps_ = 0;
};

std::string_view check_text(lua_State *L, int arg)
{
    size_t n = 0;
    const char *s = luaL_checklstring(L, arg, &n);
    return {s, n};
}

// A start position as the string functions take it (negative from the end), 1-based.
size_t start_position(lua_Integer pos, size_t length)
{
    // May lie beyond the text; callers compare the result with its length. From the end, -2 in a
    // text of 5 gives 5 - 2 + 1 = 4, and a position before the start becomes 1.
    if (pos > 0)
        return size_t(pos);
    if (pos == 0 || pos < -lua_Integer(length))
        return 1;
    return size_t(lua_Integer(length) + pos + 1);
}

bool plain_text(std::string_view pattern)
{
    return pattern.find_first_of("^$*+?.([%-") == std::string_view::npos;
}

int find_or_match(lua_State *L, bool find)
{
    const std::string_view s = check_text(L, 1);
    std::string_view p = check_text(L, 2);
    const size_t init = start_position(luaL_optinteger(L, 3, 1), s.size()) - 1;
    // An init equal to the length is allowed, because an empty match can still be found at the
    // very end.
    if (init > s.size()) {
        luaL_pushfail(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || plain_text(p))) {
        // glibc's memmem takes linear time; what it read is charged.
        const void *at = p.empty() ? s.data() + init : ::memmem(s.data() + init, s.size() - init, p.data(), p.size());
        const char *hit = static_cast<const char *>(at);
        // A hit at offset 10 from init 0 with a 3-byte pattern costs 13; a miss costs the text
        // from init on.
        LuaSandbox::charge(L, hit ? (hit - s.data()) - std::int64_t(init) + std::int64_t(p.size())
                                  : std::int64_t(s.size() - init));
        if (!hit) {
            luaL_pushfail(L);
            return 1;
        }
        lua_pushinteger(L, lua_Integer(hit - s.data()) + 1);
        // The end is inclusive and 1-based, which equals the 0-based end after the match. An empty
        // pattern thus gives an end one less than its start.
        lua_pushinteger(L, lua_Integer(hit - s.data() + p.size()));
        return 2;
    }
    // The '^' is handled here, not in Matcher: it ties the match to init, not to the subject's
    // start, and allows a single attempt.
    const bool anchored = !p.empty() && p.front() == '^';
    if (anchored)
        p.remove_prefix(1);
    Matcher m(L, s, p);
    const char *end = s.data() + s.size();
    for (const char *at = s.data() + init; at <= end; ++at) {
        if (const char *e = m.attempt(at, p.data())) {
            m.settle();
            if (!find)
                return m.push_captures(at, e);
            lua_pushinteger(L, lua_Integer(at - s.data()) + 1);
            lua_pushinteger(L, lua_Integer(e - s.data()));
            return m.push_captures(nullptr, nullptr) + 2;
        }
        if (anchored)
            break;
    }
    m.settle();
    luaL_pushfail(L);
    return 1;
}

int counted_find(lua_State *L)
{
    return find_or_match(L, true);
}

int counted_match(lua_State *L)
{
    return find_or_match(L, false);
}

// The iterator of gmatch; upvalues: subject, pattern, where the next attempt starts (0-based) and
// where the last match ended (-1 before the first), so that an empty match right after a match is
// not taken again.
int gmatch_step(lua_State *L)
{
    size_t ls = 0, lp = 0;
    const char *s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char *p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    const lua_Integer from = lua_tointeger(L, lua_upvalueindex(3));
    const lua_Integer last = lua_tointeger(L, lua_upvalueindex(4));
    Matcher m(L, {s, ls}, {p, lp});
    for (lua_Integer at = from; at <= lua_Integer(ls); ++at) {
        const char *e = m.attempt(s + at, p);
        // "%a*" on "ab" first matches up to 2; the next attempt at 2 is empty and also ends at 2,
        // so it is skipped and the iteration ends.
        if (e && e - s != last) {
            m.settle();
            lua_pushinteger(L, e - s);
            lua_replace(L, lua_upvalueindex(3));
            lua_pushinteger(L, e - s);
            lua_replace(L, lua_upvalueindex(4));
            return m.push_captures(s + at, e);
        }
    }
    m.settle();
    // Puts the start past the end, so further calls find nothing either.
    lua_pushinteger(L, lua_Integer(ls) + 1);
    lua_replace(L, lua_upvalueindex(3));
    return 0;
}

int counted_gmatch(lua_State *L)
{
    const std::string_view s = check_text(L, 1);
    check_text(L, 2);
    size_t init = start_position(luaL_optinteger(L, 3, 1), s.size()) - 1;
    // One past the end keeps the iterator's loop from running, while an init equal to the length
    // still allows an empty match there.
    if (init > s.size())
        init = s.size() + 1;
    // Drops the optional init, so that the four values on the stack are exactly the closure's
    // upvalues, in the order gmatch_step reads them. A '^' stays in the pattern and matches
    // literally.
    lua_settop(L, 2);
    lua_pushinteger(L, lua_Integer(init));
    lua_pushinteger(L, -1);
    lua_pushcclosure(L, gmatch_step, 4);
    return 1;
}

// gsub's replacement string: %0 the match, %1..%9 captures, %% a percent sign.
void add_replacement_text(lua_State *L, luaL_Buffer &b, Matcher &m, const char *s, const char *e)
{
    const std::string_view r = check_text(L, 3);
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i] != '%') {
            luaL_addchar(&b, r[i]);
            continue;
        }
        // A '%' at the end of the replacement yields a zero byte, which falls through to the error
        // below.
        const char c = ++i < r.size() ? r[i] : '\0';
        if (c == '%') {
            luaL_addchar(&b, '%');
        } else if (c == '0') {
            luaL_addlstring(&b, s, size_t(e - s));
        } else if (std::isdigit(byte(c))) {
            m.push_capture(c - '1', s, e);
            luaL_addvalue(&b);
        } else {
            luaL_error(L, "invalid use of '%%' in replacement string");
        }
    }
}

// Adds the replacement of the match [s, e); false when the match stays as it was.
bool add_replacement(lua_State *L, luaL_Buffer &b, Matcher &m, const char *s, const char *e, int kind)
{
    if (kind == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        // The captures are pushed above the function, and their count is its number of arguments:
        // the whole match when the pattern has none.
        lua_call(L, m.push_captures(s, e), 1);
    } else if (kind == LUA_TTABLE) {
        m.push_capture(0, s, e);
        lua_gettable(L, 3);
    } else {
        add_replacement_text(L, b, m, s, e);
        return true;
    }
    // A nil or false result keeps the matched text. It is popped first, because the buffer may
    // keep its own value on the stack and expects to find it on top.
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        luaL_addlstring(&b, s, size_t(e - s));
        return false;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(&b);
    return true;
}

int counted_gsub(lua_State *L)
{
    const std::string_view s = check_text(L, 1);
    std::string_view p = check_text(L, 2);
    const int kind = lua_type(L, 3);
    // By default one more than the length, enough for an empty match at each position including
    // the end.
    const lua_Integer most = luaL_optinteger(L, 4, lua_Integer(s.size()) + 1);
    luaL_argexpected(L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE, 3,
                     "string/function/table");
    const bool anchored = !p.empty() && p.front() == '^';
    if (anchored)
        p.remove_prefix(1);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    Matcher m(L, s, p);
    const char *at = s.data();
    const char *end = s.data() + s.size();
    const char *last = nullptr;
    lua_Integer n = 0;
    bool changed = false;
    while (n < most) {
        const char *e = m.attempt(at, p.data());
        // An empty match right where the last one ended is refused and one character is copied
        // instead, so the loop moves on. "%w*" on "abc" therefore replaces once.
        if (e && e != last) {
            ++n;
            m.settle(); // a replacement function may match patterns of its own
            // The call stands left of || so that it runs even when changed is already true.
            changed = add_replacement(L, b, m, at, e, kind) || changed;
            at = last = e;
        } else if (at < end) {
            luaL_addchar(&b, *at++);
        } else {
            break;
        }
        if (anchored)
            break;
    }
    m.settle();
    if (changed) {
        // Copies what follows the last match, including the remainder after an anchored attempt or
        // once the limit is reached.
        luaL_addlstring(&b, at, size_t(end - at));
        luaL_pushresult(&b);
    } else {
        lua_pushvalue(L, 1);
    }
    lua_pushinteger(L, n);
    return 2;
}

} // namespace

void open_counted_patterns(lua_State *L)
{
    // The string library must already be open, since its table is changed in place; the string
    // metatable uses that table, so s:find() gets the counted version as well.
    lua_getglobal(L, LUA_STRLIBNAME);
    const luaL_Reg functions[] = {{"find", counted_find},
                                  {"match", counted_match},
                                  {"gmatch", counted_gmatch},
                                  {"gsub", counted_gsub},
                                  {nullptr, nullptr}};
    luaL_setfuncs(L, functions, 0);
    lua_pop(L, 1);
}

} // namespace hbx::decmgr

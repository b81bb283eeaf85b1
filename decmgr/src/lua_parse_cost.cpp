#include "lua_parse_cost.h"

#include <algorithm>
#include <array>
#include <string>

namespace hbx::decmgr {

namespace {

// Lua's own limits: active locals and upvalues of one function.
constexpr std::int64_t kMaxLocals = 200;
constexpr std::int64_t kMaxUpvalues = 255;
// A `for` declares its state as four hidden locals beside its names (the numeric loop three).
constexpr std::int64_t kLoopStateLocals = 4;

bool word_start(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool word_char(char c)
{
    return word_start(c) || (c >= '0' && c <= '9');
}

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_keyword(std::string_view w)
{
    static constexpr std::array<std::string_view, 22> kKeywords{
        "and", "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "goto",  "if",
        "in",  "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while"};
    return std::find(kKeywords.begin(), kKeywords.end(), w) != kKeywords.end();
}

} // namespace

ParseCost::ParseCost(std::string_view text) : text_(text)
{
    Level main;
    levels_.push_back(main);
    blocks_.push_back(Block{true, 0});
}

std::int64_t ParseCost::level_steps(const Level &l) const
{
    // The locals searched, the upvalues searched (the locals around it, _ENV among them), and the
    // step into the function around it.
    return 1 + std::min(l.locals, kMaxLocals) + std::min(kMaxUpvalues, 1 + l.outer_locals);
}

std::int64_t ParseCost::lookup_steps() const
{
    // Through every function out to where the name is found, at most all of them; a global name then
    // looks up _ENV from the innermost one again.
    const Level &l = levels_.back();
    return l.outer_steps + 2 * level_steps(l);
}

void ParseCost::declare(std::int64_t n)
{
    levels_.back().locals += n;
    blocks_.back().locals += n;
}

void ParseCost::open_block(bool function)
{
    if (function) {
        const Level &outer = levels_.back();
        Level inner;
        inner.outer_steps = outer.outer_steps + level_steps(outer);
        inner.outer_locals = outer.outer_locals + std::min(outer.locals, kMaxLocals);
        levels_.push_back(inner);
    }
    blocks_.push_back(Block{function, 0});
}

std::int64_t ParseCost::close_block()
{
    if (blocks_.size() <= 1)
        return 0; // an `end` too many: the parser stops there
    // The block's pending gotos move out to the block around it (or, at a loop, meet its `break`).
    const std::int64_t steps = levels_.back().gotos;
    const Block b = blocks_.back();
    blocks_.pop_back();
    if (b.function)
        levels_.pop_back();
    else
        levels_.back().locals -= b.locals;
    return steps;
}

bool ParseCost::skip_long_bracket()
{
    // "[", as many "=" as its level, "[": up to the closing bracket of the same level, or the end of
    // the text.
    std::size_t level = 0, p = at_ + 1;
    while (p < text_.size() && text_[p] == '=')
        ++level, ++p;
    if (at_ >= text_.size() || text_[at_] != '[' || p >= text_.size() || text_[p] != '[')
        return false;
    const std::string close = "]" + std::string(level, '=') + "]";
    const std::size_t found = text_.find(close, p + 1);
    at_ = found == std::string_view::npos ? text_.size() : found + close.size();
    return true;
}

void ParseCost::skip_blanks_and_comments()
{
    while (at_ < text_.size()) {
        if (blank(text_[at_])) {
            ++at_;
            continue;
        }
        if (text_.compare(at_, 2, "--") != 0)
            return;
        at_ += 2;
        if (skip_long_bracket())
            continue;
        const std::size_t eol = text_.find('\n', at_);
        at_ = eol == std::string_view::npos ? text_.size() : eol + 1;
    }
}

std::int64_t ParseCost::keyword(std::string_view w)
{
    const bool after_local = after_local_;
    after_local_ = false;
    if (w == "in" && declaring_ == Declaring::loop_names) {
        declaring_ = Declaring::nothing;
        return 0;
    }
    declaring_ = Declaring::nothing;
    if (w == "local") {
        after_local_ = true;
        declaring_ = Declaring::locals;
        expect_name_ = true;
    } else if (w == "function") {
        // `local function f` declares f before its body; `function a.b:c` looks a up.
        function_header_ = true;
        method_ = false;
        local_function_name_ = after_local;
    } else if (w == "do") {
        const bool loop = loop_locals_ > 0 && blocks_.size() == loop_depth_;
        open_block(false);
        if (loop) {
            declare(loop_locals_);
            loop_locals_ = 0;
        }
    } else if (w == "if" || w == "repeat") {
        open_block(false);
    } else if (w == "end" || w == "until") {
        return close_block();
    } else if (w == "for") {
        declaring_ = Declaring::loop_names;
        loop_locals_ = kLoopStateLocals;
        loop_depth_ = blocks_.size();
    } else if (w == "goto") {
        goto_ = true;
    } else if (w == "break") {
        ++levels_.back().gotos;
    }
    return 0;
}

std::int64_t ParseCost::name(char previous)
{
    Level &l = levels_.back();
    if (goto_) {
        // A goto looks its label up among the function's labels; if not there it waits.
        goto_ = false;
        ++l.gotos;
        return l.labels;
    }
    if (label_ == 1) {
        // A label is checked against the function's labels and meets its pending gotos.
        label_ = 2;
        return l.labels++ + l.gotos;
    }
    if (local_function_name_) {
        local_function_name_ = false;
        declare(1);
        return 0;
    }
    switch (declaring_) {
    case Declaring::locals:
        if (expect_name_) {
            expect_name_ = false;
            declare(1);
            return 0;
        }
        declaring_ = Declaring::nothing; // a name after a name: the next statement
        break;
    case Declaring::loop_names:
        ++loop_locals_;
        return 0;
    case Declaring::parameters:
        declare(1);
        return 0;
    case Declaring::nothing:
        break;
    }
    // A field's name (after `.` or `:`) is no lookup.
    if (previous == '.' || previous == ':')
        return 0;
    return lookup_steps();
}

std::int64_t ParseCost::token()
{
    const char c = text_[at_];
    if (word_start(c)) {
        const std::size_t start = at_;
        while (at_ < text_.size() && word_char(text_[at_]))
            ++at_;
        const std::string_view w = text_.substr(start, at_ - start);
        const char previous = previous_;
        previous_ = 0;
        if (is_keyword(w))
            return keyword(w);
        after_local_ = false;
        return name(previous);
    }
    after_local_ = false;
    if (digit(c) || (c == '.' && at_ + 1 < text_.size() && digit(text_[at_ + 1]))) {
        // A numeral: digits, letters (hexadecimal, exponents), points and an exponent's sign.
        ++at_;
        while (at_ < text_.size()) {
            const char d = text_[at_];
            const char before = text_[at_ - 1];
            const bool sign = (d == '+' || d == '-') && (before == 'e' || before == 'E' || before == 'p' || before == 'P');
            if (!word_char(d) && d != '.' && !sign)
                break;
            ++at_;
        }
        previous_ = 0;
        end_declaration();
        return 0;
    }
    if (c == '"' || c == '\'') {
        // A short string ends at its quote, or unfinished at the end of its line.
        ++at_;
        while (at_ < text_.size() && text_[at_] != c && text_[at_] != '\n')
            at_ += text_[at_] == '\\' ? 2 : 1;
        at_ = std::min(at_ + 1, text_.size());
        previous_ = 0;
        end_declaration();
        return 0;
    }
    if (skip_long_bracket()) {
        previous_ = 0;
        end_declaration();
        return 0;
    }
    if (text_.compare(at_, 2, "::") == 0) {
        at_ += 2;
        label_ = label_ == 2 ? 0 : 1;
        previous_ = 0;
        end_declaration();
        return 0;
    }
    if (text_.compare(at_, 2, "..") == 0) {
        at_ += text_.compare(at_, 3, "...") == 0 ? 3 : 2;
        previous_ = 0;
        if (declaring_ != Declaring::parameters)
            end_declaration();
        return 0;
    }
    ++at_;
    previous_ = c;
    switch (c) {
    case ':':
        if (function_header_)
            method_ = true;
        break;
    case '(':
        if (function_header_) {
            // The parameters are the new function's first locals.
            function_header_ = false;
            open_block(true);
            declaring_ = Declaring::parameters;
            if (method_)
                declare(1);
            return 0;
        }
        break;
    case ',':
        if (declaring_ == Declaring::locals)
            expect_name_ = true;
        if (declaring_ != Declaring::nothing)
            return 0;
        break;
    case '<':
        // An attribute: `local x <const>`.
        if (declaring_ == Declaring::locals && !expect_name_) {
            const std::size_t close = text_.find('>', at_);
            at_ = close == std::string_view::npos ? text_.size() : close + 1;
            return 0;
        }
        break;
    case '=':
        if (declaring_ == Declaring::loop_names) {
            declaring_ = Declaring::nothing;
            return 0;
        }
        break;
    default:
        break;
    }
    end_declaration();
    return 0;
}

void ParseCost::end_declaration()
{
    if (declaring_ != Declaring::loop_names)
        declaring_ = Declaring::nothing;
}

std::int64_t ParseCost::advance(std::size_t end)
{
    std::int64_t steps = carried_steps_;
    for (;;) {
        skip_blanks_and_comments();
        if (at_ >= text_.size() || at_ >= end)
            break;
        steps += token();
    }
    carried_steps_ = steps % kStepsPerInstruction;
    return steps / kStepsPerInstruction;
}

} // namespace hbx::decmgr

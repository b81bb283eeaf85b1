// The work Lua's parser does on a chunk beyond reading its bytes, counted from the text, so that a
// parse is charged the same on any machine. The parser looks each name up through the active locals
// and upvalues of every enclosing function (185 functions of 190 locals each around a million names
// parse for a minute and a half), a label through the labels and pending gotos of its function, and
// a block's end moves its pending gotos out. A light scan of the text (tokens, the blocks and
// functions they open and close, the locals they declare) bounds each of these from above; the
// bytes themselves are charged apart (kLoadCostPerByte). What this does not model (a long chain of
// `or`, whose jump list is walked at each one) is left to the time limit, which the sandbox reads
// at every piece of the parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hbx::decmgr {

class ParseCost {
public:
    explicit ParseCost(std::string_view text);

    // The work, in budget instructions, of the tokens that begin from where the last call ended to
    // before `end` (a token that runs past `end` is counted whole now).
    std::int64_t advance(std::size_t end);

    // Steps of the parser's lookups taken as one budget instruction (a step, one local or upvalue
    // compared, takes about 2 ns).
    static constexpr std::int64_t kStepsPerInstruction = 2;

private:
    struct Level {             // a function being parsed
        std::int64_t locals = 0;        // declared in its open blocks (at most Lua's 200 active)
        std::int64_t upvalues = 0;      // at most: Lua's 255, and the locals of the functions around it
        std::int64_t outer_steps = 0;   // a lookup's steps through the functions around it
        std::int64_t outer_locals = 0;  // the locals of the functions around it
        std::int64_t labels = 0, gotos = 0;
    };
    struct Block {
        bool function = false;
        std::int64_t locals = 0; // declared in it, dropped at its end
    };
    enum class Declaring { nothing, locals, loop_names, parameters };

    void skip_blanks_and_comments();
    // At the start of a token: its steps, and the position after it.
    std::int64_t token();
    // A name after the punctuation `previous` (0 after anything else).
    std::int64_t name(char previous);
    std::int64_t keyword(std::string_view word);
    void end_declaration();
    std::int64_t lookup_steps() const;
    std::int64_t level_steps(const Level &l) const;
    void declare(std::int64_t n);
    void open_block(bool function);
    std::int64_t close_block();
    // A long string or comment's body opening at the position: skipped, true.
    bool skip_long_bracket();

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<Level> levels_;
    std::vector<Block> blocks_;
    Declaring declaring_ = Declaring::nothing;
    bool expect_name_ = false;          // declaring locals: a name comes next (after `local` or `,`)
    char previous_ = 0;                 // the last punctuation token, 0 after a word
    bool after_local_ = false;          // `local` just read
    bool local_function_name_ = false;  // `local function`: the next name is declared
    bool function_header_ = false;      // between `function` and its parameter list
    bool method_ = false;               // a `:` in that header: `self` is a parameter
    std::int64_t loop_locals_ = 0;      // a `for`'s names and state, declared in the block its `do` opens
    std::size_t loop_depth_ = 0;        // the block depth that `do` opens at
    int label_ = 0;                     // 1 after a label's first `::`, 2 after its name
    bool goto_ = false;                 // between `goto` and its name
    std::int64_t carried_steps_ = 0;    // steps short of a whole instruction, for the next piece
};

} // namespace hbx::decmgr

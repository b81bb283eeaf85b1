// The string library: growth, editing, comparison, searching and quoting.
#include <hbx/bstr.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets Str release library strings through bdestroy, which frees both the text and its header.
struct BstrDeleter {
    void operator()(bstr *b) const { bdestroy(b); }
};
using Str = std::unique_ptr<bstr, BstrDeleter>;

// Passes the length explicitly, so test strings may contain NUL bytes that a C string constructor
// would cut off.
Str make(const std::string &s)
{
    return Str(blk2bstr(s.data(), static_cast<int>(s.size())));
}

// Builds the copy from the stored length, so bytes after an embedded NUL are compared too.
std::string text(const bstr *b)
{
    return b == nullptr ? std::string("<null>") : std::string(b->data, static_cast<size_t>(b->length));
}

// Invariant of a writable string.
void expect_sound(const bstr *b)
{
    // A failed ASSERT returns from this helper only, which protects the lines below from a null
    // pointer; the calling test goes on.
    ASSERT_NE(b, nullptr);
    EXPECT_GT(b->capacity, b->length);
    EXPECT_GE(b->length, 0);
    EXPECT_EQ(b->data[b->length], 0);
}

TEST(Bstr, CapacityFollowsTheSnapUpRule)
{
    struct Case {
        const char *s;
        int capacity;
    };
    // The request is length + 1 for the terminator. Below 8 it becomes 8; otherwise it goes to the
    // next power of two above it, so an exact power doubles: 7 + 1 = 8 gives 16, and 15 + 1 = 16
    // gives 32.
    const Case cases[] = {{"", 8}, {"123456", 8}, {"1234567", 16}, {"123456789012345", 32}};
    for (const Case &c : cases) {
        Str b(bfromcstr(c.s));
        expect_sound(b.get());
        EXPECT_EQ(b->capacity, c.capacity) << c.s;
    }
    Str b(bfromcstr("ab"));
    EXPECT_EQ(balloc(b.get(), 8), 0); // 8 is not below 8: snap-up gives 16
    EXPECT_EQ(b->capacity, 16);
    // A request below the current capacity changes nothing, so 15 leaves 16 in place, while 16
    // itself moves on to 32.
    EXPECT_EQ(balloc(b.get(), 15), 0);
    EXPECT_EQ(b->capacity, 16);
    EXPECT_EQ(balloc(b.get(), 16), 0);
    EXPECT_EQ(b->capacity, 32);
    EXPECT_EQ(ballocmin(b.get(), 1), 0); // never below length + 1
    EXPECT_EQ(b->capacity, 3);
    EXPECT_EQ(text(b.get()), "ab");
    // The requested size is taken as it is here, not raised to 128.
    Str big(bfromcstralloc(100, "x"));
    EXPECT_EQ(big->capacity, 100);
}

TEST(Bstr, ReadOnlyStringsAreReadButNeverChanged)
{
    char bytes[] = "hello";
    // A capacity of -1 marks the string as read-only: its 5 bytes can be read, but edits must
    // fail. Destroying it must fail too, since the bytes live on the stack and can't be freed.
    bstr ro{-1, 5, bytes};
    Str copy(bstrcpy(&ro));
    EXPECT_EQ(text(copy.get()), "hello");
    EXPECT_EQ(biseqcstr(&ro, "hello"), 1);
    EXPECT_EQ(bconchar(&ro, 'x'), -1);
    EXPECT_EQ(bassigncstr(&ro, "x"), -1);
    EXPECT_EQ(btrimws(&ro), -1);
    EXPECT_EQ(bdestroy(&ro), -1);
    EXPECT_EQ(bdestroy(nullptr), -1);
    EXPECT_STREQ(bytes, "hello");
}

TEST(Bstr, Substrings)
{
    Str abc = make("abc");
    struct Case {
        int left, len;
        const char *want;
    };
    // A negative start uses up part of the length: -1 with length 2 covers positions -1 and 0,
    // leaving "a", and -5 with length 3 ends before the text. Ranges outside the text give an
    // empty string, not an error.
    const Case cases[] = {{-1, 2, "a"}, {5, 1, ""}, {1, 100, "bc"}, {0, 0, ""}, {-5, 3, ""}, {2, 1, "c"}};
    for (const Case &c : cases) {
        Str m(bmidstr(abc.get(), c.left, c.len));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(text(m.get()), c.want) << c.left << "," << c.len;
        // Starts longer than the wanted results, so leftovers of the old text would show.
        Str a = make("zzzz");
        EXPECT_EQ(bassignmidstr(a.get(), abc.get(), c.left, c.len), 0);
        EXPECT_EQ(text(a.get()), c.want);
    }
    EXPECT_EQ(bmidstr(nullptr, 0, 1), nullptr);
}

TEST(Bstr, EditsAtTheEnds)
{
    struct Case {
        const char *what;
        std::string start;
        // A plain function pointer takes both library functions such as btrimws and lambdas, as
        // long as the lambdas capture nothing.
        int (*edit)(bstr *);
        std::string want;
    };
    // Positions may lie outside the text. Deleting 3 bytes from -2 covers -2 to 0, so only 'a'
    // goes. Inserting at 4 in "ab" first fills positions 2 and 3 with the fill byte, giving
    // "ab..XY". The small bstr values with capacity -1 wrap literals without copying them; the
    // const_cast is only there because the data field isn't const, and those bytes are read, not
    // written. Case changes leave bytes such as 0xe9 alone.
    const Case cases[] = {
        {"delete -2,3", "abcd", [](bstr *b) { return bdelete(b, -2, 3); }, "bcd"},
        {"delete past end", "abcd", [](bstr *b) { return bdelete(b, 2, 99); }, "ab"},
        {"delete at end", "abcd", [](bstr *b) { return bdelete(b, 4, 1); }, "abcd"},
        {"insert pads", "ab", [](bstr *b) { bstr s{-1, 2, const_cast<char *>("XY")}; return binsert(b, 4, &s, '.'); }, "ab..XY"},
        {"insert middle", "ab", [](bstr *b) { bstr s{-1, 2, const_cast<char *>("XY")}; return binsert(b, 1, &s, '.'); }, "aXYb"},
        {"insertch pads", "ab", [](bstr *b) { return binsertch(b, 3, 2, '-'); }, "ab---"},
        {"insertch middle", "ab", [](bstr *b) { return binsertch(b, 1, 2, '-'); }, "a--b"},
        {"setstr pads", "ab", [](bstr *b) { bstr s{-1, 1, const_cast<char *>("Z")}; return bsetstr(b, 3, &s, '_'); }, "ab_Z"},
        {"setstr NULL pads only", "ab", [](bstr *b) { return bsetstr(b, 4, nullptr, '_'); }, "ab__"},
        {"setstr inside", "abcd", [](bstr *b) { bstr s{-1, 1, const_cast<char *>("Z")}; return bsetstr(b, 1, &s, '_'); }, "aZcd"},
        {"replace to end cuts", "abcdef", [](bstr *b) { bstr s{-1, 1, const_cast<char *>("Z")}; return breplace(b, 2, 10, &s, '_'); }, "abZ"},
        {"replace grows", "abcdef", [](bstr *b) { bstr s{-1, 3, const_cast<char *>("XYZ")}; return breplace(b, 1, 1, &s, '_'); }, "aXYZcdef"},
        {"replace shrinks", "abcdef", [](bstr *b) { bstr s{-1, 1, const_cast<char *>("X")}; return breplace(b, 1, 3, &s, '_'); }, "aXef"},
        {"pattern", "abc", [](bstr *b) { return bpattern(b, 7); }, "abcabca"},
        {"pattern shorter", "abc", [](bstr *b) { return bpattern(b, 2); }, "ab"},
        {"trunc", "abc", [](bstr *b) { return btrunc(b, 1); }, "a"},
        {"trim", " \t\r\n\v\fa b \n", btrimws, "a b"},
        {"ltrim", "  a ", bltrimws, "a "},
        {"rtrim", "  a ", brtrimws, "  a"},
        {"upper", "aBz\xe9", btoupper, "ABZ\xe9"},
        {"lower", "AbZ\xc9", btolower, "abz\xc9"},
    };
    for (const Case &c : cases) {
        Str b = make(c.start);
        EXPECT_EQ(c.edit(b.get()), 0) << c.what;
        EXPECT_EQ(text(b.get()), c.want) << c.what;
        // The edits change lengths in place, so the terminator and the spare byte are checked
        // again after each one.
        expect_sound(b.get());
    }
    Str b = make("abc");
    // Negative lengths are errors, unlike negative positions, which are clipped. An empty string
    // can't be repeated into a pattern of 3 bytes.
    EXPECT_EQ(btrunc(b.get(), -1), -1);
    EXPECT_EQ(bdelete(b.get(), 0, -1), -1);
    Str empty = make("");
    EXPECT_EQ(bpattern(empty.get(), 3), -1);
}

TEST(Bstr, SourcesInsideTheDestinationAreCopiedFirst)
{
    Str s = make("abcdefg"); // capacity 8: every edit below must grow the buffer
    EXPECT_EQ(bconcat(s.get(), s.get()), 0);
    EXPECT_EQ(text(s.get()), "abcdefgabcdefg");
    Str t = make("abcdefg");
    // Inserting at 0 shifts the very bytes that are to be copied, so the source has to be saved
    // before the move.
    EXPECT_EQ(binsert(t.get(), 0, t.get(), '?'), 0);
    EXPECT_EQ(text(t.get()), "abcdefgabcdefg");
    Str u = make("abcdefg");
    // A view of "efg" inside the destination. If growth moved the buffer, this pointer would
    // dangle, so the bytes must be secured before the old block is released.
    bstr tail{-1, 3, u->data + 4};
    EXPECT_EQ(bcatblk(u.get(), tail.data, tail.length), 0);
    EXPECT_EQ(text(u.get()), "abcdefgefg");
    Str v = make("abcdefg");
    EXPECT_EQ(bcatcstr(v.get(), v->data + 2), 0);
    EXPECT_EQ(text(v.get()), "abcdefgcdefg");
    Str w = make("abcdefg");
    // Source bytes 3 to 6 overlap destination bytes 0 to 3 at position 3, where a plain memcpy
    // would have undefined behaviour.
    EXPECT_EQ(bassigncstr(w.get(), w->data + 3), 0);
    EXPECT_EQ(text(w.get()), "defg");
}

TEST(Bstr, FindReplace)
{
    struct Case {
        std::string s, find, repl;
        int pos;
        bool caseless;
        std::string want;
    };
    // The three length relations are listed separately because shorter and longer replacements
    // shift the rest of the text, while equal ones don't. Starting at position 2 in "a-b-c" skips
    // the dash at 1 and changes only the one at 3. A caseless match leaves the text between
    // matches as it was, so the middle 'X' stays upper case. The 100 dots grow to 200 bytes, which
    // exercises many matches in one call.
    const Case cases[] = {
        {"a-b-c", "-", "+", 0, false, "a+b+c"},           // same length
        {"a--b--c", "--", "-", 0, false, "a-b-c"},         // shorter
        {"a-b-c", "-", "<=>", 0, false, "a<=>b<=>c"},      // longer
        {"aaa", "a", "aa", 0, false, "aaaaaa"},            // replacement text is not searched again
        {"a-b-c", "-", "", 2, false, "a-bc"},              // from pos on
        {"xAbXaBx", "ab", "_", 0, true, "x_X_x"},          // caseless
        {"xAbXaBx", "ab", "_", 0, false, "xAbXaBx"},
        {"abc", "abcd", "z", 0, false, "abc"},             // find longer than the text
        {std::string(100, '.'), ".", "ab", 0, false, [] { std::string r; for (int i = 0; i < 100; ++i) r += "ab"; return r; }()},
    };
    for (const Case &c : cases) {
        Str s = make(c.s), f = make(c.find), r = make(c.repl);
        const int rc = c.caseless ? bfindreplacecaseless(s.get(), f.get(), r.get(), c.pos)
                                  : bfindreplace(s.get(), f.get(), r.get(), c.pos);
        EXPECT_EQ(rc, 0) << c.s;
        EXPECT_EQ(text(s.get()), c.want) << c.s << " / " << c.find;
        expect_sound(s.get());
    }
    Str s = make("abc"), empty = make(""), r = make("x");
    // An empty search text is an error here, while binstr finds it at the start position.
    EXPECT_EQ(bfindreplace(s.get(), empty.get(), r.get(), 0), -1);
    Str self = make("xyxy");
    // Both arguments must keep their old content during the edit. Each 'y' of "xyxy" becomes
    // "xyxy", so the result is x + xyxy + x + xyxy.
    bstr y{-1, 1, self->data + 1};
    EXPECT_EQ(bfindreplace(self.get(), &y, self.get(), 0), 0); // find and repl inside the buffer
    EXPECT_EQ(text(self.get()), "xxyxyxxyxy");
}

TEST(Bstr, Comparisons)
{
    Str abc = make("abc"), abd = make("abd"), ab = make("ab"), ABC = make("ABC");
    // The explicit length of 3 keeps the byte after the NUL; without it std::string would stop at
    // "a".
    Str nul1 = make(std::string("a\0x", 3)), nul2 = make(std::string("a\0y", 3));
    EXPECT_EQ(biseq(abc.get(), abc.get()), 1);
    EXPECT_EQ(biseq(abc.get(), ab.get()), 0);
    // Errors give -1, which counts as true in a condition, so callers have to compare with 1.
    EXPECT_EQ(biseq(abc.get(), nullptr), -1);
    EXPECT_EQ(biseqcaseless(abc.get(), ABC.get()), 1);
    EXPECT_EQ(biseqcstr(nul1.get(), "a"), 0); // a NUL inside makes them unequal
    EXPECT_EQ(biseqcstrcaseless(ABC.get(), "abc"), 1);
    EXPECT_EQ(bisstemeqblk(abc.get(), "ab", 2), 1);
    // A string shorter than the stem can't start with it, which is a plain 0 and not an error.
    EXPECT_EQ(bisstemeqblk(ab.get(), "abc", 3), 0);
    EXPECT_EQ(bisstemeqcaselessblk(ABC.get(), "ab", 2), 1);

    EXPECT_EQ(bstrcmp(nul1.get(), nul2.get()), 0); // an equal NUL ends the comparison
    // The first differing bytes give the result, here 99 - 100 = -1. When one string is a prefix
    // of the other, the sign alone tells which is longer.
    EXPECT_EQ(bstrcmp(abc.get(), abd.get()), 'c' - 'd');
    EXPECT_EQ(bstrcmp(abc.get(), ab.get()), 1);
    EXPECT_EQ(bstrcmp(ab.get(), abc.get()), -1);
    // Errors need their own value because small negative numbers are ordinary results.
    EXPECT_EQ(bstrcmp(nullptr, ab.get()), BSTR_CMP_ERR);
    EXPECT_EQ(bstrncmp(abc.get(), abd.get(), 2), 0);
    EXPECT_EQ(bstrncmp(abc.get(), ab.get(), 3), 1);
    EXPECT_EQ(bstrncmp(abc.get(), ab.get(), -1), BSTR_CMP_ERR);

    EXPECT_EQ(bstricmp(abc.get(), ABC.get()), 0);
    // With equal prefixes the result is the extra byte in lower case, so "ABC" against "ab" gives
    // 'c', negated when the operands are swapped.
    EXPECT_EQ(bstricmp(ABC.get(), ab.get()), 'c');
    EXPECT_EQ(bstricmp(ab.get(), ABC.get()), -'c');
    Str with_nul = make(std::string("ab\0", 3));
    // An extra NUL byte would give 0 and look equal, so 256, beyond any byte value, stands in for
    // it.
    EXPECT_EQ(bstricmp(with_nul.get(), ab.get()), 256);
    EXPECT_EQ(bstricmp(ab.get(), with_nul.get()), -256);
    // The match ignores case, but the returned difference doesn't: 'C' - 'd' is 67 - 100 = -33,
    // where lower-case bytes would give -1.
    EXPECT_EQ(bstrnicmp(ABC.get(), abd.get(), 3), 'C' - 'd'); // bytes as stored
    EXPECT_EQ(bstrnicmp(ABC.get(), abd.get(), 2), 0);
    EXPECT_EQ(bstrnicmp(ABC.get(), ab.get(), 3), 'c');
}

TEST(Bstr, SearchAtTheEnds)
{
    Str s = make("abcabc"), empty = make(""), bc = make("bc"), BC = make("BC"), x = make("x");
    Str set = make("cx"), one = make("b");
    struct Case {
        const char *what;
        int got, want;
    };
    // In "abcabc" 'b' is at 1 and 4, 'c' at 2 and 5. The length, 6, is a valid start for forward
    // searches, but only an empty text is found there. A reverse search from 6 for two bytes is
    // clipped to 4, the last place they fit. The searches with "n" look for a byte outside the
    // set: from 1, 'b' is skipped and 2 is found. The calls run while the table is built, so the
    // strings above must exist first.
    const Case cases[] = {
        {"empty find at length", binstr(s.get(), 6, empty.get()), 6},
        {"find at length", binstr(s.get(), 6, bc.get()), -1},
        {"find past length", binstr(s.get(), 7, empty.get()), -1},
        {"find", binstr(s.get(), 0, bc.get()), 1},
        {"find from", binstr(s.get(), 2, bc.get()), 4},
        {"find missing", binstr(s.get(), 0, x.get()), -1},
        {"caseless", binstrcaseless(s.get(), 2, BC.get()), 4},
        {"reverse empty at 0", binstrr(s.get(), 0, empty.get()), 0},
        {"reverse clipped", binstrr(s.get(), 6, bc.get()), 4},
        {"reverse", binstrr(s.get(), 3, bc.get()), 1},
        {"reverse caseless", binstrrcaseless(s.get(), 6, BC.get()), 4},
        {"chr", bstrchrp(s.get(), 'c', 3), 5},
        {"chr at length", bstrchrp(s.get(), 'c', 6), -1},
        {"rchr", bstrrchrp(s.get(), 'a', 5), 3},
        {"inchr", binchr(s.get(), 0, set.get()), 2},
        {"inchr one byte", binchr(s.get(), 2, one.get()), 4},
        {"inchrr at length", binchrr(s.get(), 6, set.get()), 5},
        {"ninchr", bninchr(s.get(), 0, one.get()), 0},
        {"ninchr skip", bninchr(s.get(), 1, one.get()), 2},
        {"ninchrr", bninchrr(s.get(), 5, set.get()), 4},
        {"NULL set", binchr(s.get(), 0, nullptr), -1},
        {"empty string", binchrr(empty.get(), 0, set.get()), -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Bstr, Splitting)
{
    struct Case {
        const char *what;
        // Each list belongs to the test and is destroyed at the end of its loop pass.
        bstrList *got;
        std::vector<std::string> want;
    };
    Str empty = make(""), ab = make("ab"), csv = make("a,b,,c"), long_sep = make("abc"),
        seps = make("a::b::::c"), sep2 = make("::"), set = make(",;"), mixed = make("a,b;c"),
        sep_long = make("abcd");
    // An empty text split at a character gives one empty piece, but split by an empty separator it
    // gives none. A non-empty text split by an empty separator falls into single bytes, while an
    // empty set finds no separator and leaves the text whole.
    const Case cases[] = {
        {"split empty", bsplit(empty.get(), ','), {""}},
        {"split", bsplit(csv.get(), ','), {"a", "b", "", "c"}},
        {"splitstr empty by empty", bsplitstr(empty.get(), empty.get()), {}},
        {"splitstr by empty", bsplitstr(ab.get(), empty.get()), {"a", "b"}},
        {"splitstr", bsplitstr(seps.get(), sep2.get()), {"a", "b", "", "c"}},
        {"splitstr longer sep", bsplitstr(long_sep.get(), sep_long.get()), {"abc"}},
        {"splits", bsplits(mixed.get(), set.get()), {"a", "b", "c"}},
        {"splits empty set", bsplits(mixed.get(), empty.get()), {"a,b;c"}},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.got, nullptr) << c.what;
        std::vector<std::string> pieces;
        for (int i = 0; i < c.got->count; ++i)
            pieces.push_back(text(c.got->entries[i]));
        EXPECT_EQ(pieces, c.want) << c.what;
        // Joins with a byte that occurs in none of the pieces, so the joined text shows exactly
        // where the boundaries are.
        Str comma = make("|");
        Str joined(bjoin(c.got, comma.get()));
        std::string want_join;
        for (size_t i = 0; i < c.want.size(); ++i)
            want_join += (i ? "|" : "") + c.want[i];
        EXPECT_EQ(text(joined.get()), want_join) << c.what;
        // The joined string is allocated to its exact size plus the terminator, without the
        // rounding up seen with bfromcstr.
        EXPECT_EQ(joined->capacity, joined->length + 1);
        EXPECT_EQ(bstrListDestroy(c.got), 0);
    }
}

TEST(Bstr, SplitCallbacksStopOnANegativeResult)
{
    Str s = make("a,b,c");
    std::vector<std::pair<int, int>> seen;
    // Captures nothing, so it converts to the C callback type; the vector therefore travels
    // through parm. On the second piece it returns -7, which the split passes back unchanged, and
    // the third piece is never reported.
    auto cb = [](void *parm, int ofs, int len) {
        auto *v = static_cast<std::vector<std::pair<int, int>> *>(parm);
        v->emplace_back(ofs, len);
        return v->size() == 2 ? -7 : 0;
    };
    EXPECT_EQ(bsplitcb(s.get(), ',', 0, cb, &seen), -7);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 1}, {2, 1}}));
    seen.clear();
    auto count = [](void *parm, int ofs, int len) {
        static_cast<std::vector<std::pair<int, int>> *>(parm)->emplace_back(ofs, len);
        return 5; // positive results do not stop the split
    };
    Str sep = make(",c");
    // Starts at 2 in "a,b,c", yet offsets still count from the start of the string: "b" is at 2,
    // the separator takes 3 and 4, and an empty piece follows at 5.
    EXPECT_EQ(bsplitstrcb(s.get(), sep.get(), 2, count, &seen), 0);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 1}, {5, 0}}));
}

TEST(Bstr, ListRoom)
{
    bstrList *l = bstrListCreate();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->capacity, 1);
    // Room for entries follows the same rounding as string capacity, so 3 becomes 8 and 9 becomes
    // 16. The Min form takes the number as given and can shrink the list to 2.
    EXPECT_EQ(bstrListAlloc(l, 3), 0);
    EXPECT_EQ(l->capacity, 8);
    EXPECT_EQ(bstrListAlloc(l, 9), 0);
    EXPECT_EQ(l->capacity, 16);
    EXPECT_EQ(bstrListAllocMin(l, 2), 0);
    EXPECT_EQ(l->capacity, 2);
    EXPECT_EQ(bstrListAlloc(l, 0), -1);
    // An empty list joins to an empty string, and a null separator is accepted.
    Str none(bjoin(l, nullptr));
    EXPECT_EQ(text(none.get()), "");
    EXPECT_EQ(bstrListDestroy(l), 0);
    EXPECT_EQ(bstrListDestroy(nullptr), -1);
}

// Turns a variable argument list into the va_list that bvcformata expects, for one attempt with a
// given count. The list must be ended before returning, so the result is saved first.
int vformat(bstr *b, int count, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int rc = bvcformata(b, count, fmt, ap);
    va_end(ap);
    return rc;
}

TEST(Bstr, Formatting)
{
    Str f(bformat("%d-%s", 7, "x"));
    EXPECT_EQ(text(f.get()), "7-x");
    const std::string longtext(1000, 'q');
    // The 1002-byte result forces bformat to retry with a bigger buffer, and the arguments must
    // survive the repeated formatting.
    Str g(bformat("<%s>", longtext.c_str())); // longer than the first guess
    EXPECT_EQ(text(g.get()), "<" + longtext + ">");
    Str h(bformat("a%cb", 0)); // a NUL from the format ends the text
    EXPECT_EQ(text(h.get()), "a");
    Str a = make("n=");
    EXPECT_EQ(bformata(a.get(), "%03d", 5), 0);
    EXPECT_EQ(text(a.get()), "n=005");
    EXPECT_EQ(bassignformat(a.get(), "%s", "new"), 0);
    EXPECT_EQ(text(a.get()), "new");

    Str v = make("ab");
    // Three digits fit the limit of 10, and the new text is appended to the old.
    EXPECT_EQ(vformat(v.get(), 10, "%d", 123), 0);
    EXPECT_EQ(text(v.get()), "ab123");
    EXPECT_EQ(vformat(v.get(), 2, "%s", "0123456789"), -10); // minus the length the formatter asked for
    EXPECT_EQ(text(v.get()), "ab123");                        // the attempt is discarded
    // Here 3 bytes were wanted with a count of 2, so the result is -(2 * 2) = -4. Negated, either
    // failure gives a larger count to try again with.
    EXPECT_EQ(vformat(v.get(), 2, "%s", "xyz"), -4);          // no longer than count + 1: minus 2 x count
    EXPECT_EQ(bvcformata(v.get(), 0, "%s", nullptr), -1);
}

TEST(Bstr, Quoting)
{
    struct Case {
        std::string raw;
        std::string quoted;
    };
    // Explicit lengths are needed where a NUL is part of the raw text. Bytes with a short escape
    // use it; other control bytes and those from 0x7f up become \x and two hex digits, so 0xe9
    // grows to four characters.
    const Case cases[] = {
        {std::string("a\n\xe9", 3), "\"a\\n\\xe9\""},
        {std::string("\0\a\b\t\n\v\f\r", 8), "\"\\0\\a\\b\\t\\n\\v\\f\\r\""},
        {"say \"x\" \\", "\"say \\\"x\\\" \\\\\""},
        {std::string("\x01\x1f\x7f\xff", 4), "\"\\x01\\x1f\\x7f\\xff\""},
        {"", "\"\""},
    };
    for (const Case &c : cases) {
        Str raw = make(c.raw);
        Str q(bquote(raw.get()));
        EXPECT_EQ(text(q.get()), c.quoted);
        // Unquoting has to restore the raw bytes exactly, including the NUL and the high bytes.
        Str back(bunquote(q.get()));
        EXPECT_EQ(text(back.get()), c.raw);
    }
    struct Need {
        std::string s;
        int quote;
    };
    // A backslash alone or an empty string needs no quoting. Spaces, double quotes, control
    // characters and bytes above 0x7e do.
    const Need needs[] = {{"", 0},       {"C:\\dir\\f", 0}, {"a b", 1},      {"a\"", 1},
                          {"a\tb", 1},   {"\x7f", 1},       {"caf\xc3\xa9", 1}, {"~!@#$%^&*()", 0}};
    for (const Need &n : needs) {
        Str s = make(n.s);
        EXPECT_EQ(bneeds_quote(s.get()), n.quote) << n.s;
    }
    EXPECT_EQ(bneeds_quote(nullptr), 0);
}

TEST(Bstr, Unquoting)
{
    struct Case {
        std::string in, out;
    };
    // A hex escape takes exactly two bytes after the x and reads them as a number: "4g" gives 4
    // and the g is lost, "+f" gives 15, and " 9" gives 9. With fewer than two bytes, or a negative
    // number, the text stays as it is. An escaped backslash is consumed as a pair, so the x41
    // behind it is plain text. Opening and closing quotes are removed independently.
    const Case cases[] = {
        {"\"abc", "abc"},                      // only an opening quote
        {"abc\"", "abc"},                      // only a closing quote
        {"\"\"", ""},
        {"\"", "\""},                          // a single byte is left alone
        {"a\\", "a\\"},                        // final backslash kept
        {"\\q", "\\q"},                        // unknown escape kept
        {"\\X41", "\\X41"},                    // upper-case X is no escape
        {"\\x4g", "\x04"},                        // all four bytes consumed, digits stop at g
        {"\\xzz", std::string(1, '\0')},       // no digits gives NUL
        {"\\x-1", "\\x-1"},                    // negative: kept as it is
        {"\\x4", "\\x4"},                      // fewer than two bytes after x
        {"\\x+f", "\x0f"},
        {"\\x 9", "\x09"},
        {"\\\\x41", "\\x41"},                  // escaped backslash, then plain text
        {"\"\\\"in\\\"\"", "\"in\""},
    };
    for (const Case &c : cases) {
        Str in = make(c.in);
        Str out(bunquote(in.get()));
        // Stops the test before a null result is dereferenced below.
        ASSERT_NE(out, nullptr) << c.in;
        EXPECT_EQ(text(out.get()), c.out) << c.in;
        expect_sound(out.get());
    }
    EXPECT_EQ(bunquote(nullptr), nullptr);
    Str two = make("\"\""), one = make("\"");
    // Two bytes are the least that can hold both an opening and a closing quote; a single one
    // could be either, so it isn't treated as quoted.
    EXPECT_EQ(bneeds_unquote(two.get()), 1);
    EXPECT_EQ(bneeds_unquote(one.get()), 0);
}

} // namespace

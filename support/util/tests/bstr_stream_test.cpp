// Reading strings from callbacks and streams.
#include <hbx/bstr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed read stored in a Str needs no
// special handling.
struct BstrDeleter {
    void operator()(bstr *b) const { bdestroy(b); }
};
using Str = std::unique_ptr<bstr, BstrDeleter>;

// Copies by length, not up to a NUL, so embedded zero bytes take part in comparisons. A null
// string turns into a marker that shows up in the failure message.
std::string text(const bstr *b)
{
    return b == nullptr ? std::string("<null>") : std::string(b->data, static_cast<size_t>(b->length));
}

// Serves a text in reads of at most `chunk` bytes, like a pipe.
struct Source {
    std::string data;
    size_t chunk = 1 << 20;
    size_t at = 0;
    int calls = 0;
};

// Has the shape of fread, but returns bytes rather than items, which is the same when size is 1.
// At the end of the data it returns 0 and still counts the call.
size_t read_source(void *buf, size_t size, size_t count, void *parm)
{
    auto *s = static_cast<Source *>(parm);
    ++s->calls;
    const size_t n = std::min({size * count, s->chunk, s->data.size() - s->at});
    std::memcpy(buf, s->data.data() + s->at, n);
    s->at += n;
    return n;
}

// The cast keeps byte 0xff as 255. Without it, a signed char would give -1 and look like the end
// of input.
int getc_source(void *parm)
{
    auto *s = static_cast<Source *>(parm);
    return s->at < s->data.size() ? static_cast<unsigned char>(s->data[s->at++]) : -1;
}

TEST(BstrRead, WholeInputAndLines)
{
    // bread grows its requests (16, 32, ... then by 1024) and stops at the first short read.
    Source src{std::string(3000, 'r') + "end"};
    Str all(bread(read_source, &src));
    EXPECT_EQ(text(all.get()), src.data);
    // The sizes are running totals: 16, 32, 64, 128, 256, 512, 1024, 2048, 3072. The ninth read
    // brings only 3003 bytes in all, short of 3072, and ends the loop.
    EXPECT_EQ(src.calls, 9);

    Source lines{"one\ntwo\n\xff"};
    Str l1(bgets(getc_source, &lines, '\n'));
    EXPECT_EQ(text(l1.get()), "one\n");
    Str a(bfromcstr("x:"));
    // The "a" form appends to the string, while bassigngets replaces its content.
    EXPECT_EQ(bgetsa(a.get(), getc_source, &lines, '\n'), 0);
    EXPECT_EQ(text(a.get()), "x:two\n");
    EXPECT_EQ(bassigngets(a.get(), getc_source, &lines, '\n'), 0); // the last line needs no terminator
    EXPECT_EQ(text(a.get()), "\xff");
    EXPECT_EQ(bassigngets(a.get(), getc_source, &lines, '\n'), 1); // nothing left
    EXPECT_EQ(bgets(getc_source, &lines, '\n'), nullptr);
}

TEST(BstrStream, LinesAcrossBlocksKeepTheirOverRead)
{
    // Small blocks and short reads put terminators at every position of a block.
    for (int block : {1, 2, 3, 7, 1024}) {
        for (size_t chunk : {size_t{1}, size_t{5}, size_t{1} << 20}) {
            Source src{"alpha\n\nbeta gamma\ndelta"};
            src.chunk = chunk;
            bstream *s = bsopen(read_source, &src);
            ASSERT_NE(s, nullptr);
            // Set before the first read so that the whole text passes through blocks of this size.
            bsbufflength(s, block);
            Str line(bfromcstr(""));
            std::vector<std::string> got;
            // An empty line arrives as "\n" with status 0, so it can't be mistaken for the end of
            // the stream.
            while (bsreadln(line.get(), s, '\n') == 0)
                got.push_back(text(line.get()));
            EXPECT_EQ(got, (std::vector<std::string>{"alpha\n", "\n", "beta gamma\n", "delta"}))
                << "block " << block << " chunk " << chunk;
            EXPECT_EQ(bseof(s), 1);
            // Closing hands back the pointer given to bsopen; the source stays owned by the test.
            EXPECT_EQ(bsclose(s), &src);
        }
    }
}

TEST(BstrStream, TerminatorSetsReadsAndUnread)
{
    Source src{"k=v;x,y|rest"};
    bstream *s = bsopen(read_source, &src);
    ASSERT_NE(s, nullptr);
    Str set(bfromcstr(";,"));
    Str r(bfromcstr(""));
    // Reading stops after the first byte found in the set and keeps that byte: ';' ends the first
    // read, ',' the second.
    EXPECT_EQ(bsreadlns(r.get(), s, set.get()), 0);
    EXPECT_EQ(text(r.get()), "k=v;");
    EXPECT_EQ(bsreadlnsa(r.get(), s, set.get()), 0);
    EXPECT_EQ(text(r.get()), "k=v;x,");
    EXPECT_EQ(bsread(r.get(), s, 2), 0);
    EXPECT_EQ(text(r.get()), "y|");
    Str back(bfromcstr("<>"));
    // Unread text goes in front of what is still waiting, so the next read sees "<>" before
    // "rest".
    EXPECT_EQ(bsunread(s, back.get()), 0);
    Str peek(bfromcstr(""));
    EXPECT_EQ(bspeek(peek.get(), s), 0);
    // Only the pushed-back bytes are compared; how much buffered text follows them is left open.
    EXPECT_EQ(text(peek.get()).substr(0, 2), "<>");
    // Asking for more than remains is no error as long as something is read. Only the next read,
    // with nothing left, returns -1.
    EXPECT_EQ(bsreada(r.get(), s, 100), 0);
    EXPECT_EQ(text(r.get()), "y|<>rest");
    EXPECT_EQ(bsread(r.get(), s, 1), -1);
    EXPECT_EQ(bseof(s), 1);
    // A length of 0 asks for the current block size without changing it.
    EXPECT_EQ(bsbufflength(s, 0), 1024);
    EXPECT_EQ(bsbufflength(s, -1), -1);
    bsclose(s);
    EXPECT_EQ(bsopen(nullptr, nullptr), nullptr);
}

struct Piece {
    int offset;
    std::string text;
    // Comparing two vectors of pieces in EXPECT_EQ needs this operator.
    bool operator==(const Piece &o) const { return offset == o.offset && text == o.text; }
};

// Copies the piece's bytes into a std::string, so the record doesn't depend on the piece after the
// callback returns.
int collect(void *parm, int offset, const bstr *piece)
{
    static_cast<std::vector<Piece> *>(parm)->push_back({offset, text(piece)});
    return 0;
}

TEST(BstrStream, SplittingAStream)
{
    const std::string long_field(600, 'L'); // longer than one 256-byte step
    struct Case {
        const char *what;
        std::string input;
        std::string sep;
        bool is_set;
        std::vector<Piece> want;
    };
    // Offsets count from the start of the stream and include separators: after 600 bytes and "::"
    // the next piece begins at 602. Adjacent or trailing separators produce empty pieces.
    const std::vector<Case> cases = {
        {"set", "a,b;;c", ",;", true, {{0, "a"}, {2, "b"}, {4, ""}, {5, "c"}}},
        {"set long field", long_field + ",x", ",", true, {{0, long_field}, {601, "x"}}},
        {"empty set", "a,b", "", true, {{0, "a,b"}}},
        {"separator", "a::b::::c", "::", false, {{0, "a"}, {3, "b"}, {6, ""}, {8, "c"}}},
        {"separator across steps", long_field + "::" + long_field, "::", false, {{0, long_field}, {602, long_field}}},
        {"trailing separator", "a::", "::", false, {{0, "a"}, {3, ""}}},
    };
    for (const Case &c : cases) {
        Source src{c.input};
        // Reads of 100 bytes make the long fields arrive in several parts, so a piece has to be
        // assembled across reads.
        src.chunk = 100;
        bstream *s = bsopen(read_source, &src);
        Str sep(bfromcstr(c.sep.c_str()));
        std::vector<Piece> got;
        EXPECT_EQ(c.is_set ? bssplitscb(s, sep.get(), collect, &got) : bssplitstrcb(s, sep.get(), collect, &got), 0)
            << c.what;
        EXPECT_EQ(got, c.want) << c.what;
        bsclose(s);
    }
}

} // namespace

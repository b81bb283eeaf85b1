// Buffered read streams over a caller's read function.
#include "bstr_internal.h"

#include <cstdlib>

using namespace hbx::util;

namespace {

bool valid(const bstream *s)
{
    return s != nullptr && writable(s->buffer) && s->read != nullptr && s->block_size > 0;
}

// One read of at most `want` bytes onto r's end; 0 bytes sets the at-end flag.
// Returns the byte count, or -1 when r cannot grow.
int read_onto(bstr *r, bstream *s, int want)
{
    if (s->at_end)
        return 0;
    if (want > INT_MAX - 1 - r->length || balloc(r, r->length + want + 1) != 0)
        return -1;
    size_t got = s->read(r->data + r->length, 1, static_cast<size_t>(want), s->parm);
    if (got > static_cast<size_t>(want))
        got = static_cast<size_t>(want);
    if (got == 0)
        s->at_end = 1;
    return static_cast<int>(got);
}

// Moves the first n buffered bytes onto r's end.
bool take_buffered(bstr *r, bstream *s, int n)
{
    if (bcatblk(r, s->buffer->data, n) != 0)
        return false;
    bdelete(s->buffer, 0, n);
    return true;
}

// Appends bytes up to and including the first byte for which is_term holds, or the rest of the input.
template <class IsTerm>
ReadStatus readln_append(bstr *r, bstream *s, IsTerm is_term)
{
    bstr *buf = s->buffer;
    for (int i = 0; i < buf->length; ++i)
        if (is_term(byte_at(buf, i)))
            return take_buffered(r, s, i + 1) ? ReadStatus::ok : ReadStatus::failed;
    const int before = r->length;
    // Room for the bytes that may follow the terminator in a block, made before anything is read
    // so that nothing read can be lost.
    if (balloc(buf, s->block_size + 1) != 0 || !take_buffered(r, s, buf->length))
        return ReadStatus::failed;
    for (;;) {
        const int start = r->length;
        const int got = read_onto(r, s, s->block_size);
        if (got < 0)
            return ReadStatus::failed;
        if (got == 0)
            break;
        int i = 0;
        while (i < got && !is_term(byte_at(r, start + i)))
            ++i;
        if (i < got) {
            const int rest = got - (i + 1);
            std::memcpy(buf->data, r->data + start + i + 1, static_cast<size_t>(rest));
            buf->length = rest;
            buf->data[rest] = 0;
            r->length = start + i + 1;
            r->data[r->length] = 0;
            return ReadStatus::ok;
        }
        r->length = start + got;
        r->data[r->length] = 0;
    }
    return r->length > before ? ReadStatus::ok : ReadStatus::end;
}

int status_result(ReadStatus st)
{
    return st == ReadStatus::ok ? 0 : -1;
}

// Empties r before a read that replaces its text; false, leaving r as it is, when s or r is unusable.
bool empty_for_read(bstr *r, const bstream *s)
{
    if (!valid(s) || !writable(r))
        return false;
    r->length = 0;
    r->data[0] = 0;
    return true;
}

} // namespace

namespace hbx::util {

ReadStatus stream_readln_append(bstr *r, bstream *s, char term)
{
    if (!valid(s) || !writable(r))
        return ReadStatus::failed;
    const auto t = static_cast<unsigned char>(term);
    return readln_append(r, s, [t](unsigned char c) { return c == t; });
}

} // namespace hbx::util

extern "C" bstream *bsopen(read_block_fn read_fn, void *parm)
{
    if (read_fn == nullptr)
        return nullptr;
    auto *s = static_cast<bstream *>(std::malloc(sizeof(bstream)));
    if (s == nullptr)
        return nullptr;
    s->buffer = bfromcstr("");
    if (s->buffer == nullptr) {
        std::free(s);
        return nullptr;
    }
    s->parm = parm;
    s->read = read_fn;
    s->at_end = 0;
    s->block_size = 1024;
    return s;
}

extern "C" int bsbufflength(bstream *s, int n)
{
    if (s == nullptr || n < 0)
        return -1;
    const int old = s->block_size;
    if (n > 0)
        s->block_size = n;
    return old;
}

extern "C" int bseof(const bstream *s)
{
    if (s == nullptr || !readable(s->buffer))
        return -1;
    return s->at_end && s->buffer->length == 0 ? 1 : 0;
}

extern "C" void *bsclose(bstream *s)
{
    if (s == nullptr)
        return nullptr;
    bdestroy(s->buffer);
    void *parm = s->parm;
    std::free(s);
    return parm;
}

extern "C" int bsreadlna(bstr *r, bstream *s, char term)
{
    return status_result(stream_readln_append(r, s, term));
}

extern "C" int bsreadln(bstr *r, bstream *s, char term)
{
    if (!empty_for_read(r, s))
        return -1;
    return bsreadlna(r, s, term);
}

extern "C" int bsreadlnsa(bstr *r, bstream *s, const bstr *set)
{
    if (!valid(s) || !writable(r) || !readable(set) || set->length < 1)
        return -1;
    if (set->length == 1)
        return bsreadlna(r, s, set->data[0]);
    const CharSet cs(set);
    return status_result(readln_append(r, s, [&cs](unsigned char c) { return cs.has(c); }));
}

extern "C" int bsreadlns(bstr *r, bstream *s, const bstr *set)
{
    if (!empty_for_read(r, s))
        return -1;
    return bsreadlnsa(r, s, set);
}

extern "C" int bsreada(bstr *r, bstream *s, int n)
{
    if (!valid(s) || !writable(r) || n <= 0 || n > INT_MAX - 1 - r->length)
        return -1;
    const int before = r->length;
    const int target = r->length + n;
    const int from_buffer = s->buffer->length < n ? s->buffer->length : n;
    if (from_buffer > 0 && !take_buffered(r, s, from_buffer))
        return -1;
    while (r->length < target) {
        const int want = target - r->length < s->block_size ? target - r->length : s->block_size;
        const int got = read_onto(r, s, want);
        if (got < 0)
            return r->length > before ? 0 : -1;
        if (got == 0)
            break;
        r->length += got;
        r->data[r->length] = 0;
    }
    return r->length > before ? 0 : -1;
}

extern "C" int bsread(bstr *r, bstream *s, int n)
{
    if (!empty_for_read(r, s))
        return -1;
    return bsreada(r, s, n);
}

extern "C" int bsunread(bstream *s, const bstr *b)
{
    if (!valid(s))
        return -1;
    return binsert(s->buffer, 0, b, '?');
}

extern "C" int bspeek(bstr *r, const bstream *s)
{
    if (s == nullptr)
        return -1;
    return bassign(r, s->buffer);
}

namespace {

constexpr int split_step = 256; // bytes requested per read while splitting a stream

// Reads the whole stream and hands it to the callback in one piece at offset 0.
int whole_stream(bstream *s, stream_piece_fn cb, void *parm)
{
    bstr *all = bfromcstr("");
    if (all == nullptr)
        return -1;
    int ret = 0;
    while ((ret = bsreada(all, s, split_step)) == 0) {
    }
    ret = bseof(s) == 1 ? cb(parm, 0, all) : -1;
    bdestroy(all);
    return ret > 0 ? 0 : ret;
}

} // namespace

extern "C" int bssplitscb(bstream *s, const bstr *set, stream_piece_fn cb, void *parm)
{
    if (!valid(s) || !readable(set) || cb == nullptr)
        return -1;
    if (set->length == 0)
        return whole_stream(s, cb, parm);
    const CharSet cs(set);
    bstr *piece = bfromcstr("");
    if (piece == nullptr)
        return -1;
    int ret = 0;
    int offset = 0; // of the current piece in the stream
    int i = 0;      // bytes of piece already checked for a delimiter
    for (;;) {
        if (i >= piece->length) {
            bsreada(piece, s, split_step);
            if (i >= piece->length) {
                if (bseof(s) != 1)
                    ret = -1; // growth failed: do not report a truncated final piece
                else if ((ret = cb(parm, offset, piece)) > 0)
                    ret = 0;
                break;
            }
        }
        if (cs.has(byte_at(piece, i))) {
            bstr rest = view(piece->data + i + 1, piece->length - (i + 1));
            if ((ret = bsunread(s, &rest)) < 0)
                break;
            piece->length = i;
            const char saved = piece->data[i];
            piece->data[i] = 0;
            ret = cb(parm, offset, piece);
            piece->data[i] = saved;
            if (ret < 0)
                break;
            piece->length = 0;
            piece->data[0] = 0;
            offset += i + 1;
            i = 0;
            continue;
        }
        ++i;
    }
    bdestroy(piece);
    return ret;
}

extern "C" int bssplitstrcb(bstream *s, const bstr *sep, stream_piece_fn cb, void *parm)
{
    if (!valid(s) || !readable(sep) || cb == nullptr)
        return -1;
    if (sep->length == 1)
        return bssplitscb(s, sep, cb, parm);
    bstr *buf = bfromcstr("");
    if (buf == nullptr)
        return -1;
    int ret = 0;
    if (sep->length == 0) {
        // No separator: each block read is a piece of its own.
        while (bsreada(buf, s, split_step) == 0) {
            if ((ret = cb(parm, 0, buf)) < 0)
                break;
            buf->length = 0;
            buf->data[0] = 0;
        }
        if (ret > 0)
            ret = 0;
        bdestroy(buf);
        return ret;
    }
    int offset = 0;
    int searched = 0; // positions of buf before which no separator starts
    for (;;) {
        const int at = binstr(buf, searched, sep);
        if (at >= 0) {
            bstr piece = view(buf->data, at);
            if ((ret = cb(parm, offset, &piece)) < 0)
                break;
            offset += at + sep->length;
            bdelete(buf, 0, at + sep->length);
            searched = 0;
            continue;
        }
        searched = buf->length - sep->length + 1 > 0 ? buf->length - sep->length + 1 : 0;
        if (bsreada(buf, s, split_step) != 0) {
            if (bseof(s) != 1)
                ret = -1;
            else if ((ret = cb(parm, offset, buf)) > 0)
                ret = 0;
            break;
        }
    }
    bdestroy(buf);
    return ret;
}

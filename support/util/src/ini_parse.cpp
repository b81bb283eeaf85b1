// Reading INI text into a store.
//
// A read either yields the whole store or NULL: a store missing what could not be read would be
// written back over the file it came from.
#include "bstr_internal.h"
#include "ini_internal.h"

#include <cstdio>
#include <memory>

using namespace hbx::util;

namespace {

struct BstrDeleter {
    void operator()(bstr *b) const { bdestroy(b); }
};
using BstrPtr = std::unique_ptr<bstr, BstrDeleter>;

struct StoreDeleter {
    void operator()(ini *s) const { ini_free(s); }
};
using StorePtr = std::unique_ptr<ini, StoreDeleter>;

struct StreamDeleter {
    void operator()(bstream *s) const { bsclose(s); }
};
using StreamPtr = std::unique_ptr<bstream, StreamDeleter>;

// One line, trimmed. Returns false when the text is malformed or memory ran out.
bool parse_line(ini *store, bstr *line, bstr *section, bstr *key, bstr *value)
{
    btrimws(line);
    if (line->length == 0)
        return true;
    const char first = line->data[0];
    if (first == '#' || first == ';')
        return true;
    if (first == '[' && line->data[line->length - 1] == ']' && line->length >= 2) {
        if (bassignmidstr(section, line, 1, line->length - 2) != 0)
            return false;
        btrimws(section);
        // The section exists from its header on, so that a section without entries is kept.
        return section->length > 0 && ini_ensure_section(store, section->data) != nullptr;
    }
    const int eq = bstrchrp(line, '=', 0);
    if (eq < 0)
        return false;
    if (bassignmidstr(key, line, 0, eq) != 0 || bassignmidstr(value, line, eq + 1, line->length - eq - 1) != 0)
        return false;
    btrimws(key);
    btrimws(value);
    if (bneeds_unquote(value)) {
        BstrPtr plain(bunquote(value));
        if (!plain || bassign(value, plain.get()) != 0)
            return false;
    }
    return ini_set_value(store, section->data, key->data, value) == 1;
}

ini *parse_stream(bstream *in)
{
    StorePtr store(ini_new());
    BstrPtr line(bfromcstr("")), section(bfromcstr("")), key(bfromcstr("")), value(bfromcstr(""));
    if (!line || !section || !key || !value)
        return nullptr;
    for (;;) {
        line->length = 0;
        line->data[0] = 0;
        const ReadStatus st = stream_readln_append(line.get(), in, '\n');
        if (st == ReadStatus::end)
            return store.release();
        if (st == ReadStatus::failed)
            return nullptr;
        if (!parse_line(store.get(), line.get(), section.get(), key.get(), value.get()))
            return nullptr;
    }
}

struct TextCursor {
    const char *p;
    size_t left;
};

size_t read_text(void *buf, size_t size, size_t count, void *parm)
{
    auto *c = static_cast<TextCursor *>(parm);
    size_t n = size * count;
    if (n > c->left)
        n = c->left;
    std::memcpy(buf, c->p, n);
    c->p += n;
    c->left -= n;
    return n;
}

size_t read_file(void *buf, size_t size, size_t count, void *parm)
{
    return std::fread(buf, size, count, static_cast<FILE *>(parm));
}

} // namespace

extern "C" ini *ini_parse(const char *text)
{
    if (text == nullptr)
        return ini_new();
    TextCursor cursor{text, std::strlen(text)};
    StreamPtr in(bsopen(read_text, &cursor));
    if (!in)
        return nullptr;
    return parse_stream(in.get());
}

extern "C" ini *ini_load(const char *path)
{
    if (path == nullptr)
        return nullptr;
    FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return nullptr;
    ini *store = nullptr;
    if (StreamPtr in{bsopen(read_file, f)}) {
        store = parse_stream(in.get());
        // A read error looks like the end of the file to the stream: what was parsed is incomplete.
        if (store != nullptr && std::ferror(f)) {
            ini_free(store);
            store = nullptr;
        }
    }
    std::fclose(f);
    return store;
}

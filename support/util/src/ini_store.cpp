// The INI store's records: sections and entries found through two hash tables.
#include "bstr_internal.h"
#include "ini_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace hbx::util;

namespace {

// 31 * h + c over the lower-cased bytes as signed chars, in 32-bit arithmetic.
uint32_t hash_more(uint32_t h, const char *s)
{
    // Starting from the h passed in lets a caller hash several pieces as if they were joined. From
    // 0, "Ab" gives 97, then 31 * 97 + 98 = 3105, the same as "ab". The folding has to agree with
    // same_name, or equal names would land on different probe chains.
    for (; *s != 0; ++s)
        h = 31u * h + static_cast<uint32_t>(static_cast<signed char>(fold(static_cast<unsigned char>(*s))));
    return h;
}

size_t section_hash(const char *sec)
{
    return hash_more(0, sec);
}

// The hash of the text "[" sec "]" key, so that one table serves every section.
size_t entry_hash(const char *sec, const char *key)
{
    // Different pairs can give the same text: section "a]b" with key "c" and section "a" with key
    // "b]c" both hash "[a]b]c". Lookups therefore compare both names.
    return hash_more(hash_more(hash_more(hash_more(0, "["), sec), "]"), key);
}

// The table calls this when it grows or cleans up. It must return the hash the record was added
// with, so a name may not change while its record is in the table.
size_t rehash_section(const void *e, void *)
{
    return section_hash(static_cast<const ini_section *>(e)->name);
}

size_t rehash_entry(const void *e, void *)
{
    const auto *en = static_cast<const ini_entry *>(e);
    // Reads the section name through the entry's borrowed pointer, so that name must live as long
    // as the entry is in the table.
    return entry_hash(en->section, en->key);
}

bool same_name(const char *a, const char *b)
{
    // Names of different length differ at the shorter one's NUL, so neither pointer runs past its
    // end.
    for (;; ++a, ++b) {
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b)))
            return false;
        if (*a == 0)
            return true;
    }
}

// Used where a record itself can't be allocated. A failed copy of a name or value is reported to
// the caller instead.
[[noreturn]] void out_of_memory(const char *call)
{
    std::perror(call);
    std::exit(1);
}

// Does not look for an existing section of that name; ini_ensure_section does so first, which
// keeps names unique apart from case.
ini_section *new_section(ini *s, const char *sec)
{
    char *name = strdup(sec);
    if (name == nullptr)
        return nullptr;
    auto *rec = static_cast<ini_section *>(std::calloc(1, sizeof(ini_section)));
    if (rec == nullptr)
        out_of_memory("malloc");
    rec->name = name;
    // Nothing else points to the record or its name yet, so a failed add can free both.
    if (!htable_add(&s->sections, section_hash(name), rec)) {
        std::free(rec);
        std::free(name);
        return nullptr;
    }
    // From here section_names owns the string and rec->name only borrows it; ini_free releases it
    // through this array.
    HBX_DYN_PUSH(&s->section_names, char *, name);
    return rec;
}

// A name the text format carries back unchanged: no line break, no white space at either end,
// and for keys no "=" and no first byte that makes the line a header or a comment.
bool name_round_trips(const char *name, bool is_key)
{
    const size_t n = std::strlen(name);
    // An empty section name stands for the entries before the first header, and an empty key reads
    // back from a line such as "=value".
    if (n == 0)
        return true;
    // The parser trims section names and keys, so outer white space would be lost and the name
    // would read back as a different one.
    if (is_white(static_cast<unsigned char>(name[0])) || is_white(static_cast<unsigned char>(name[n - 1])))
        return false;
    if (std::strpbrk(name, "\r\n") != nullptr)
        return false;
    // The parser splits at the first "=": a key "a=b" with value "c" would return as key "a" with
    // value "b=c". Section names may hold these characters because they stand between brackets.
    if (is_key && (std::strchr(name, '=') != nullptr || name[0] == '[' || name[0] == '#' || name[0] == ';'))
        return false;
    return true;
}

} // namespace

namespace hbx::util {

// sec must not be NULL; the public functions check that before they call.
ini_section *ini_find_section(const ini *s, const char *sec)
{
    htable_iter it;
    const size_t h = section_hash(sec);
    // The table yields candidates whose stored hash bits match, which different names can share,
    // so the names decide.
    for (void *c = htable_firstval(&s->sections, &it, h); c != nullptr; c = htable_nextval(&s->sections, &it, h))
        if (same_name(static_cast<ini_section *>(c)->name, sec))
            return static_cast<ini_section *>(c);
    return nullptr;
}

ini_entry *ini_find_entry(const ini *s, const char *sec, const char *key)
{
    htable_iter it;
    const size_t h = entry_hash(sec, key);
    for (void *c = htable_firstval(&s->entries, &it, h); c != nullptr; c = htable_nextval(&s->entries, &it, h)) {
        auto *e = static_cast<ini_entry *>(c);
        if (same_name(e->section, sec) && same_name(e->key, key))
            return e;
    }
    return nullptr;
}

// Lookup ignores case, so after "Net" a request for "NET" gets the same record and the first
// spelling stays.
ini_section *ini_ensure_section(ini *s, const char *sec)
{
    ini_section *section = ini_find_section(s, sec);
    return section != nullptr ? section : new_section(s, sec);
}

int ini_set_value(ini *s, const char *sec, const char *key, const bstr *value)
{
    ini_section *section = ini_ensure_section(s, sec);
    if (section == nullptr)
        return 0;
    // An existing entry keeps its record, its place in the order and the first spelling of its
    // key; only the value's content changes.
    if (ini_entry *e = ini_find_entry(s, sec, key))
        return bassign(e->value, value) == 0 ? 1 : 0;
    auto *e = static_cast<ini_entry *>(std::calloc(1, sizeof(ini_entry)));
    if (e == nullptr)
        out_of_memory("malloc");
    // Borrows the section's own string, not sec, which may be a buffer the caller reuses, as the
    // parser does for every header.
    e->section = section->name;
    e->key = strdup(key);
    // A failed key copy also leaves value NULL, so the single test below covers both copies and
    // the table add.
    e->value = e->key != nullptr ? bstrcpy(value) : nullptr;
    if (e->value == nullptr || !htable_add(&s->entries, entry_hash(e->section, e->key), e)) {
        bdestroy(e->value);
        std::free(e->key);
        std::free(e);
        return 0;
    }
    // Both arrays grow together, so index i names the same entry in each. The keys array borrows
    // e->key, which the entry owns.
    HBX_DYN_PUSH(&section->entries, ini_entry *, e);
    HBX_DYN_PUSH(&section->keys, char *, e->key);
    return 1;
}

} // namespace hbx::util

extern "C" ini *ini_new(void)
{
    auto *s = static_cast<ini *>(std::calloc(1, sizeof(ini)));
    if (s == nullptr)
        out_of_memory("malloc");
    // The zeroed memory already serves as an empty section_names, but a table needs this call.
    // While empty, its slot pointer refers into the table itself, so a store must stay at the
    // address where it was created.
    htable_init(&s->entries, rehash_entry, nullptr);
    htable_init(&s->sections, rehash_section, nullptr);
    return s;
}

// Each entry belongs to exactly one section, so walking the sections reaches all entries without
// using the entries table.
extern "C" void ini_free(ini *s)
{
    if (s == nullptr)
        return;
    htable_iter it;
    // Stepping the iterator reads only the table's slots and never the records, so a record can be
    // freed before the next step.
    for (void *c = htable_first(&s->sections, &it); c != nullptr; c = htable_next(&s->sections, &it)) {
        auto *section = static_cast<ini_section *>(c);
        for (size_t i = 0; i < section->entries.count; ++i) {
            ini_entry *e = HBX_DYN_AT(&section->entries, ini_entry *, i);
            bdestroy(e->value);
            std::free(e->key);
            std::free(e);
        }
        std::free(section->entries.items);
        std::free(section->keys.items);
        std::free(section);
    }
    // The names go once, through their owner; the section and entry records only borrowed them.
    for (size_t i = 0; i < s->section_names.count; ++i)
        std::free(HBX_DYN_AT(&s->section_names, char *, i));
    std::free(s->section_names.items);
    // Clearing releases the slot arrays without calling the rehash functions, so it works although
    // the records are gone.
    htable_clear(&s->entries);
    htable_clear(&s->sections);
    std::free(s);
}

extern "C" bool ini_section_exists(ini *s, const char *sec)
{
    return s != nullptr && sec != nullptr && ini_find_section(s, sec) != nullptr;
}

extern "C" bool ini_entry_exists(ini *s, const char *sec, const char *key)
{
    return s != nullptr && sec != nullptr && key != nullptr && ini_find_entry(s, sec, key) != nullptr;
}

// The result is either def itself or the store's own text, so the caller must not free it. Setting
// the entry again or freeing the store can invalidate it.
extern "C" const char *ini_get_string(ini *s, const char *sec, const char *key, const char *def)
{
    if (s == nullptr || sec == nullptr || key == nullptr)
        return def;
    const ini_entry *e = ini_find_entry(s, sec, key);
    return e != nullptr ? e->value->data : def;
}

extern "C" const char *ini_get_buf(ini *s, const char *sec, const char *key, size_t *len)
{
    if (s == nullptr || sec == nullptr || key == nullptr)
        return nullptr;
    const ini_entry *e = ini_find_entry(s, sec, key);
    if (e == nullptr)
        return nullptr;
    // The length lets a caller read values that contain NUL bytes. It is left untouched when NULL
    // is returned.
    if (len != nullptr)
        *len = static_cast<size_t>(e->value->length);
    return e->value->data;
}

extern "C" int ini_set_buf(ini *s, const char *sec, const char *key, const void *data, int len)
{
    if (s == nullptr || sec == nullptr || key == nullptr || data == nullptr || len < 0)
        return 0;
    // Checked here for all public setters. The parser calls ini_set_value directly, since its
    // names come from the text format already.
    if (!name_round_trips(sec, false) || !name_round_trips(key, true))
        return 0;
    const bstr v = view(data, len);
    return ini_set_value(s, sec, key, &v);
}

extern "C" int ini_set_string(ini *s, const char *sec, const char *key, const char *v)
{
    if (v == nullptr)
        return 0;
    const size_t n = std::strlen(v);
    // ini_set_buf takes the length as an int, so a longer string is refused before the cast could
    // change its length.
    if (n > static_cast<size_t>(INT_MAX - 1))
        return 0;
    return ini_set_buf(s, sec, key, v, static_cast<int>(n));
}

extern "C" const dyn_array *ini_get_sections(ini *s)
{
    // This is the store's live array, not a copy: sections added later appear in it, and its
    // strings stay owned by the store.
    return s != nullptr ? &s->section_names : nullptr;
}

extern "C" const dyn_array *ini_get_keys(ini *s, const char *sec)
{
    if (s == nullptr || sec == nullptr)
        return nullptr;
    const ini_section *section = ini_find_section(s, sec);
    // NULL means there is no such section; a section that has only a header gives an array with
    // count 0.
    return section != nullptr ? &section->keys : nullptr;
}

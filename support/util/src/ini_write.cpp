// Writing a store as INI text.
#include "bstr_internal.h"
#include "ini_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

using namespace hbx::util;

namespace {

// A printf-shaped sink: false when the text could not be delivered.
using Sink = bool (*)(void *ctx, const char *fmt, ...);

bool file_printf(void *ctx, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
bool file_printf(void *ctx, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vfprintf(static_cast<FILE *>(ctx), fmt, ap);
    va_end(ap);
    return n >= 0;
}

bool buf_printf(void *ctx, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
bool buf_printf(void *ctx, const char *fmt, ...)
{
    auto *buf = static_cast<dyn_array *>(ctx);
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    bool ok = n >= 0;
    if (ok) {
        hbx_dyn_reserve(buf, buf->count + static_cast<size_t>(n) + 1, 1); // the NUL stays after the text
        std::vsnprintf(static_cast<char *>(buf->items) + buf->count, static_cast<size_t>(n) + 1, fmt, again);
        buf->count += static_cast<size_t>(n);
    }
    va_end(again);
    return ok;
}

bool print_entries(const ini_section *section, Sink out, void *ctx)
{
    for (size_t i = 0; i < section->entries.count; ++i) {
        const ini_entry *e = HBX_DYN_AT(&section->entries, ini_entry *, i);
        bool ok = false;
        // A key line that starts with "[" and ends with "]" would read back as a header.
        const bool looks_like_header = e->key[0] == '[' && e->value->length > 0 &&
                                       e->value->data[e->value->length - 1] == ']';
        if (bneeds_quote(e->value) || looks_like_header) {
            bstr *q = bquote(e->value);
            ok = q != nullptr && out(ctx, "%s=%s\n", e->key, q->data);
            bdestroy(q);
        } else {
            ok = out(ctx, "%s=%s\n", e->key, e->value->data);
        }
        if (!ok)
            return false;
    }
    return true;
}

// The unnamed section has no header line, so its entries go first: before any header they are read
// back into it.
bool ini_print(const ini *s, Sink out, void *ctx)
{
    if (const ini_section *unnamed = ini_find_section(s, ""); unnamed != nullptr && !print_entries(unnamed, out, ctx))
        return false;
    for (size_t i = 0; i < s->section_names.count; ++i) {
        const char *name = HBX_DYN_AT(&s->section_names, char *, i);
        if (name[0] == 0)
            continue;
        const ini_section *section = ini_find_section(s, name);
        if (!out(ctx, "[%s]\n", name) || !print_entries(section, out, ctx))
            return false;
    }
    return true;
}

} // namespace

extern "C" int ini_write(ini *s, FILE *f)
{
    if (s == nullptr || f == nullptr)
        return 0;
    return ini_print(s, file_printf, f) ? 1 : 0;
}

extern "C" char *ini_to_str(ini *s)
{
    if (s == nullptr)
        return nullptr;
    dyn_array buf{};
    if (!ini_print(s, buf_printf, &buf) || buf.count == 0) {
        std::free(buf.items);
        return nullptr;
    }
    return static_cast<char *>(buf.items);
}

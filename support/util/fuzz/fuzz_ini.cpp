// Feeds arbitrary bytes to the INI parser and to the string unquoting, and checks that what the
// store writes reads back to the same text, and that quoting undoes unquoting.
#include <hbx/bstr.h>
#include <hbx/ini.h>
#include <hbx/ini_range.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

std::string text_of(ini *s)
{
    char *t = ini_to_str(s);
    std::string out = t != nullptr ? t : "";
    std::free(t);
    return out;
}

// Every entry of a is in b with the same bytes.
void same_entries(ini *a, ini *b)
{
    const dyn_array *secs = ini_get_sections(a);
    for (size_t i = 0; i < secs->count; ++i) {
        const char *sec = HBX_DYN_AT(secs, char *, i);
        const dyn_array *keys = ini_get_keys(a, sec);
        require(keys != nullptr);
        for (size_t k = 0; k < keys->count; ++k) {
            const char *key = HBX_DYN_AT(keys, char *, k);
            size_t la = 0, lb = 0;
            const char *va = ini_get_buf(a, sec, key, &la);
            const char *vb = ini_get_buf(b, sec, key, &lb);
            require(va != nullptr && vb != nullptr && la == lb && std::memcmp(va, vb, la) == 0);
        }
    }
}

void check_ini(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    ini *first = ini_parse(text.c_str());
    if (first == nullptr)
        return;
    const std::string written = text_of(first);
    ini *again = ini_parse(written.c_str());
    require(again != nullptr);
    same_entries(first, again);
    same_entries(again, first);
    require(text_of(again) == written);
    // Typed getters on whatever is there must not misbehave.
    const dyn_array *secs = ini_get_sections(first);
    for (size_t i = 0; i < secs->count; ++i) {
        const char *sec = HBX_DYN_AT(secs, char *, i);
        const dyn_array *keys = ini_get_keys(first, sec);
        for (size_t k = 0; k < keys->count; ++k) {
            const char *key = HBX_DYN_AT(keys, char *, k);
            (void)ini_get_int(first, sec, key, 0);
            (void)ini_get_llong(first, sec, key, 0);
            (void)ini_get_double(first, sec, key, 0.0);
            (void)ini_get_bool(first, sec, key, false);
            // A truth value reads the same whatever the default (any other text would be said).
            if (const char *text = ini_get_string(first, sec, key, nullptr))
                if (const std::optional<bool> truth = hbx::detail::truth_value(text))
                    require(hbx::ini_bool_in(first, sec, key, !*truth) == *truth);
        }
    }
    ini_free(again);
    ini_free(first);
}

void check_quoting(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return;
    const bstr raw{-1, static_cast<int32_t>(size), const_cast<char *>(reinterpret_cast<const char *>(data))};
    bstr *plain = bunquote(&raw);
    require(plain != nullptr && plain->length <= raw.length);
    bstr *quoted = bquote(plain);
    require(quoted != nullptr && bneeds_unquote(quoted) == 1);
    bstr *back = bunquote(quoted);
    require(back != nullptr && biseq(back, plain) == 1);
    bdestroy(back);
    bdestroy(quoted);
    bdestroy(plain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check_ini(data, size);
    check_quoting(data, size);
    return 0;
}

#include "gs1_check.h"

#include <hbx/gsrules.h>

#include <mutex>

namespace hbx::decmgr {

namespace {

struct Checker {
    std::mutex lock;
    std::string language = "en";
};

// gsrules's state is process-wide; so is its lock and the language chosen for it.
Checker &checker()
{
    static Checker c;
    return c;
}

std::string text(const char *s)
{
    return s ? s : "";
}

std::string text(const char *s, int length)
{
    return s && length > 0 ? std::string(s, size_t(length)) : std::string();
}

} // namespace

std::string gs1_bytes(std::string_view m)
{
    std::string out;
    size_t i = 0;
    if (m.starts_with("\\1"))
        i = 2;
    for (; i < m.size(); ++i) {
        if (m[i] != '\\') {
            out += m[i];
            continue;
        }
        if (++i == m.size())
            break; // a trailing backslash stands for nothing
        const char c = m[i];
        if (c == '1')
            out += '\x80';
        else if (c >= '2' && c <= '4')
            continue; // FNC2..FNC4 carry no data
        else if (c == '?')
            out += '?';
        else
            out += c;
    }
    return out;
}

Gs1Analysis gs1_analyse(std::string_view message)
{
    std::string bytes = gs1_bytes(message);
    Checker &c = checker();
    const std::lock_guard<std::mutex> hold(c.lock);
    aicw_set_lang(c.language.c_str());
    Gs1Analysis a;
    const int n = aicw_analyse(bytes.data(), int(bytes.size()), 0);
    a.status = aicw_get_overall_status();
    a.bracketed = text(aicw_get_cooked(), aicw_get_cooked_length());
    for (int i = 0; i < n; ++i) {
        Gs1Element e;
        e.ai = text(aicw_get_ai(i));
        e.title = text(aicw_get_title(i));
        e.data = text(aicw_get_data(i), aicw_get_data_length(i));
        e.info = text(aicw_get_info_str(i));
        e.association = text(aicw_get_assoc_str(i));
        e.status = aicw_get_status(i);
        for (int k = 0, count = aicw_get_err_count(i); k < count; ++k)
            e.errors.push_back(text(aicw_get_err_str(i, k)));
        for (int k = 0, count = aicw_get_warn_count(i); k < count; ++k)
            e.warnings.push_back(text(aicw_get_warn_str(i, k)));
        a.elements.push_back(std::move(e));
    }
    return a;
}

void gs1_set_language(const std::string &language)
{
    Checker &c = checker();
    const std::lock_guard<std::mutex> hold(c.lock);
    c.language = language.empty() ? "en" : language;
    aicw_set_lang(c.language.c_str());
}

} // namespace hbx::decmgr

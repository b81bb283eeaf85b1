// The exported C interface: every function checks its arguments through the checker, which holds
// the process-wide state, and no C++ exception leaves the library.
#include <hbx/c_boundary.h>
#include <hbx/gsrules.h>

#include "checker.h"

namespace {

hbx::gs1::Checker &checker()
{
    static hbx::gs1::Checker instance;
    return instance;
}

// Runs one export on the checker behind the one C-boundary guard: memory exhaustion ends the
// process, any other failure gives the export's neutral answer.
template <class R, class F>
R on_checker(R fallback, F &&f) noexcept
{
    return hbx::guarded(fallback, [&] { return f(checker()); });
}

template <class F>
void on_checker_void(F &&f) noexcept
{
    hbx::guarded_void([&] { f(checker()); });
}

using hbx::gs1::Checker;

} // namespace

extern "C" {

void aicw_init(void)
{
    on_checker_void([](Checker &c) { c.init(); });
}

void aicw_set_lang(const char *code)
{
    on_checker_void([&](Checker &c) { c.set_lang(code); });
}

int aicw_analyse(char *data, int len, int flags)
{
    return on_checker(int(AICW_ERR_NO_DATA), [&](Checker &c) { return c.analyse(data, len, flags); });
}

int aicw_get_overall_status(void)
{
    return on_checker(int(AICW_STATUS_ERRORS), [](Checker &c) { return c.overall_status(); });
}

int aicw_get_status(int i)
{
    return on_checker(int(AICW_ERR_NO_DATA), [&](Checker &c) { return c.status(i); });
}

int aicw_get_err_count(int i)
{
    return on_checker(int(AICW_ERR_NO_DATA), [&](Checker &c) { return c.err_count(i); });
}

int aicw_get_warn_count(int i)
{
    return on_checker(int(AICW_ERR_NO_DATA), [&](Checker &c) { return c.warn_count(i); });
}

const char *aicw_get_err_str(int i, int k)
{
    return on_checker<const char *>(nullptr, [&](Checker &c) { return c.err_str(i, k); });
}

const char *aicw_get_warn_str(int i, int k)
{
    return on_checker<const char *>(nullptr, [&](Checker &c) { return c.warn_str(i, k); });
}

const char *aicw_get_cooked(void)
{
    return on_checker<const char *>(nullptr, [](Checker &c) { return c.cooked(); });
}

int aicw_get_cooked_length(void)
{
    return on_checker(int(AICW_ERR_NO_DATA), [](Checker &c) { return c.cooked_length(); });
}

const char *aicw_get_element(int i)
{
    return on_checker<const char *>(nullptr, [&](Checker &c) { return c.element(i); });
}

int aicw_get_element_length(int i)
{
    return on_checker(int(AICW_ERR_NO_DATA), [&](Checker &c) { return c.element_length(i); });
}

const char *aicw_get_data(int i)
{
    return on_checker<const char *>(nullptr, [&](Checker &c) { return c.data(i); });
}

int aicw_get_data_length(int i)
{
    return on_checker(int(AICW_ERR_NO_DATA), [&](Checker &c) { return c.data_length(i); });
}

const char *aicw_get_ai(int i)
{
    return on_checker<const char *>(nullptr, [&](Checker &c) { return c.ai(i); });
}

const char *aicw_get_title(int i)
{
    return on_checker<const char *>(nullptr, [&](Checker &c) { return c.title(i); });
}

const char *aicw_get_info_str(int i)
{
    return on_checker<const char *>(nullptr, [&](Checker &c) { return c.info_str(i); });
}

const char *aicw_get_assoc_str(int i)
{
    return on_checker<const char *>(nullptr, [&](Checker &c) { return c.assoc_str(i); });
}

int aicw_get_field_count(int i)
{
    return on_checker(int(AICW_ERR_NO_DATA), [&](Checker &c) { return c.field_count(i); });
}

const char *aicw_get_field(int i, int j)
{
    return on_checker<const char *>(nullptr, [&](Checker &c) { return c.field(i, j); });
}

const char *aicw_get_gtin_str(char *data, int len)
{
    return on_checker<const char *>(nullptr, [&](Checker &c) { return c.gtin_str(data, len); });
}

void aicw_close(void) {}

} // extern "C"

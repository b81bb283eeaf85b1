// Numbers in files are written and read with "." whatever the process locale. This scope makes the
// "C" locale current for the calling thread only (uselocale), so other threads keep formatting and
// parsing in theirs; printf and scanf inside the scope use it.
#pragma once

#ifndef __cplusplus
#error "c_locale.hpp is for the C++ side of a library"
#endif

#include <locale.h>

#include <hbx/c_boundary.h>

namespace hbx {

class CLocaleScope {
public:
    CLocaleScope() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)))
    {
        if (c_ == static_cast<locale_t>(nullptr))
            out_of_memory("newlocale");
        previous_ = uselocale(c_);
    }
    ~CLocaleScope()
    {
        uselocale(previous_);
        freelocale(c_);
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    locale_t c_;
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

} // namespace hbx

#include "log.h"

#include <cstdarg>
#include <cstdlib>

#include <hbx/c_boundary.h>
#include <hbx/platform.h>

namespace hbx::reader {

Log::Log() : c_locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)))
{
    if (c_locale_ == static_cast<locale_t>(nullptr))
        out_of_memory("newlocale");
}

Log::~Log() { freelocale(c_locale_); }

int Log::set_file(const char *path)
{
    file_.reset();
    if (path == nullptr)
        return 0;
    file_.reset(utf8_fopen(path, "w"));
    return file_ ? 0 : -1;
}

void Log::line(const char *fmt, ...)
{
    if (!file_ || !enabled)
        return;
    for (int i = 0; i < level; ++i)
        std::fputc('\t', file_.get());
    // The locale is switched for this thread only; other threads keep theirs.
    const locale_t previous = uselocale(c_locale_);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(file_.get(), fmt, ap);
    va_end(ap);
    uselocale(previous);
    std::fflush(file_.get());
}

} // namespace hbx::reader

#include "settings.h"

namespace hbx::dmx {

// The INI store's typed getters join here once the store is part of the support library; until
// then no store can be searched and every key keeps its default.
int IniSettings::get_int(const char *, int def) const
{
    return def;
}

double IniSettings::get_double(const char *, double def) const
{
    return def;
}

bool IniSettings::get_bool(const char *, bool def) const
{
    return def;
}

std::string IniSettings::get_string(const char *, const char *def) const
{
    return def ? def : "";
}

} // namespace hbx::dmx

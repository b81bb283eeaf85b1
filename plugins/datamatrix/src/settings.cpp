#include "settings.h"

#if __has_include(<hbx/ini.h>)
#include <hbx/ini.h>
#define HBX_DMX_HAS_INI 1
#endif

namespace hbx::dmx {

#ifdef HBX_DMX_HAS_INI

int IniSettings::get_int(const char *key, int def) const
{
    return ini_get_int(store_, section_.c_str(), key, def);
}

double IniSettings::get_double(const char *key, double def) const
{
    return ini_get_double(store_, section_.c_str(), key, def);
}

bool IniSettings::get_bool(const char *key, bool def) const
{
    return ini_get_bool(store_, section_.c_str(), key, def);
}

std::string IniSettings::get_string(const char *key, const char *def) const
{
    const char *v = ini_get_string(store_, section_.c_str(), key, def);
    return v ? v : "";
}

#else

// Until the INI store is part of the support library no store can be searched: every key keeps
// its default.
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

#endif

} // namespace hbx::dmx

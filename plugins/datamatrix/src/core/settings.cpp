#include "core/settings.h"

#include <hbx/ini.h>

namespace hbx::dmx {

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

} // namespace hbx::dmx

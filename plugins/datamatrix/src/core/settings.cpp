/*
 * Reads tuning values from one INI section through typed getters, where a missing key or a value
 * outside its range yields the caller's default.
 */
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
    // A null result becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    return v ? v : "";
}

int Settings::get_int_in(const char *key, int def, IniRange<int> range) const
{
    const int v = get_int(key, def);
    // Only the value read is tested; def is returned as it stands, even if it lies outside range
    // itself.
    return range.holds(v) ? v : def;
}

double Settings::get_double_in(const char *key, double def, IniRange<double> range) const
{
    const double v = get_double(key, def);
    return range.holds(v) ? v : def;
}

int IniSettings::get_int_in(const char *key, int def, IniRange<int> range) const
{
    return ini_int_in(store_, section_.c_str(), key, def, range);
}

double IniSettings::get_double_in(const char *key, double def, IniRange<double> range) const
{
    return ini_double_in(store_, section_.c_str(), key, def, range);
}

} // namespace hbx::dmx

// Where the plug-in's tuning values come from: its section of the decode manager's INI store.
#pragma once

#include <hbx/dmx_records.h>
#include <hbx/ini_range.hpp>

#include <string>

namespace hbx::dmx {

// Typed reads of one INI section; every read falls back to its default when the key is absent.
class Settings {
public:
    virtual ~Settings() = default;
    virtual int get_int(const char *key, int def) const = 0;
    virtual double get_double(const char *key, double def) const = 0;
    virtual bool get_bool(const char *key, bool def) const = 0;
    virtual std::string get_string(const char *key, const char *def) const = 0;
    // The value when it lies in range, else def.
    virtual int get_int_in(const char *key, int def, IniRange<int> range) const;
    virtual double get_double_in(const char *key, double def, IniRange<double> range) const;
};

// The section `section` of an INI store; a NULL store gives every default.
class IniSettings final : public Settings {
public:
    IniSettings(ini *store, std::string section) : store_(store), section_(std::move(section)) {}
    int get_int(const char *key, int def) const override;
    double get_double(const char *key, double def) const override;
    bool get_bool(const char *key, bool def) const override;
    std::string get_string(const char *key, const char *def) const override;
    // A value out of range is also reported on standard error.
    int get_int_in(const char *key, int def, IniRange<int> range) const override;
    double get_double_in(const char *key, double def, IniRange<double> range) const override;

private:
    ini *store_;
    std::string section_;
};

} // namespace hbx::dmx

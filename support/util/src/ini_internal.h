// Records and operations shared by the INI store's source files.
#ifndef HBX_INI_INTERNAL_H
#define HBX_INI_INTERNAL_H

#include <hbx/bstr.h>
#include <hbx/hash.h>
#include <hbx/ini.h>

struct ini {
    htable entries;          // ini_entry*, by entry_hash
    htable sections;         // ini_section*, by section_hash
    dyn_array section_names; // char*, owned, first-seen order
};

struct ini_section {
    char *name;        // the string in section_names
    dyn_array entries; // ini_entry*, insertion order
    dyn_array keys;    // char*, each entry's key, same order
};

struct ini_entry {
    char *section; // its section's name
    char *key;     // owned
    bstr *value;   // owned
};

namespace hbx::util {

ini_section *ini_find_section(const ini *s, const char *sec);
ini_entry *ini_find_entry(const ini *s, const char *sec, const char *key);
// The section named sec, created when absent; NULL when memory ran out.
ini_section *ini_ensure_section(ini *s, const char *sec);
// Stores value (any readable bstr, read-only views included) under sec/key; 1 or 0.
int ini_set_value(ini *s, const char *sec, const char *key, const bstr *value);

} // namespace hbx::util

#endif

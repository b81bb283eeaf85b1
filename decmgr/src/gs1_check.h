// The GS1 element-string checker (gsrules) as the scripts use it. gsrules keeps its state
// process-wide, so every use here, from any handle, takes one lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hbx::decmgr {

struct Gs1Element {
    std::string ai, title, data, info, association;
    int status = 0; // 0 clean, 1 warnings, 2 errors
    std::vector<std::string> errors, warnings;
};

struct Gs1Analysis {
    int status = 2; // overall: 0 clean, 1 warnings, 2 errors
    std::string bracketed;
    std::vector<Gs1Element> elements;
};

// The bytes gsrules reads for a transmitted message (escapes as the plug-ins write them): a leading
// FNC1 dropped, the other FNC1s as gsrules's FNC1 byte 0x80 (so that a GS printed as data is still
// reported as one), escaped bytes as themselves, bad characters as "?".
std::string gs1_bytes(std::string_view message);

// Analyses a transmitted message in the checker's current language.
Gs1Analysis gs1_analyse(std::string_view message);

// The checker's message language ("fr", "de_AT", ...; empty or unknown: English).
void gs1_set_language(const std::string &language);

} // namespace hbx::decmgr

// ISO 3166 country and ISO 4217 currency codes that GS1 AIs carry, with the message ids of their names.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace hbx::gs1 {

struct Country {
    const char *numeric; // 3 digits
    const char *alpha2;
    int32_t name_id;
};

struct Currency {
    const char *numeric; // 3 digits
    const char *alpha;
    int32_t minor_unit;
    int32_t name_id;
};

inline constexpr int32_t kUnknownCountryId = 240;
inline constexpr int32_t kUnknownCurrencyId = 414;

std::span<const Country> country_table();
std::span<const Currency> currency_table();

// Lookups compare a row's code over its own length with the start of the text; a shorter text
// matches nothing.
int country_index(std::string_view code);
int country_index_alpha2(std::string_view code);
int32_t country_name_id(std::string_view code);        // kUnknownCountryId when absent
int32_t country_name_id_alpha2(std::string_view code); // kUnknownCountryId when absent
int currency_index(std::string_view code);
int32_t currency_name_id(std::string_view code); // kUnknownCurrencyId when absent

} // namespace hbx::gs1

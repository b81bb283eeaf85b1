// Reader of GNU gettext MO catalogues, the one every component reads its translations with. Plain
// C++ without Qt and without the process locale, so that choosing a language never touches the
// environment while other threads run.
//
// Both byte orders are read (magic 0x950412de). Every table offset and string length is checked
// against the file size before it is used; a file that fails any check is refused as a whole.
// Plural entries give their first form; the header entry (the empty source text) is kept out of
// the lookup, so "" never translates.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hbx {

class MoCatalogue {
public:
    // Nothing when the bytes are not a well-formed catalogue.
    static std::optional<MoCatalogue> parse(std::span<const std::byte> bytes);
    // Nothing when the file cannot be read or is not a well-formed catalogue.
    static std::optional<MoCatalogue> load(const std::string& path);

    // The translation of a source text; nothing when missing or empty.
    std::optional<std::string_view> lookup(std::string_view source) const;
    size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::string, std::string> entries_;
};

} // namespace hbx

// Message catalogues in the GNU MO format, read by the decode manager itself so that choosing a
// language never touches the process locale or environment while other threads run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hbx::decmgr {

class Catalogue {
public:
    // The translations of an MO file's bytes; nothing when they are not a well-formed MO file
    // (every count, offset and length is checked against the bytes).
    static std::optional<Catalogue> parse(std::string_view bytes);

    // The translation of text, or text itself when there is none.
    std::string_view translate(std::string_view text) const;
    std::size_t size() const { return map_.size(); }

private:
    std::unordered_map<std::string, std::string> map_;
};

// The process-wide catalogue of hbx_dec_mgr_gettext_conf / hbx_dec_mgr_gettext_set_lang.
void configure_catalogue(std::string domain, std::string folder);
// 0 with the catalogue of language (or of its first two letters) in use, or none when there is no
// file; -2 (no catalogue in use) when the file is not a valid MO file or cannot be read.
int select_language(const std::string &language);
// The translation in the current catalogue (a copy: another thread may switch languages).
std::string translate(std::string_view text);

} // namespace hbx::decmgr

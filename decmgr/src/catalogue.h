// The decode manager's message catalogue: one language for the process, read with the shared MO
// reader so that choosing a language never touches the process locale or environment while other
// threads run.
#pragma once

#include <string>
#include <string_view>

namespace hbx::decmgr {

// The process-wide catalogue of hbx_dec_mgr_gettext_conf / hbx_dec_mgr_gettext_set_lang.
void configure_catalogue(std::string domain, std::string folder);
// 0 with the catalogue of language (or of its first two letters) in use, or none when there is no
// file; -2 (no catalogue in use) when the file is not a valid MO file or cannot be read.
int select_language(const std::string &language);
// The translation in the current catalogue (a copy: another thread may switch languages).
std::string translate(std::string_view text);

} // namespace hbx::decmgr

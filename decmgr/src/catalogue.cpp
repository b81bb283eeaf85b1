/*
 * Keeps one message catalogue for the process behind a mutex. Configuring stores the domain and
 * folder and drops the loaded catalogue, so texts stay untranslated until a language is selected.
 * Selecting loads a file and swaps the shared pointer, which translation copies to look up outside
 * the lock.
 */
#include "catalogue.h"

#include <hbx/decmgr.h>
#include <hbx/mo_catalogue.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace hbx::decmgr {

namespace {

struct Global {
    std::mutex lock;
    std::string domain, folder;
    std::shared_ptr<const MoCatalogue> current;
};

Global &global()
{
    static Global g; // the process-wide catalogue the header documents
    return g;
}

} // namespace

void configure_catalogue(std::string domain, std::string folder)
{
    Global &g = global();
    const std::lock_guard<std::mutex> hold(g.lock);
    g.domain = std::move(domain);
    g.folder = std::move(folder);
    g.current.reset();
}

int select_language(const std::string &language)
{
    Global &g = global();
    std::string domain, folder;
    {
        const std::lock_guard<std::mutex> hold(g.lock);
        domain = g.domain;
        folder = g.folder;
    }
    std::shared_ptr<const MoCatalogue> found;
    int result = HBX_DEC_MGR_OK;
    // "de_AT", then "de".
    for (const std::string &lang : {language, language.size() >= 3 ? language.substr(0, 2) : std::string()}) {
        // The name becomes a folder of the path, which a slash or ".." would lead elsewhere; "de"
        // gives an empty second candidate.
        if (lang.empty() || domain.empty() || lang.find('/') != std::string::npos || lang == "..")
            continue;
        const std::filesystem::path file = std::filesystem::path(folder) / lang / "LC_MESSAGES" / (domain + ".mo");
        std::error_code ec;
        if (!std::filesystem::exists(file, ec))
            continue;
        // A broken "de_AT" file ends the search: "de" is tried only when the first is absent.
        if (auto parsed = MoCatalogue::load(file.string()))
            found = std::make_shared<const MoCatalogue>(std::move(*parsed));
        else
            result = HBX_DEC_MGR_EFILE;
        break;
    }
    const std::lock_guard<std::mutex> hold(g.lock);
    // Null when nothing loaded, which drops the previous language too.
    g.current = std::move(found);
    return result;
}

std::string translate(std::string_view text)
{
    Global &g = global();
    std::shared_ptr<const MoCatalogue> c;
    {
        const std::lock_guard<std::mutex> hold(g.lock);
        c = g.current;
    }
    const auto translated = c ? c->lookup(text) : std::nullopt;
    // Copied while c still holds the catalogue; untranslated text comes back unchanged.
    return std::string(translated.value_or(text));
}

} // namespace hbx::decmgr

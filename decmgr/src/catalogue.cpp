#include "catalogue.h"

#include <hbx/decmgr.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace hbx::decmgr {

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kMagicSwapped = 0xde120495;

class Reader {
public:
    explicit Reader(std::string_view b) : b_(b) {}
    bool swapped = false;

    std::optional<uint32_t> u32(uint64_t at) const
    {
        if (at + 4 > b_.size())
            return std::nullopt;
        uint32_t v;
        std::memcpy(&v, b_.data() + at, 4);
        return swapped ? __builtin_bswap32(v) : v;
    }
    // String n of the table at offset: its (length, offset) descriptor, then the bytes.
    std::optional<std::string_view> string(uint32_t table, uint32_t n) const
    {
        const auto len = u32(uint64_t(table) + 8ull * n), off = u32(uint64_t(table) + 8ull * n + 4);
        if (!len || !off || uint64_t(*off) + *len > b_.size())
            return std::nullopt;
        return b_.substr(*off, *len);
    }

private:
    std::string_view b_;
};

// Plural entries hold their forms separated by NUL: the first is the key and the translation.
std::string_view first_form(std::string_view s)
{
    return s.substr(0, s.find('\0'));
}

struct Global {
    std::mutex lock;
    std::string domain, folder;
    std::shared_ptr<const Catalogue> current;
};

Global &global()
{
    static Global g; // the process-wide catalogue the header documents
    return g;
}

std::optional<std::string> read_file(const std::filesystem::path &p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return std::nullopt;
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad())
        return std::nullopt;
    return s;
}

} // namespace

std::optional<Catalogue> Catalogue::parse(std::string_view bytes)
{
    Reader r(bytes);
    const auto magic = r.u32(0);
    if (!magic || (*magic != kMagic && *magic != kMagicSwapped))
        return std::nullopt;
    r.swapped = *magic == kMagicSwapped;
    const auto revision = r.u32(4), count = r.u32(8), originals = r.u32(12), translations = r.u32(16);
    if (!revision || !count || !originals || !translations || (*revision >> 16) > 1)
        return std::nullopt;
    Catalogue c;
    for (uint32_t i = 0; i < *count; ++i) {
        const auto o = r.string(*originals, i), t = r.string(*translations, i);
        if (!o || !t)
            return std::nullopt;
        // The empty source text carries the catalogue's header, not a translation.
        if (!o->empty() && !t->empty())
            c.map_.emplace(std::string(first_form(*o)), std::string(first_form(*t)));
    }
    return c;
}

std::string_view Catalogue::translate(std::string_view text) const
{
    const auto it = map_.find(std::string(text));
    return it == map_.end() ? text : std::string_view(it->second);
}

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
    std::shared_ptr<const Catalogue> found;
    int result = HBX_DEC_MGR_OK;
    // "de_AT", then "de".
    for (const std::string &lang : {language, language.size() >= 3 ? language.substr(0, 2) : std::string()}) {
        if (lang.empty() || domain.empty() || lang.find('/') != std::string::npos || lang == "..")
            continue;
        const std::filesystem::path file = std::filesystem::path(folder) / lang / "LC_MESSAGES" / (domain + ".mo");
        std::error_code ec;
        if (!std::filesystem::exists(file, ec))
            continue;
        const auto bytes = read_file(file);
        auto parsed = bytes ? Catalogue::parse(*bytes) : std::nullopt;
        if (parsed)
            found = std::make_shared<const Catalogue>(std::move(*parsed));
        else
            result = HBX_DEC_MGR_EFILE;
        break;
    }
    const std::lock_guard<std::mutex> hold(g.lock);
    g.current = std::move(found);
    return result;
}

std::string translate(std::string_view text)
{
    Global &g = global();
    std::shared_ptr<const Catalogue> c;
    {
        const std::lock_guard<std::mutex> hold(g.lock);
        c = g.current;
    }
    return std::string(c ? c->translate(text) : text);
}

} // namespace hbx::decmgr

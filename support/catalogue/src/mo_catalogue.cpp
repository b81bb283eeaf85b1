#include "hbx/mo_catalogue.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace hbx {

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kMagicSwapped = 0xde120495;
constexpr size_t kMaxFile = size_t(64) << 20;

class Reader {
public:
    Reader(std::span<const std::byte> b, bool swapped) : b_(b), swapped_(swapped) {}

    std::optional<uint32_t> word(uint64_t at) const
    {
        if (at + 4 > b_.size())
            return std::nullopt;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t byte = std::to_integer<uint32_t>(b_[at + (swapped_ ? 3 - i : i)]);
            v |= byte << (8 * i);
        }
        return v;
    }

    // The string of descriptor i of the table at `table`: length, then offset.
    std::optional<std::string_view> string(uint32_t table, uint32_t i) const
    {
        const uint64_t at = uint64_t(table) + uint64_t(i) * 8;
        const auto len = word(at);
        const auto off = word(at + 4);
        if (!len || !off || uint64_t(*off) + *len > b_.size())
            return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(b_.data()) + *off, *len);
    }

private:
    std::span<const std::byte> b_;
    bool swapped_;
};

std::string_view firstForm(std::string_view s)
{
    return s.substr(0, s.find('\0'));
}

} // namespace

std::optional<MoCatalogue> MoCatalogue::parse(std::span<const std::byte> bytes)
{
    if (bytes.size() < 28)
        return std::nullopt;
    const auto little = Reader(bytes, false).word(0);
    if (*little != kMagic && *little != kMagicSwapped)
        return std::nullopt;
    // Words are read as little-endian; a swapped magic means the file is big-endian.
    const Reader r(bytes, *little == kMagicSwapped);
    const auto revision = r.word(4);
    const auto count = r.word(8);
    const auto originals = r.word(12);
    const auto translations = r.word(16);
    if (!revision || !count || !originals || !translations)
        return std::nullopt;
    // Major revisions 0 and 1 share this layout.
    if ((*revision >> 16) > 1)
        return std::nullopt;
    // Both tables must lie wholly inside the file before any descriptor is read.
    const uint64_t tableBytes = uint64_t(*count) * 8;
    if (uint64_t(*originals) + tableBytes > bytes.size() || uint64_t(*translations) + tableBytes > bytes.size())
        return std::nullopt;

    MoCatalogue cat;
    for (uint32_t i = 0; i < *count; ++i) {
        const auto src = r.string(*originals, i);
        const auto dst = r.string(*translations, i);
        if (!src || !dst)
            return std::nullopt;
        const std::string_view key = firstForm(*src);
        const std::string_view value = firstForm(*dst);
        if (key.empty() || value.empty())
            continue; // the header entry, or an untranslated text
        cat.entries_.try_emplace(std::string(key), std::string(value));
    }
    return cat;
}

std::optional<MoCatalogue> MoCatalogue::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<char> data;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        data.insert(data.end(), buf, buf + in.gcount());
        if (data.size() > kMaxFile)
            return std::nullopt;
    }
    if (in.bad())
        return std::nullopt;
    return parse(std::as_bytes(std::span<const char>(data)));
}

std::optional<std::string_view> MoCatalogue::lookup(std::string_view source) const
{
    if (source.empty())
        return std::nullopt;
    const auto it = entries_.find(std::string(source));
    if (it == entries_.end())
        return std::nullopt;
    return std::string_view(it->second);
}

} // namespace hbx

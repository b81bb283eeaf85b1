#include "user_data.h"

namespace hbx::decmgr {

void UserData::add(UserDatum d)
{
    auto e = std::make_unique<Entry>();
    e->datum = std::move(d);
    for (const std::string &p : e->datum.presets)
        e->presets.push_back(p.c_str());
    e->presets.push_back(nullptr);
    for (auto &item : items_)
        if (item->datum.id == e->datum.id) {
            item = std::move(e);
            return;
        }
    items_.push_back(std::move(e));
}

std::vector<std::string> UserData::ids() const
{
    std::vector<std::string> out;
    for (const auto &item : items_)
        out.push_back(item->datum.id);
    return out;
}

std::vector<UserDatum> UserData::list() const
{
    std::vector<UserDatum> out;
    for (const auto &item : items_)
        out.push_back(item->datum);
    return out;
}

std::optional<TDecMgrUserDatum> UserData::record(const std::string &id) const
{
    for (const auto &item : items_) {
        const UserDatum &d = item->datum;
        if (d.id != id)
            continue;
        TDecMgrUserDatum r{};
        r.Id = d.id.c_str();
        r.Title = d.title.c_str();
        r.Value = d.value.c_str();
        r.Status = d.status;
        r.Default = d.def.c_str();
        r.DefaultOnNew = d.default_on_new ? 1 : 0;
        r.PassValue = d.pass_value ? d.pass_value->c_str() : nullptr;
        r.PresetValues = item->presets.data();
        return r;
    }
    return std::nullopt;
}

} // namespace hbx::decmgr

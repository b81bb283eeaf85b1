/*
 * Turns a plug-in's C result into owned strings and builds a new C record over them, independent
 * of the plug-in's memory. copy_of validates and deep-copies, StoredPluginResult keeps the strings
 * together with the record pointing at them, and PluginResults holds one such object per name plus
 * a flat list of records.
 */
#include "plugin_result.h"

#include "scan_record.h"

#include <stdexcept>

namespace hbx::decmgr {

namespace {

std::string text(const char *s)
{
    return s ? s : "";
}

std::vector<std::string> texts(const char *const *list)
{
    std::vector<std::string> out;
    for (const char *const *p = list; p && *p; ++p)
        out.emplace_back(*p);
    return out;
}

// The pointers borrow from list, which must outlive them unchanged. The closing null is the end
// mark texts looks for: two strings give three pointers, an empty list gives one.
std::vector<const char *> views(const std::vector<std::string> &list)
{
    std::vector<const char *> out;
    out.reserve(list.size() + 1);
    for (const std::string &s : list)
        out.push_back(s.c_str());
    out.push_back(nullptr);
    return out;
}

} // namespace

PluginResultData copy_of(const TDecMgrPluginResult &r)
{
    const auto status_ok = [](int32_t s) { return s >= psPass && s <= psNA; };
    // A null Details passes only with a count of 0, so the loops below can index it.
    if (r.DetailCount < 0 || (r.DetailCount > 0 && !r.Details) || !status_ok(r.Status) || !grade_in_range(r.Grade))
        throw std::invalid_argument("plug-in result");
    for (int32_t i = 0; i < r.DetailCount; ++i)
        if (!status_ok(r.Details[i].Status))
            throw std::invalid_argument("plug-in result detail");
    PluginResultData d;
    d.status = r.Status;
    d.name = text(r.Name);
    d.title = text(r.Title);
    d.message = text(r.Message);
    d.grade = r.Grade;
    for (int32_t i = 0; i < r.DetailCount; ++i) {
        const TDecMgrPluginDetailsField &f = r.Details[i];
        d.details.push_back({text(f.Id), text(f.Element), text(f.Value), text(f.Description), text(f.Notes), f.Status,
                             texts(f.Errors), texts(f.Warnings)});
    }
    return d;
}

// The record's pointers lead into this object's own members, so data_ must stay unchanged once
// they are taken.
StoredPluginResult::StoredPluginResult(PluginResultData d) : data_(std::move(d))
{
    for (const PluginDetail &p : data_.details) {
        errors_.push_back(views(p.errors));
        warnings_.push_back(views(p.warnings));
    }
    for (size_t i = 0; i < data_.details.size(); ++i) {
        const PluginDetail &p = data_.details[i];
        TDecMgrPluginDetailsField f{};
        f.Id = p.id.c_str();
        f.Element = p.element.c_str();
        f.Value = p.value.c_str();
        f.Status = p.status;
        f.Description = p.description.c_str();
        f.Notes = p.notes.c_str();
        f.Errors = errors_[i].data();
        f.Warnings = warnings_[i].data();
        fields_.push_back(f);
    }
    record_.Status = data_.status;
    record_.Name = data_.name.c_str();
    record_.Title = data_.title.c_str();
    record_.Message = data_.message.c_str();
    record_.DetailCount = int32_t(fields_.size());
    record_.Details = fields_.empty() ? nullptr : fields_.data();
    record_.Grade = data_.grade;
}

const TDecMgrPluginResult &PluginResults::put(PluginResultData r)
{
    auto item = std::make_unique<StoredPluginResult>(std::move(r));
    size_t at = items_.size();
    // With A, B and C stored, another B replaces index 1 and keeps its place; a new name leaves
    // the index at 3 and is appended.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->data().name == item->data().name)
            at = i;
    if (at == items_.size())
        items_.push_back(std::move(item));
    else
        items_[at] = std::move(item);
    // Rebuilt in full: a replaced item frees its strings, and its old record would still point to
    // them.
    records_.clear();
    for (const auto &i : items_)
        records_.push_back(i->record());
    return items_[at]->record();
}

} // namespace hbx::decmgr

/*
 * Manages the lifetime of parameter trees held in a vector: copying and adding create owned
 * entries, moving hands them over, and clearing frees each tree before the entries are dropped.
 */
#include "param_list.h"

namespace hbx::decmgr {

ParamList &ParamList::operator=(ParamList &&other) noexcept
{
    if (this != &other) {
        clear();
        entries_ = std::move(other.entries_);
        // Dropped without freeing the trees, which belong to this list now.
        other.entries_.clear();
    }
    return *this;
}

ParamList ParamList::copy_of(std::span<const THBXTopLevelParam> entries)
{
    ParamList out;
    out.entries_.reserve(entries.size());
    for (const THBXTopLevelParam &e : entries) {
        THBXTopLevelParam c{};
        c.category = e.category;
        c.param = hbx_param_copy(&e.param);
        out.entries_.push_back(c);
    }
    return out;
}

hbx_param *ParamList::add(int category)
{
    THBXTopLevelParam &e = entries_.emplace_back();
    e = THBXTopLevelParam{};
    e.category = category;
    e.param.id = hbx_param_invalid;
    e.param.instance = -1;
    e.param.kind = hbx_kind_unset;
    // This points into the vector: a later add may reallocate it and leave the pointer dangling.
    return &e.param;
}

void ParamList::clear()
{
    for (THBXTopLevelParam &e : entries_)
        hbx_param_free(&e.param);
    entries_.clear();
}

const hbx_param *ParamList::find(int id) const
{
    for (const THBXTopLevelParam &e : entries_)
        if (e.param.id == id)
            return &e.param;
    return nullptr;
}

} // namespace hbx::decmgr

// A parameter list the decode manager owns: top-level entries whose trees it built or deep-copied
// (with the parameter tree's own allocator), freed with the list.
#pragma once

#include <hbx/param_tree.h>

#include <cstddef>
#include <span>
#include <vector>

namespace hbx::decmgr {

class ParamList {
public:
    ParamList() = default;
    ~ParamList() { clear(); }
    ParamList(ParamList &&other) noexcept : entries_(std::move(other.entries_)) { other.entries_.clear(); }
    ParamList &operator=(ParamList &&other) noexcept;
    ParamList(const ParamList &) = delete;
    ParamList &operator=(const ParamList &) = delete;

    // A deep copy of entries (a list another library built and still owns).
    static ParamList copy_of(std::span<const THBXTopLevelParam> entries);

    // Appends an entry of the category; the tree built into the returned node belongs to the list.
    hbx_param *add(int category);
    void clear();

    std::span<const THBXTopLevelParam> entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    // The first top-level parameter with the id, or nullptr.
    const hbx_param *find(int id) const;

private:
    std::vector<THBXTopLevelParam> entries_;
};

} // namespace hbx::decmgr

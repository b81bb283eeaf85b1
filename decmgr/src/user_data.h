// The operator's user data of a scan: values entered for it (a batch number, an operator name) with
// their definitions, kept in the order added.
#pragma once

#include <hbx/decmgr.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hbx::decmgr {

struct UserDatum {
    std::string id, title, value, def;
    std::optional<std::string> pass_value;
    int status = psNA;
    bool default_on_new = false;
    std::vector<std::string> presets;
    bool operator==(const UserDatum &) const = default;
};

class UserData {
public:
    // Adds d, or replaces the datum with its id.
    void add(UserDatum d);
    void clear() { items_.clear(); }
    std::vector<std::string> ids() const;
    // Every datum, in order.
    std::vector<UserDatum> list() const;
    // The record of id (pointing into the datum), or nothing for an unknown id.
    std::optional<TDecMgrUserDatum> record(const std::string &id) const;

private:
    // The datum with the C views of its texts; held by pointer so replacing one leaves the others.
    struct Entry {
        UserDatum datum;
        std::vector<const char *> presets; // NULL-terminated views of datum.presets
    };
    std::vector<std::unique_ptr<Entry>> items_;
};

} // namespace hbx::decmgr

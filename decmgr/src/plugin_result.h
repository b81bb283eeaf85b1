// Plug-in results of a code: what a plug-in script answered, or what the application added (the
// lookup result), owned here with the C records the application reads.
#pragma once

#include <hbx/decmgr.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace hbx::decmgr {

struct PluginDetail {
    std::string id, element, value, description, notes;
    int status = psNA;
    std::vector<std::string> errors, warnings;
    bool operator==(const PluginDetail &) const = default;
};

struct PluginResultData {
    int status = psNA;
    std::string name, title, message;
    double grade = -1;
    std::vector<PluginDetail> details;
    bool operator==(const PluginResultData &) const = default;
};

// A deep copy of a record the caller owns; NULL texts become empty. Throws std::invalid_argument
// for a status outside psPass..psNA, a negative detail count or details missing.
PluginResultData copy_of(const TDecMgrPluginResult &r);

// One result with its C record, which points into it.
class StoredPluginResult {
public:
    explicit StoredPluginResult(PluginResultData d);
    StoredPluginResult(const StoredPluginResult &) = delete;
    StoredPluginResult &operator=(const StoredPluginResult &) = delete;
    const PluginResultData &data() const { return data_; }
    const TDecMgrPluginResult &record() const { return record_; }

private:
    PluginResultData data_;
    std::vector<std::vector<const char *>> errors_, warnings_; // NULL-terminated views
    std::vector<TDecMgrPluginDetailsField> fields_;
    TDecMgrPluginResult record_{};
};

// The results of one code in the order they came; a result replaces the one with its name.
class PluginResults {
public:
    // Stores r and returns its record (valid until that result is replaced or the code dropped).
    const TDecMgrPluginResult &put(PluginResultData r);
    // The records side by side, as hbx_dec_mgr_get_plugin_results hands them out.
    std::span<const TDecMgrPluginResult> records() const { return records_; }
    const std::vector<std::unique_ptr<StoredPluginResult>> &items() const { return items_; }

private:
    std::vector<std::unique_ptr<StoredPluginResult>> items_;
    std::vector<TDecMgrPluginResult> records_;
};

} // namespace hbx::decmgr

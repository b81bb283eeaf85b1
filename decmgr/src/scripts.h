// Plug-in and report scripts: where they may come from and how one is run.
//
// The script folder holds common/ (the only folder `require` reads, with the template loader),
// plugins/ and reports/. A script is named by its full path or by its file name and must lie in the
// folder of its sort (report scripts may also be common ones, the template loader among them); any
// other file is unknown. A template is a file of reports/ named by its full path, or else the text
// itself (the operator's file-name templates).
//
// Script contract: the chunk returns a table.
//   plug-in: title, description, default_on, recommend(code) -> micrometres or nil,
//            run(code, scan, always) -> result table, or nil when the plug-in does not apply.
//   report:  title, extension, can_append, all_codes, info(template) -> table of those fields
//            (optional, for loaders whose answer depends on the template),
//            report(scan, index, template, appending) -> text; index -1 asks for all codes.
#pragma once

#include "lua_sandbox.h"
#include "plugin_result.h"
#include "script_scan.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace hbx::decmgr {

// The script file is not there or not in its folder.
class ScriptMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The script ran but lacks what its sort needs (no table, no run or report function).
class ScriptInvalid : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PluginInfoData {
    std::string title, description;
    bool default_on = false;
};

struct ReportInfoData {
    std::string title, extension;
    bool can_append = false, all_codes = false;
};

struct Template {
    std::string text;
    std::string name;      // file name, empty for a typed template
    std::string extension; // lower case with its dot, empty for a typed template
    bool file = false;
};

class ScriptFolders {
public:
    // common_dir: the common script folder; its parent holds the other two.
    explicit ScriptFolders(const std::filesystem::path &common_dir);

    const std::filesystem::path &common() const { return common_; }
    // The plug-in script `name`; throws ScriptMissing.
    std::filesystem::path plugin(const std::string &name) const;
    // The report script `name` (reports/ or common/); throws ScriptMissing.
    std::filesystem::path report(const std::string &name) const;
    // The template `templ` names (NULL or empty: none).
    std::optional<Template> find_template(const char *templ) const;
    // How errors name a script: its path below the script folder.
    std::string chunk_name(const std::filesystem::path &script) const;

private:
    std::optional<std::filesystem::path> find_in(const char *folder, const std::string &name) const;
    std::filesystem::path common_, root_;
};

// Runs scripts over one view of the scan, each call in a fresh sandbox.
class ScriptRunner {
public:
    ScriptRunner(const ScriptFolders &folders, const SandboxLimits &limits, const ScanView &scan)
        : folders_(folders), limits_(limits), scan_(scan)
    {
    }

    PluginInfoData plugin_info(const std::filesystem::path &script) const;
    // The plug-in's aperture for the code; nothing when it does not apply.
    std::optional<int> recommend(const std::filesystem::path &script, int code) const;
    // The plug-in's result for the code (named `name`); nothing when it does not apply.
    std::optional<PluginResultData> run_plugin(const std::filesystem::path &script, const std::string &name,
                                               int code, bool always) const;
    ReportInfoData report_info(const std::filesystem::path &script, const std::optional<Template> &templ) const;
    std::string report(const std::filesystem::path &script, int code, const std::optional<Template> &templ,
                       bool appending) const;

private:
    const ScriptFolders &folders_;
    SandboxLimits limits_;
    const ScanView &scan_;
};

} // namespace hbx::decmgr

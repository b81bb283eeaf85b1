// The decode manager's script calls: plug-in information, apertures and results, report information,
// report texts and report files.
#include "decode_manager.h"
#include <hbx/file_write.h>

#include <system_error>

namespace hbx::decmgr {

namespace fs = std::filesystem;

// Gathers the manager's state for a script run. user_data points to the manager's own list, so a
// view must not outlive the manager.
ScanView DecodeManager::scan_view() const
{
    ScanView v;
    v.reader = reader_;
    v.image = image_;
    v.scan_time = scan_time_;
    v.platform = platform();
    v.version = loaded_version_ ? loaded_version() : library_version();
    v.metric = metric_;
    v.codes = codes_;
    v.user_data = &user_data_;
    return v;
}

template <class F>
int DecodeManager::run_script(int missing, int invalid, F &&call)
{
    // Cleared first, so that after a run the text can only come from that run. Calls that return
    // HBX_DEC_MGR_EINVAL before they get here leave the earlier text in place.
    lua_error_.clear();
    try {
        // The call's own code is returned unchanged. The caller picks the codes for a missing and
        // an invalid script, and exceptions of other types pass through.
        return call();
    } catch (const ScriptMissing &) {
        return missing;
    } catch (const ScriptInvalid &) {
        return invalid;
    } catch (const ScriptError &e) {
        lua_error_ = e.what();
        return HBX_DEC_MGR_ELUA;
    }
}

int DecodeManager::plugin_info(const std::string &name, PluginInfoData &out)
{
    return run_script(HBX_DEC_MGR_EFILE, HBX_DEC_MGR_EPLUGIN, [&] {
        // Folders and view are set up inside the callback, so a script exception raised while the
        // plug-in is looked up becomes a code as well.
        const ScriptFolders folders(lua_common_dir_);
        const ScanView view = scan_view();
        out = ScriptRunner(folders, sandbox_limits_, view).plugin_info(folders.plugin(name));
        return int(HBX_DEC_MGR_OK);
    });
}

int DecodeManager::plugin_recommend(int index, const std::string &name, int &aperture_um)
{
    if (!code(index))
        return HBX_DEC_MGR_EINVAL;
    return run_script(HBX_DEC_MGR_EFILE, HBX_DEC_MGR_EPLUGIN, [&] {
        const ScriptFolders folders(lua_common_dir_);
        const ScanView view = scan_view();
        const auto a = ScriptRunner(folders, sandbox_limits_, view).recommend(folders.plugin(name), index);
        // No recommendation is a plain error code with no error text, and aperture_um keeps the
        // caller's value.
        if (!a)
            return int(HBX_DEC_MGR_EPLUGIN);
        aperture_um = *a;
        return int(HBX_DEC_MGR_OK);
    });
}

int DecodeManager::plugin_result(int index, const std::string &name, bool always, TDecMgrPluginResult &out)
{
    Code *c = code(index);
    if (!c)
        return HBX_DEC_MGR_EINVAL;
    return run_script(HBX_DEC_MGR_EFILE, HBX_DEC_MGR_EPLUGIN, [&] {
        const ScriptFolders folders(lua_common_dir_);
        const ScanView view = scan_view();
        auto r = ScriptRunner(folders, sandbox_limits_, view).run_plugin(folders.plugin(name), name, index, always);
        if (!r)
            return int(HBX_DEC_MGR_EPLUGIN);
        // out is filled from what put() returns, since r has been moved from by then.
        out = c->plugin_results.put(std::move(*r));
        return int(HBX_DEC_MGR_OK);
    });
}

int DecodeManager::add_plugin_result(int index, const TDecMgrPluginResult &r)
{
    Code *c = code(index);
    if (!c)
        return HBX_DEC_MGR_EINVAL;
    // Goes into the same list as the results of plugin_result, but no script runs.
    c->plugin_results.put(copy_of(r));
    return HBX_DEC_MGR_OK;
}

int DecodeManager::report_info(const std::string &script, const char *templ, ReportInfoData &out)
{
    // A missing and an invalid report script give the same code, unlike plug-ins, where the two
    // differ.
    return run_script(HBX_DEC_MGR_EREPORT, HBX_DEC_MGR_EREPORT, [&] {
        const ScriptFolders folders(lua_common_dir_);
        const fs::path path = folders.report(script);
        const ScanView view = scan_view();
        out = ScriptRunner(folders, sandbox_limits_, view).report_info(path, folders.find_template(templ));
        return int(HBX_DEC_MGR_OK);
    });
}

int DecodeManager::str_report(int index, const std::string &script, const char *templ, std::string &out)
{
    // -1 needs no code and is handed to the script runner as it is; any other index must belong to
    // a code.
    if (index != -1 && !code(index))
        return HBX_DEC_MGR_EINVAL;
    return run_script(HBX_DEC_MGR_EREPORT, HBX_DEC_MGR_EREPORT, [&] {
        const ScriptFolders folders(lua_common_dir_);
        const fs::path path = folders.report(script);
        const ScanView view = scan_view();
        out = ScriptRunner(folders, sandbox_limits_, view).report(path, index, folders.find_template(templ), false);
        return int(HBX_DEC_MGR_OK);
    });
}

int DecodeManager::create_report(int index, const std::string &script, const std::string &file, const char *templ,
                                 bool append, bool replace)
{
    write_error_ = 0;
    if ((index != -1 && !code(index)) || file.empty())
        return HBX_DEC_MGR_EINVAL;
    return run_script(HBX_DEC_MGR_EREPORT, HBX_DEC_MGR_EREPORT, [&] {
        const ScriptFolders folders(lua_common_dir_);
        const fs::path path = folders.report(script);
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // an existing file.
        const fs::file_type type = fs::symlink_status(file, ec).type();
        // A name that cannot be looked at (too long, a folder that cannot be searched) is no file that
        // exists: the caller would try the next numbered name for ever.
        if (type == fs::file_type::none)
            return int(HBX_DEC_MGR_EFILE);
        const bool exists = type != fs::file_type::not_found;
        if (exists && !append && !replace)
            return int(HBX_DEC_MGR_EFILEEXISTS);
        // A failing file_size returns the largest value, which is above 0, so ec has to be tested
        // after it. For an empty file this is false, though the text is still written by
        // append_to_file.
        const bool appending = append && exists && fs::file_size(file, ec) > 0 && !ec;
        // The text is complete before the file is touched: a failing script loses nothing.
        const ScanView view = scan_view();
        const std::string text =
            ScriptRunner(folders, sandbox_limits_, view).report(path, index, folders.find_template(templ), appending);
        // append wins when both flags are set. A file may have appeared since the look above, so
        // the writer's own exists result is handled too.
        const WriteResult w = append ? append_to_file(file, text) : write_whole_file(file, text, replace);
        if (w == WriteResult::exists)
            return int(HBX_DEC_MGR_EFILEEXISTS);
        // errno is kept at once, before another call can change it.
        if (w == WriteResult::failed)
            write_error_ = errno;
        return w == WriteResult::ok ? int(HBX_DEC_MGR_OK) : int(HBX_DEC_MGR_EFILE);
    });
}

} // namespace hbx::decmgr

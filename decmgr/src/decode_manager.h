// The decode manager behind one handle: the scan (reader record, image, metadata), the decoder
// plug-ins with the decode context they read, the codes of the last decode and the user data.
#pragma once

#include "aperture_filter.h"
#include "code.h"
#include "linear_codes.h"
#include "lua_sandbox.h"
#include "plugins.h"
#include "script_scan.h"
#include "scripts.h"
#include "user_data.h"

#include <hbx/decmgr.h>
#include <hbx/image/png_limits.hpp>
#include <hbx/ini.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

namespace hbx::decmgr {

// Codes per image: the code-at-point answer packs the index into 10 bits.
inline constexpr std::size_t kMaxCodes = 1024;
// The largest image a reader record may ask for: the largest a user's image file may hold, so that
// every scan made here loads again.
inline constexpr std::size_t kMaxPixels = hbx::kMaxImagePixels;
// decode.ini: its hundred-odd keys with comments take a few kilobytes; a megabyte is some hundred
// times that and parses in milliseconds, where /dev/zero was read to 2 GB before it failed.
inline constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;

class DecodeManager;

// This library's version (the build and its time are fixed when it is built).
TDecMgrVersion library_version();

// The record the Data Matrix plug-in reads, followed by what its callbacks need to find their way
// back. Its address is kept by the plug-in for the life of its handle.
struct PluginContext {
    DecodeContext ctx{};
    DecodeManager *owner = nullptr;
};
static_assert(std::is_standard_layout_v<PluginContext>);

struct IniDeleter {
    void operator()(ini *s) const { ini_free(s); }
};
using IniStore = std::unique_ptr<ini, IniDeleter>;

class DecodeManager {
public:
    // settings: the decode-manager file (may be empty); plugins from the given folder.
    DecodeManager(IniStore settings, const std::filesystem::path &plugin_folder);
    ~DecodeManager();
    DecodeManager(const DecodeManager &) = delete;
    DecodeManager &operator=(const DecodeManager &) = delete;

    // The settings file at path (none: defaults); nothing when it exists but cannot be read whole
    // (not a regular file, above kMaxSettingsBytes, not INI text), the reason on standard error.
    static std::optional<IniStore> read_settings(const char *path);
    // The text of a settings file as the INI reader takes it: without a UTF-8 byte-order mark, each
    // line ended by LF (CR alone as well as CR LF ends a line).
    static std::string settings_text(std::string bytes);

    void set_lua_common_dir(std::filesystem::path dir) { lua_common_dir_ = std::move(dir); }
    void set_metric(bool metric) { metric_ = metric; }
    int set_option(const std::string &plugin, const std::string &key, const std::string &value);

    // HBX_DEC_MGR_EINVAL (nothing changed) for an image above kMaxPixels.
    int set_reader(const hbxr_info &info);
    void update_scan_metadata();
    std::vector<uint16_t> &image() { return image_; }
    const hbxr_info &reader() const { return reader_; }
    int64_t scan_time() const { return scan_time_; }
    TDecMgrPlatformInfo platform() const;
    // The version that made a loaded scan; Major -1 for a scan made here.
    TDecMgrVersion loaded_version() const;

    void set_locate_callback(TDecMgrLocateCallback cb, void *user) { locate_ = {cb, user}; }
    void set_continue_callback(TDecMgrContinueCallback cb, void *user) { continue_ = {cb, user}; }
    int decode(bool dpm);

    void clear_codes() { codes_.clear(); }
    const std::vector<Code> &codes() const { return codes_; }
    Code *code(int index);
    int code_at_point(const ipoint &p) const;
    std::vector<uint16_t> *dpm_image(int index);

    int verify(int index, int aperture_um);
    // The base aperture a verification's aperture is raised to; 0 when no base aperture is known.
    int least_aperture() const;
    int set_pass_grade(int index, double grade);

    UserData &user_data() { return user_data_; }

    // Scripts. Each gives 0 or a status; after HBX_DEC_MGR_ELUA, lua_error() holds the script's error.
    int plugin_info(const std::string &name, PluginInfoData &out);
    int plugin_recommend(int index, const std::string &name, int &aperture_um);
    // Runs the plug-in for the code and keeps its result; out points into the kept result.
    int plugin_result(int index, const std::string &name, bool always, TDecMgrPluginResult &out);
    int add_plugin_result(int index, const TDecMgrPluginResult &r);
    int report_info(const std::string &script, const char *templ, ReportInfoData &out);
    // index -1: all codes.
    int str_report(int index, const std::string &script, const char *templ, std::string &out);
    int create_report(int index, const std::string &script, const std::string &file, const char *templ, bool append,
                      bool replace);
    const std::string &lua_error() const { return lua_error_; }

    // Scan files: never replaces a file; a file that cannot be read leaves the scan as it was.
    int save(const std::string &file);
    int load(const std::string &file, bool with_codes);
    // Why the last load refused its file; empty after one that succeeded.
    const std::string &load_error() const { return load_error_; }
    // The errno at which the last save or report failed to write its file; 0 when it did not fail so.
    int write_error() const { return write_error_; }
    // What the loaded scan's file stored beyond what a scan keeps and was brought into range; empty
    // for a scan made here or loaded as it was stored.
    const std::string &load_notice() const { return load_notice_; }

    // Continue callback of the plug-ins, and of a verification's stages: asks the application
    // once, remembers a stop.
    bool keep_going();
    // A code located by a plug-in: stored and reported at once. False when there is no room.
    bool add_code(Code c);

private:
    // Sizes the image, its filtered copy and the context to info; the pixels are given or zero.
    void adopt_image(const hbxr_info &info, std::vector<uint16_t> pixels);
    ScanView scan_view() const;
    // User, computer and operating system of this process.
    void read_platform();
    // Runs a script call: its errors become statuses (ELUA with lua_error_ set).
    template <class F>
    int run_script(int missing, int invalid, F &&call);
    void run_qr(bool dpm);
    void run_dmx(bool dpm);
    // The linear finder over the frame (linear_codes.cpp).
    void run_linear(bool dpm);
    // A string parameter "Scan Info" (on the code's general page unless said): what its grade rests
    // on beyond the image, or (valid 0) what it lacks.
    void add_scan_info(Code &c, const std::string &text, bool valid, int32_t category = hbx_category_general);
    // Why a code has no grade: "Scan Info" "Not graded: <reason>" (valid 0, so listed with what failed).
    void add_not_graded(Code &c, const std::string &reason);
    // verify() but for the stop it may be asked for.
    int verify_code(Code &c, int aperture_um);
    void verify_dmx(Code &c, int aperture_um, const hbx_dpm_ref &ref);
    void verify_qr(Code &c, const hbx_dpm_ref *ref);
    // A linear code, on its finder entry's polyscan (linear_verify.cpp), the host asked between two
    // lines. Why the symbol was not graded; empty when its parameters were made or it was stopped.
    std::string verify_linear(Code &c, int aperture_um);
    // Whether the lines across a linear code, each decoded and graded on its own samples, confirm
    // the finder's read as its message (linear_verify.cpp). Leaves the entry's polyscan holding the
    // lines that read it. Asks the host before each line (false once stopped) and takes the linear
    // lock only while a line is read.
    bool confirm_linear(const Code &c, hbx_linear_find_result &e, std::vector<uint16_t> &source_px);
    // The filtered image: source_px blurred to the aperture around the code's outlines, elsewhere
    // as it is, made in bands with the host asked between two; false once it says stop.
    bool filter_around(const Code &c, std::vector<uint16_t> &source_px, const ApertureBlur &blur);
    // A pharmacode, on its finder entry's Laetus record (laetus_verify.cpp).
    void verify_laetus(Code &c, int aperture_um);
    // The aperture the finder reads pharmacodes through, by this handle's settings; 0 none.
    int laetus_aperture_um() const;
    img image_record(std::vector<uint16_t> &px);
    int decode_aperture() const;

    IniStore settings_;
    ApertureSettings aperture_settings_;
    double plain_pixel_um_ = 10; // [general] pixel_size: a plain image's without pHYs
    Plugins plugins_;
    std::unique_ptr<PluginContext> context_;
    DMXPluginHandle *dmx_ = nullptr;
    hbxqr_handle *qr_ = nullptr;
    LinearResults linear_;

    hbxr_info reader_{};
    std::vector<uint16_t> image_, filtered_, dpm_;
    double dpm_gain_ = 1;
    std::vector<RegionHint> hints_;
    int64_t scan_time_ = 0;
    std::string user_name_, computer_name_, os_version_;
    struct LoadedVersion {
        int32_t major = 0, minor = 0;
        std::string build;
        int64_t build_time = 0;
    };
    std::optional<LoadedVersion> loaded_version_;
    std::string load_notice_;
    // What an image without the station's scan record was given in place of its reader's record
    // (pixel size, grey levels), said with every code graded on it; empty for any other scan.
    std::string assumed_;
    std::filesystem::path lua_common_dir_;
    SandboxLimits sandbox_limits_;
    std::string lua_error_;
    std::string load_error_;
    int write_error_ = 0;
    bool metric_ = false;

    struct {
        TDecMgrLocateCallback fn = nullptr;
        void *user = nullptr;
    } locate_;
    struct {
        TDecMgrContinueCallback fn = nullptr;
        void *user = nullptr;
    } continue_;
    bool cancelled_ = false;
    bool verifying_ = false; // the codes' limit is no reason to stop a verification

    std::vector<Code> codes_;
    UserData user_data_;
};

} // namespace hbx::decmgr

// The decoder plug-ins of one decode manager: opened with dlopen from the program's plug-in folder
// and reached through tables of their functions.
#pragma once

#include <hbx/dmx_plugin.h>
#include <hbx/linear_finder.h>
#include <hbx/qr.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace hbx::decmgr {

// One opened shared object; closed with the owner.
class Module {
public:
    // Opens path (nothing else is searched); loaded() tells whether that worked.
    explicit Module(const std::filesystem::path &path);
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // The function called name, or nullptr.
    void *symbol(const char *name) const;

private:
    void *handle_ = nullptr;
};

// Resolves one function of a module into a table entry; false when the module lacks it.
template <class F>
bool resolve(const Module &m, F *&fn, const char *name)
{
    fn = reinterpret_cast<F *>(m.symbol(name));
    return fn != nullptr;
}

struct DmxApi {
    decltype(&hbxdmx_init) init;
    decltype(&hbxdmx_set_callbacks) set_callbacks;
    decltype(&hbxdmx_need_decode_blur) need_decode_blur;
    decltype(&hbxdmx_decode) decode;
    decltype(&hbxdmx_decode_stick) decode_stick;
    decltype(&hbxdmx_decode_big) decode_big;
    decltype(&hbxdmx_get_dec_info) get_dec_info;
    decltype(&hbxdmx_get_tx_msg) get_tx_msg;
    decltype(&hbxdmx_verify) verify;
    decltype(&hbxdmx_get_param_list) get_param_list;
    decltype(&hbxdmx_free_param_list) free_param_list;
    decltype(&hbxdmx_free) free;
};

struct QrApi {
    decltype(&hbxqr_init) init;
    decltype(&hbxqr_load_settings) load_settings;
    decltype(&hbxqr_set_continue_cb) set_continue_cb;
    decltype(&hbxqr_locate) locate;
    decltype(&hbxqr_decode) decode;
    decltype(&hbxqr_verify) verify;
    decltype(&hbxqr_get_location) get_location;
    decltype(&hbxqr_get_data_length) get_data_length;
    decltype(&hbxqr_get_data) get_data;
    decltype(&hbxqr_get_verification) get_verification;
    decltype(&hbxqr_get_decode_info) get_decode_info;
    decltype(&hbxqr_get_modules) get_modules;
    decltype(&hbxqr_get_module) get_module;
    decltype(&hbxqr_get_message_detail) get_message_detail;
    decltype(&hbxqr_get_encodation_chunk) get_encodation_chunk;
    decltype(&hbxqr_exit) exit;
};

struct LinearApi {
    decltype(&hbxl_initialise) initialise;
    decltype(&hbxl_set_continue_cb) set_continue_cb;
    decltype(&hbxl_find_barcodes) find_barcodes;
    decltype(&::average_laetus_dims) average_laetus_dims;
    decltype(&::check_laetus_structure) check_laetus_structure;
    decltype(&hbx_laetus_get_params) laetus_get_params;
};

// A plug-in whose module holds every function of its table.
template <class Api>
struct Plugin {
    std::unique_ptr<Module> module;
    Api api{};
};

struct Plugins {
    std::optional<Plugin<QrApi>> qr;
    std::optional<Plugin<DmxApi>> dmx;
    std::optional<Plugin<LinearApi>> linear;
};

// The folder "plugins" beside the shared object that holds this code.
std::filesystem::path plugin_folder();

// Opens hbxqr.so, hbxdmx.so and hbxlinear.so from folder; a file that is missing, does not load or lacks a
// function of its table is left out.
Plugins load_plugins(const std::filesystem::path &folder);

} // namespace hbx::decmgr

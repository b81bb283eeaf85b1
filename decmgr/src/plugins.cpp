#include "plugins.h"

#include <dlfcn.h>

namespace hbx::decmgr {

Module::Module(const std::filesystem::path &path)
{
    // An absolute path: the loader searches no folder for the plug-in itself.
    handle_ = dlopen(std::filesystem::absolute(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

Module::~Module()
{
    if (handle_)
        dlclose(handle_);
}

void *Module::symbol(const char *name) const
{
    return handle_ ? dlsym(handle_, name) : nullptr;
}

std::filesystem::path plugin_folder()
{
    Dl_info info{};
    static const int anchor = 0; // any object of this library tells where the library lies
    if (dladdr(&anchor, &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::absolute(info.dli_fname).parent_path() / "plugins";
}

namespace {

bool resolve_all(const Module &m, DmxApi &a)
{
    return resolve(m, a.init, "hbxdmx_init") && resolve(m, a.set_callbacks, "hbxdmx_set_callbacks") &&
           resolve(m, a.need_decode_blur, "hbxdmx_need_decode_blur") && resolve(m, a.decode, "hbxdmx_decode") &&
           resolve(m, a.decode_stick, "hbxdmx_decode_stick") && resolve(m, a.decode_big, "hbxdmx_decode_big") &&
           resolve(m, a.get_dec_info, "hbxdmx_get_dec_info") && resolve(m, a.get_tx_msg, "hbxdmx_get_tx_msg") &&
           resolve(m, a.verify, "hbxdmx_verify") && resolve(m, a.get_param_list, "hbxdmx_get_param_list") &&
           resolve(m, a.free_param_list, "hbxdmx_free_param_list") && resolve(m, a.free, "hbxdmx_free");
}

bool resolve_all(const Module &m, QrApi &a)
{
    return resolve(m, a.init, "hbxqr_init") && resolve(m, a.load_settings, "hbxqr_load_settings") &&
           resolve(m, a.set_continue_cb, "hbxqr_set_continue_cb") && resolve(m, a.locate, "hbxqr_locate") &&
           resolve(m, a.decode, "hbxqr_decode") && resolve(m, a.verify, "hbxqr_verify") &&
           resolve(m, a.get_location, "hbxqr_get_location") &&
           resolve(m, a.get_data_length, "hbxqr_get_data_length") && resolve(m, a.get_data, "hbxqr_get_data") &&
           resolve(m, a.get_verification, "hbxqr_get_verification") &&
           resolve(m, a.get_decode_info, "hbxqr_get_decode_info") &&
           resolve(m, a.get_modules, "hbxqr_get_modules") && resolve(m, a.get_module, "hbxqr_get_module") &&
           resolve(m, a.get_message_detail, "hbxqr_get_message_detail") &&
           resolve(m, a.get_encodation_chunk, "hbxqr_get_encodation_chunk") && resolve(m, a.exit, "hbxqr_exit");
}

bool resolve_all(const Module &m, LinearApi &a)
{
    return resolve(m, a.initialise, "hbxl_initialise") && resolve(m, a.set_continue_cb, "hbxl_set_continue_cb") &&
           resolve(m, a.find_barcodes, "hbxl_find_barcodes") &&
           resolve(m, a.average_laetus_dims, "average_laetus_dims") &&
           resolve(m, a.check_laetus_structure, "check_laetus_structure") &&
           resolve(m, a.laetus_get_params, "hbx_laetus_get_params");
}

template <class Api>
std::optional<Plugin<Api>> open_plugin(const std::filesystem::path &file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return std::nullopt;
    Plugin<Api> p;
    p.module = std::make_unique<Module>(file);
    if (!p.module->loaded() || !resolve_all(*p.module, p.api))
        return std::nullopt;
    return p;
}

} // namespace

Plugins load_plugins(const std::filesystem::path &folder)
{
    Plugins p;
    if (folder.empty())
        return p;
    p.qr = open_plugin<QrApi>(folder / "hbxqr.so");
    p.dmx = open_plugin<DmxApi>(folder / "hbxdmx.so");
    p.linear = open_plugin<LinearApi>(folder / "hbxlinear.so");
    return p;
}

} // namespace hbx::decmgr

// Test host: loads the plug-in module as the decode manager does and calls it only through its
// exported functions, with the records of the public header.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <hbx/qr.h>

namespace qrtest {

struct QrApi {
    decltype(&hbxqr_init) init;
    decltype(&hbxqr_load_settings) load_settings;
    decltype(&hbxqr_set_callbacks) set_callbacks;
    decltype(&hbxqr_set_continue_cb) set_continue_cb;
    decltype(&hbxqr_get_qz_size) get_qz_size;
    decltype(&hbxqr_locate) locate;
    decltype(&hbxqr_decode) decode;
    decltype(&hbxqr_verify) verify;
    decltype(&hbxqr_decode_all) decode_all;
    decltype(&hbxqr_get_location) get_location;
    decltype(&hbxqr_get_data_length) get_data_length;
    decltype(&hbxqr_get_data) get_data;
    decltype(&hbxqr_get_verification) get_verification;
    decltype(&hbxqr_get_decode_info) get_decode_info;
    decltype(&hbxqr_get_modules) get_modules;
    decltype(&hbxqr_get_dec_modules) get_dec_modules;
    decltype(&hbxqr_get_module) get_module;
    decltype(&hbxqr_get_message_detail) get_message_detail;
    decltype(&hbxqr_get_encodation_chunk) get_encodation_chunk;
    decltype(&hbxqr_exit) exit;
};

template <class F>
void bind(void *lib, F &slot, const char *name)
{
    slot = reinterpret_cast<F>(dlsym(lib, name));
    if (slot == nullptr) {
        std::fprintf(stderr, "%s missing from %s\n", name, HBXQR_MODULE);
        std::abort();
    }
}

// The module is loaded once for the test process and stays loaded.
inline const QrApi &qr()
{
    static const QrApi api = [] {
        void *lib = dlopen(HBXQR_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", HBXQR_MODULE, dlerror());
            std::abort();
        }
        QrApi a{};
        bind(lib, a.init, "hbxqr_init");
        bind(lib, a.load_settings, "hbxqr_load_settings");
        bind(lib, a.set_callbacks, "hbxqr_set_callbacks");
        bind(lib, a.set_continue_cb, "hbxqr_set_continue_cb");
        bind(lib, a.get_qz_size, "hbxqr_get_qz_size");
        bind(lib, a.locate, "hbxqr_locate");
        bind(lib, a.decode, "hbxqr_decode");
        bind(lib, a.verify, "hbxqr_verify");
        bind(lib, a.decode_all, "hbxqr_decode_all");
        bind(lib, a.get_location, "hbxqr_get_location");
        bind(lib, a.get_data_length, "hbxqr_get_data_length");
        bind(lib, a.get_data, "hbxqr_get_data");
        bind(lib, a.get_verification, "hbxqr_get_verification");
        bind(lib, a.get_decode_info, "hbxqr_get_decode_info");
        bind(lib, a.get_modules, "hbxqr_get_modules");
        bind(lib, a.get_dec_modules, "hbxqr_get_dec_modules");
        bind(lib, a.get_module, "hbxqr_get_module");
        bind(lib, a.get_message_detail, "hbxqr_get_message_detail");
        bind(lib, a.get_encodation_chunk, "hbxqr_get_encodation_chunk");
        bind(lib, a.exit, "hbxqr_exit");
        return a;
    }();
    return api;
}

// A handle that hbxqr_exit frees.
struct QrHandle {
    hbxqr_handle *h = nullptr;
    QrHandle() { qr().init(&h); }
    ~QrHandle() { qr().exit(h); }
    QrHandle(const QrHandle &) = delete;
    QrHandle &operator=(const QrHandle &) = delete;
    operator hbxqr_handle *() const { return h; }
};

inline hbxr_info reader_info(int width, int height, double pixel_size_um = 10)
{
    hbxr_info info{};
    info.width = uint16_t(width);
    info.height = uint16_t(height);
    info.pixel_size = pixel_size_um;
    info.pixel_max = 65535;
    return info;
}

} // namespace qrtest

// Test host: loads the plug-in module as the decode manager does and calls it only through its
// exported functions, with the records of the public header.
#pragma once

#include <hbx/plugin_loader.h>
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

// The module is loaded once for the test process and stays loaded.
inline const QrApi &qr()
{
    static const hbx::test::PluginModule module(HBXQR_MODULE);
    static const QrApi api = [] {
        QrApi a{};
        a.init = HBX_REQUIRE(module, hbxqr_init);
        a.load_settings = HBX_REQUIRE(module, hbxqr_load_settings);
        a.set_callbacks = HBX_REQUIRE(module, hbxqr_set_callbacks);
        a.set_continue_cb = HBX_REQUIRE(module, hbxqr_set_continue_cb);
        a.get_qz_size = HBX_REQUIRE(module, hbxqr_get_qz_size);
        a.locate = HBX_REQUIRE(module, hbxqr_locate);
        a.decode = HBX_REQUIRE(module, hbxqr_decode);
        a.verify = HBX_REQUIRE(module, hbxqr_verify);
        a.decode_all = HBX_REQUIRE(module, hbxqr_decode_all);
        a.get_location = HBX_REQUIRE(module, hbxqr_get_location);
        a.get_data_length = HBX_REQUIRE(module, hbxqr_get_data_length);
        a.get_data = HBX_REQUIRE(module, hbxqr_get_data);
        a.get_verification = HBX_REQUIRE(module, hbxqr_get_verification);
        a.get_decode_info = HBX_REQUIRE(module, hbxqr_get_decode_info);
        a.get_modules = HBX_REQUIRE(module, hbxqr_get_modules);
        a.get_dec_modules = HBX_REQUIRE(module, hbxqr_get_dec_modules);
        a.get_module = HBX_REQUIRE(module, hbxqr_get_module);
        a.get_message_detail = HBX_REQUIRE(module, hbxqr_get_message_detail);
        a.get_encodation_chunk = HBX_REQUIRE(module, hbxqr_get_encodation_chunk);
        a.exit = HBX_REQUIRE(module, hbxqr_exit);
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

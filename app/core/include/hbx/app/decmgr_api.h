// The decode manager as the engine calls it: one entry per function of <hbx/decmgr.h> the engine
// uses, the real library's by default. A test may wrap an entry to count or watch calls, or replace
// one to make the library fail; nothing else changes the table.
#pragma once

#include <hbx/decmgr.h>

#include <functional>
#include <type_traits>

namespace hbx::app {

// Holds one callable per library function, each typed from the function it is initialised with, so
// a default-made table forwards every call to the library unchanged. Entries share no state:
// assigning one leaves the others as they were, and calls the library makes inside itself never
// pass through the table. An entry set to null throws std::bad_function_call when called.
struct DecMgrApi {
    // decltype of &f is a pointer to function, while std::function wants the plain function type:
    // for int f(void*), int(*)(void*) becomes int(void*). A function declared noexcept or with C
    // variadic arguments does not fit.
    template <auto F>
    using Fn = std::function<std::remove_pointer_t<decltype(F)>>;

    // The template argument only fixes the signature; the initialiser decides what is called. Both
    // must name the same function, since a mismatch with compatible signatures still compiles.
    Fn<&hbx_dec_mgr_init> init = &hbx_dec_mgr_init;
    Fn<&hbx_dec_mgr_free> free = &hbx_dec_mgr_free;
    Fn<&hbx_dec_mgr_get_version> get_version = &hbx_dec_mgr_get_version;
    Fn<&hbx_dec_mgr_set_lua_common_dir> set_lua_common_dir = &hbx_dec_mgr_set_lua_common_dir;
    Fn<&hbx_dec_mgr_set_metric> set_metric = &hbx_dec_mgr_set_metric;
    Fn<&hbx_dec_mgr_set_option> set_option = &hbx_dec_mgr_set_option;

    // Declaration order counts for aggregate initialisation: designated initialisers must follow
    // it, and positional ones shift when an entry is inserted.
    Fn<&hbx_dec_mgr_clear_codes> clear_codes = &hbx_dec_mgr_clear_codes;
    Fn<&hbx_dec_mgr_set_reader> set_reader = &hbx_dec_mgr_set_reader;
    Fn<&hbx_dec_mgr_update_scan_metadata> update_scan_metadata = &hbx_dec_mgr_update_scan_metadata;
    Fn<&hbx_dec_mgr_get_image> get_image = &hbx_dec_mgr_get_image;
    Fn<&hbx_dec_mgr_get_scan_time> get_scan_time = &hbx_dec_mgr_get_scan_time;
    Fn<&hbx_dec_mgr_get_loaded_version> get_loaded_version = &hbx_dec_mgr_get_loaded_version;
    Fn<&hbx_dec_mgr_get_platforminfo> get_platforminfo = &hbx_dec_mgr_get_platforminfo;

    Fn<&hbx_dec_mgr_set_locate_callback> set_locate_callback = &hbx_dec_mgr_set_locate_callback;
    Fn<&hbx_dec_mgr_set_continue_callback> set_continue_callback = &hbx_dec_mgr_set_continue_callback;
    // A wrapper must keep a copy of the old entry and call that; calling this entry through the
    // same table would recurse without end.
    Fn<&hbx_dec_mgr_decode> decode = &hbx_dec_mgr_decode;
    Fn<&hbx_dec_mgr_decode_dpm> decode_dpm = &hbx_dec_mgr_decode_dpm;
    Fn<&hbx_dec_mgr_get_decode_info> get_decode_info = &hbx_dec_mgr_get_decode_info;
    Fn<&hbx_dec_mgr_get_transmitted_msg> get_transmitted_msg = &hbx_dec_mgr_get_transmitted_msg;
    Fn<&hbx_dec_mgr_get_code_at_point> get_code_at_point = &hbx_dec_mgr_get_code_at_point;
    Fn<&hbx_dec_mgr_get_dpm_image> get_dpm_image = &hbx_dec_mgr_get_dpm_image;

    Fn<&hbx_dec_mgr_verify> verify = &hbx_dec_mgr_verify;
    Fn<&hbx_dec_mgr_least_aperture> least_aperture = &hbx_dec_mgr_least_aperture;
    Fn<&hbx_dec_mgr_get_param_list> get_param_list = &hbx_dec_mgr_get_param_list;
    Fn<&hbx_dec_mgr_get_verification_info> get_verification_info = &hbx_dec_mgr_get_verification_info;
    Fn<&hbx_dec_mgr_set_pass_grade> set_pass_grade = &hbx_dec_mgr_set_pass_grade;

    // A replacement that hands out memory of its own needs free_plugin_info replaced with it, or
    // that memory reaches the library's own release function.
    Fn<&hbx_dec_mgr_plugin_info> plugin_info = &hbx_dec_mgr_plugin_info;
    Fn<&hbx_dec_mgr_free_plugin_info> free_plugin_info = &hbx_dec_mgr_free_plugin_info;
    Fn<&hbx_dec_mgr_plugin_recommend> plugin_recommend = &hbx_dec_mgr_plugin_recommend;
    Fn<&hbx_dec_mgr_plugin_result> plugin_result = &hbx_dec_mgr_plugin_result;
    Fn<&hbx_dec_mgr_add_plugin_result> add_plugin_result = &hbx_dec_mgr_add_plugin_result;
    Fn<&hbx_dec_mgr_get_plugin_results> get_plugin_results = &hbx_dec_mgr_get_plugin_results;
    Fn<&hbx_dec_mgr_lua_error> lua_error = &hbx_dec_mgr_lua_error;

    Fn<&hbx_dec_mgr_report_info> report_info = &hbx_dec_mgr_report_info;
    Fn<&hbx_dec_mgr_free_report_info> free_report_info = &hbx_dec_mgr_free_report_info;
    Fn<&hbx_dec_mgr_str_report> str_report = &hbx_dec_mgr_str_report;
    Fn<&hbx_dec_mgr_free_str_report> free_str_report = &hbx_dec_mgr_free_str_report;
    Fn<&hbx_dec_mgr_create_report> create_report = &hbx_dec_mgr_create_report;

    Fn<&hbx_dec_mgr_save> save = &hbx_dec_mgr_save;
    Fn<&hbx_dec_mgr_write_error> write_error = &hbx_dec_mgr_write_error;
    // Replacing this entry alone to fake a failure leaves load_error asking the library, which
    // never saw the call.
    Fn<&hbx_dec_mgr_load> load = &hbx_dec_mgr_load;
    Fn<&hbx_dec_mgr_load_error> load_error = &hbx_dec_mgr_load_error;
    Fn<&hbx_dec_mgr_get_reader> get_reader = &hbx_dec_mgr_get_reader;
    Fn<&hbx_dec_mgr_load_notice> load_notice = &hbx_dec_mgr_load_notice;

    Fn<&hbx_dec_mgr_add_user_datum> add_user_datum = &hbx_dec_mgr_add_user_datum;
    // Goes with free_user_data_id_list: replace both when the list is not the library's.
    Fn<&hbx_dec_mgr_get_user_data_id_list> get_user_data_id_list = &hbx_dec_mgr_get_user_data_id_list;
    Fn<&hbx_dec_mgr_free_user_data_id_list> free_user_data_id_list = &hbx_dec_mgr_free_user_data_id_list;
    Fn<&hbx_dec_mgr_get_user_datum> get_user_datum = &hbx_dec_mgr_get_user_datum;
    Fn<&hbx_dec_mgr_clear_user_data_list> clear_user_data_list = &hbx_dec_mgr_clear_user_data_list;
    Fn<&hbx_dec_mgr_reset_user_data_list> reset_user_data_list = &hbx_dec_mgr_reset_user_data_list;
};

} // namespace hbx::app

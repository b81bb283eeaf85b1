// The decode manager's C interface: each export checks its arguments, calls the core and maps
// whatever it throws to an error status through the one boundary guard.
#include "catalogue.h"
#include "decode_manager.h"
#include "dpm_reference.h"
#include "gs1_check.h"

#include <hbx/c_boundary.h>
#include <hbx/decmgr.h>

#include <cstdlib>
#include <cstring>
#include <new>

using hbx::guarded;
using hbx::guarded_void;
using hbx::decmgr::DecodeManager;

namespace {

// The cast checks nothing: h must come from hbx_dec_mgr_init. NULL stays NULL, so callers that
// dereference the result test the handle first.
DecodeManager *manager(void *h)
{
    return static_cast<DecodeManager *>(h);
}

// Runs body on the handle's manager; a NULL handle or a throw gives HBX_DEC_MGR_EINVAL.
template <class Body>
int with(void *h, Body &&body)
{
    if (!h)
        return HBX_DEC_MGR_EINVAL;
    // The lookup and the body both run inside the guard, so body may throw freely.
    return guarded(int(HBX_DEC_MGR_EINVAL), [&] { return body(*manager(h)); });
}

// Runs body on the code of the handle's manager; an index out of range gives HBX_DEC_MGR_EINVAL.
template <class Body>
int with_code(void *h, int32_t code, Body &&body)
{
    // Nesting in with() puts the NULL handle test and the guard around the index lookup too.
    return with(h, [&](DecodeManager &m) {
        // m.code gives NULL for an index it does not have, so body gets a reference and needs no
        // test of its own.
        const hbx::decmgr::Code *c = m.code(code);
        return c ? body(*c) : int(HBX_DEC_MGR_EINVAL);
    });
}

// The pixels of an image the manager holds (getter gives a vector or NULL) with their count.
template <class Getter>
uint16_t *pixels_of(void *h, uint32_t *pixel_count, Getter &&getter)
{
    // Cleared before any other test, so each path that returns NULL also leaves a count of 0.
    if (pixel_count)
        *pixel_count = 0;
    if (!h || !pixel_count)
        return nullptr;
    // The return type is spelled out because the lambda returns both nullptr and a pointer, which
    // could not be deduced as one type.
    return guarded(static_cast<uint16_t *>(nullptr), [&]() -> uint16_t * {
        std::vector<uint16_t> *px = getter(*manager(h));
        // An empty vector may still have a non-null data(), so emptiness is tested and reported as
        // NULL.
        if (!px || px->empty())
            return nullptr;
        *pixel_count = uint32_t(px->size());
        // Points into the manager's own vector. Nothing is copied, so the pointer lasts only until
        // that vector is resized or destroyed.
        return px->data();
    });
}

char *copy_text(const std::string &s)
{
    // Uses malloc because the matching free functions call std::free. The extra byte holds the
    // terminator.
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (!p)
        hbx::out_of_memory();
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A record and its texts in one allocation, freed with std::free: the texts follow the record.
template <class Record>
Record *record_with_texts(std::initializer_list<std::pair<const char **, const std::string *>> texts)
{
    // Each text needs its length plus a terminator. A 24-byte TDecMgrReportInfo with "Lot" and
    // ".txt" takes 24 + 4 + 5 = 33 bytes, the texts starting at offsets 24 and 28.
    size_t size = sizeof(Record);
    for (const auto &t : texts)
        size += t.second->size() + 1;
    // Zeroed, so padding and fields the caller does not set read as 0.
    auto *block = static_cast<char *>(std::calloc(1, size));
    if (!block)
        hbx::out_of_memory("calloc");
    auto *record = reinterpret_cast<Record *>(block);
    char *at = block + sizeof(Record);
    for (const auto &t : texts) {
        // The terminator is copied along. Texts are plain chars and need no alignment, so they can
        // follow each other directly.
        std::memcpy(at, t.second->c_str(), t.second->size() + 1);
        *t.first = at;
        at += t.second->size() + 1;
    }
    return record;
}

} // namespace

extern "C" {

int hbx_dec_mgr_init(void **handle, const char *ini_path)
{
    if (!handle)
        return HBX_DEC_MGR_EINVAL;
    *handle = nullptr;
    // Every return in this lambda is cast to int, since its return type is deduced and the bare
    // enum would not match where types are mixed.
    return guarded(int(HBX_DEC_MGR_EINVAL), [&] {
        // An empty result means the settings could not be used. *handle is already NULL by then,
        // so a failed init never leaves a stale handle behind.
        auto settings = DecodeManager::read_settings(ini_path);
        if (!settings)
            return int(HBX_DEC_MGR_EFILE);
        // If the constructor throws, nothing has been stored in *handle and the guard turns the
        // throw into a status.
        auto m = std::make_unique<DecodeManager>(std::move(*settings), hbx::decmgr::plugin_folder());
        *handle = m.release();
        return int(HBX_DEC_MGR_OK);
    });
}

void hbx_dec_mgr_free(void *h)
{
    // Deleting NULL does nothing, so no handle test is needed.
    guarded_void([&] { delete manager(h); });
}

int hbx_dec_mgr_get_version(void *h, TDecMgrVersion *version)
{
    if (!version)
        return HBX_DEC_MGR_EINVAL;
    // The version does not depend on the manager, but going through with() still rejects a NULL
    // handle.
    return with(h, [&](DecodeManager &) {
        *version = hbx::decmgr::library_version();
        return 0;
    });
}

int hbx_dec_mgr_set_lua_common_dir(void *h, const char *dir)
{
    if (!dir)
        return HBX_DEC_MGR_EINVAL;
    return with(h, [&](DecodeManager &m) {
        m.set_lua_common_dir(dir);
        return 0;
    });
}

int hbx_dec_mgr_set_metric(void *h, int32_t metric)
{
    return with(h, [&](DecodeManager &m) {
        m.set_metric(metric != 0);
        return 0;
    });
}

int hbx_dec_mgr_set_option(void *h, const char *plugin, const char *key, const char *value)
{
    if (!plugin || !key || !value)
        return HBX_DEC_MGR_EINVAL;
    // The manager's own status is passed straight on, as in the other exports that return its
    // result directly.
    return with(h, [&](DecodeManager &m) { return m.set_option(plugin, key, value); });
}

int hbx_dec_mgr_clear_codes(void *h)
{
    return with(h, [&](DecodeManager &m) {
        m.clear_codes();
        return 0;
    });
}

int hbx_dec_mgr_set_reader(void *h, const hbxr_info *info)
{
    if (!info)
        return HBX_DEC_MGR_EINVAL;
    return with(h, [&](DecodeManager &m) { return m.set_reader(*info); });
}

int hbx_dec_mgr_update_scan_metadata(void *h)
{
    return with(h, [&](DecodeManager &m) {
        m.update_scan_metadata();
        return 0;
    });
}

uint16_t *hbx_dec_mgr_get_image(void *h, uint32_t *pixel_count)
{
    // The caller writes the scan's pixels through this pointer, so it leads to the manager's live
    // image and not to a copy.
    return pixels_of(h, pixel_count, [](DecodeManager &m) { return &m.image(); });
}

int64_t hbx_dec_mgr_get_scan_time(void *h)
{
    if (!h)
        return HBX_DEC_MGR_EINVAL;
    return manager(h)->scan_time();
}

int hbx_dec_mgr_get_loaded_version(void *h, TDecMgrVersion *version)
{
    if (!version)
        return HBX_DEC_MGR_EINVAL;
    return with(h, [&](DecodeManager &m) {
        *version = m.loaded_version();
        return 0;
    });
}

int hbx_dec_mgr_get_platforminfo(void *h, TDecMgrPlatformInfo *info)
{
    if (!info)
        return HBX_DEC_MGR_EINVAL;
    // Only the struct of pointers is copied. The texts stay with the manager.
    return with(h, [&](DecodeManager &m) {
        *info = m.platform();
        return 0;
    });
}

int hbx_dec_mgr_set_locate_callback(void *h, TDecMgrLocateCallback cb, void *user)
{
    // cb is not tested, because NULL is the valid way to remove a callback.
    return with(h, [&](DecodeManager &m) {
        m.set_locate_callback(cb, user);
        return 0;
    });
}

int hbx_dec_mgr_set_continue_callback(void *h, TDecMgrContinueCallback cb, void *user)
{
    return with(h, [&](DecodeManager &m) {
        m.set_continue_callback(cb, user);
        return 0;
    });
}

int hbx_dec_mgr_decode(void *h, int32_t)
{
    // Both decode exports run the same core routine; the flag selects the direct part mark path.
    return with(h, [&](DecodeManager &m) { return m.decode(false); });
}

int hbx_dec_mgr_decode_dpm(void *h, int32_t)
{
    return with(h, [&](DecodeManager &m) { return m.decode(true); });
}

int hbx_dec_mgr_get_decode_info(void *h, TDecMgrDecodeInfo *info, int32_t code)
{
    if (!info)
        return HBX_DEC_MGR_EINVAL;
    return with_code(h, code, [&](const hbx::decmgr::Code &c) {
        *info = hbx::decmgr::decode_info(c);
        return 0;
    });
}

int hbx_dec_mgr_get_transmitted_msg(void *h, char *buf, int32_t size, int32_t code)
{
    if (!buf)
        return HBX_DEC_MGR_EINVAL;
    return with_code(h, code, [&](const hbx::decmgr::Code &c) {
        // The buffer must hold the message and its terminator; a short buffer gets nothing.
        if (size < 0 || size_t(size) < c.message.size() + 1)
            return int(HBX_DEC_MGR_EINVAL);
        // The test above checks the sign first, since -1 cast to size_t would be huge and pass as
        // large enough. A message of 5 characters needs a size of at least 6.
        std::memcpy(buf, c.message.data(), c.message.size());
        buf[c.message.size()] = '\0';
        return 0;
    });
}

int hbx_dec_mgr_get_code_at_point(void *h, const ipoint *point)
{
    if (!point)
        return HBX_DEC_MGR_EINVAL;
    // A hit packs two numbers: 2053 is (2 << 10) | 5, the outline with index 2 of code 5.
    return with(h, [&](DecodeManager &m) { return m.code_at_point(*point); });
}

const uint16_t *hbx_dec_mgr_get_dpm_image(void *h, int32_t code, uint32_t *pixel_count)
{
    // The index goes to the manager, and a NULL image from there comes back as NULL with a count
    // of 0.
    return pixels_of(h, pixel_count, [&](DecodeManager &m) { return m.dpm_image(code); });
}

int hbx_dec_mgr_dpm_image_adjust(img *dst, const img *src, const irect *roi)
{
    // dst must be a different struct, because the assignment at the end would overwrite the
    // source's own pixel pointer.
    if (!dst || !src || dst == src)
        return HBX_DEC_MGR_EINVAL;
    // Also makes the conversion of width and height to size_t below valid, as neither can be
    // negative.
    if (!src->data || src->width <= 0 || src->height <= 0)
        return HBX_DEC_MGR_ENOIMG;
    return guarded(int(HBX_DEC_MGR_EINVAL), [&] {
        // The gain is measured inside roi but applied to the whole image.
        const double gain = hbx::decmgr::dpm_gain(*src, roi);
        // Each factor is widened before multiplying, so the product is not computed in int.
        const size_t n = size_t(src->width) * size_t(src->height);
        // The result is built in a local, so dst keeps its old value if a step throws. Pixels dst
        // held before are not freed here.
        img out{};
        img_alloc(&out, src->width, src->height);
        hbx::decmgr::apply_gain({out.data, n}, {src->data, n}, gain);
        *dst = out;
        return 0;
    });
}

int hbx_dec_mgr_verify(void *h, int32_t code, int32_t aperture_um)
{
    // with_code hands out only a const Code, so calls that change a code pass its index to the
    // manager, which has to check it.
    return with(h, [&](DecodeManager &m) { return m.verify(code, aperture_um); });
}

int hbx_dec_mgr_least_aperture(void *h, int32_t *aperture_um)
{
    if (!aperture_um)
        return HBX_DEC_MGR_EINVAL;
    return with(h, [&](DecodeManager &m) {
        *aperture_um = m.least_aperture();
        return HBX_DEC_MGR_OK;
    });
}

int hbx_dec_mgr_get_param_list(void *h, THBXTopLevelParam *list, int32_t code)
{
    return with_code(h, code, [&](const hbx::decmgr::Code &c) {
        const auto entries = c.params.entries();
        // Callers ask twice: first with a NULL list for the count, then with an array of that
        // size. No size is passed in, so nothing here can check the array. The copy is shallow,
        // and pointers inside the entries still lead to the code's own data.
        if (list && !entries.empty())
            std::memcpy(list, entries.data(), entries.size_bytes());
        return int(entries.size());
    });
}

int hbx_dec_mgr_get_verification_info(void *h, TDecMgrVerificationInfo *info, int32_t code)
{
    if (!info)
        return HBX_DEC_MGR_EINVAL;
    return with_code(h, code, [&](const hbx::decmgr::Code &c) {
        *info = c.verification;
        return 0;
    });
}

int hbx_dec_mgr_set_pass_grade(void *h, int32_t code, double grade)
{
    // The index and the grade are both left to the manager to judge.
    return with(h, [&](DecodeManager &m) { return m.set_pass_grade(code, grade); });
}

int hbx_dec_mgr_plugin_info(void *h, TDecMgrPluginInfo **info, const char *name)
{
    if (!info || !name)
        return HBX_DEC_MGR_EINVAL;
    *info = nullptr;
    // *info was cleared first, so it stays NULL on each error path, and the caller never frees an
    // old pointer by mistake.
    return with(h, [&](DecodeManager &m) {
        hbx::decmgr::PluginInfoData d;
        const int rc = m.plugin_info(name, d);
        if (rc != 0)
            return rc;
        TDecMgrPluginInfo *p = nullptr;
        const char *title = nullptr, *description = nullptr;
        // The record does not exist until this call returns, so the text addresses are collected
        // in locals and stored in its fields afterwards.
        p = record_with_texts<TDecMgrPluginInfo>({{&title, &d.title}, {&description, &d.description}});
        p->Title = title;
        p->Description = description;
        p->DefaultOn = d.default_on ? 1 : 0;
        *info = p;
        return 0;
    });
}

void hbx_dec_mgr_free_plugin_info(void *, TDecMgrPluginInfo *info)
{
    // One free is enough, as the texts lie in the same block as the record. NULL is accepted and
    // the handle is not used.
    std::free(info);
}

int hbx_dec_mgr_plugin_recommend(void *h, int32_t *aperture_um, int32_t code, const char *name)
{
    if (!aperture_um || !name)
        return HBX_DEC_MGR_EINVAL;
    return with(h, [&](DecodeManager &m) {
        // Goes through a local, so *aperture_um changes only on success.
        int a = 0;
        const int rc = m.plugin_recommend(code, name, a);
        if (rc == 0)
            *aperture_um = a;
        return rc;
    });
}

int hbx_dec_mgr_plugin_result(void *h, TDecMgrPluginResult *result, int32_t code, const char *name, int32_t always)
{
    if (!result || !name)
        return HBX_DEC_MGR_EINVAL;
    // always is reduced to a bool here, and the manager fills *result itself.
    return with(h, [&](DecodeManager &m) { return m.plugin_result(code, name, always != 0, *result); });
}

int hbx_dec_mgr_add_plugin_result(void *h, int32_t code, const TDecMgrPluginResult *result)
{
    if (!result)
        return HBX_DEC_MGR_EINVAL;
    return with(h, [&](DecodeManager &m) { return m.add_plugin_result(code, *result); });
}

int hbx_dec_mgr_get_plugin_results(void *h, const TDecMgrPluginResult **results, int32_t code)
{
    if (!results)
        return HBX_DEC_MGR_EINVAL;
    *results = nullptr;
    return with_code(h, code, [&](const hbx::decmgr::Code &c) {
        // The caller gets a pointer to the code's own records. With none, it gets NULL and a count
        // of 0.
        const auto records = c.plugin_results.records();
        *results = records.empty() ? nullptr : records.data();
        return int(records.size());
    });
}

const char *hbx_dec_mgr_lua_error(void *h)
{
    // A NULL handle gives an empty literal, so the result can always be printed. Otherwise the
    // text belongs to the manager and must not be freed.
    return h ? manager(h)->lua_error().c_str() : "";
}

const char *hbx_dec_mgr_load_error(void *h)
{
    return h ? manager(h)->load_error().c_str() : "";
}

int hbx_dec_mgr_write_error(void *h)
{
    // Unlike the exports that return a status, a NULL handle gives 0 here, because the value is a
    // system error number and 0 stands for none.
    return h ? manager(h)->write_error() : 0;
}

int hbx_dec_mgr_report_info(void *h, TDecMgrReportInfo **info, const char *script, const char *templ)
{
    if (!info || !script)
        return HBX_DEC_MGR_EINVAL;
    *info = nullptr;
    return with(h, [&](DecodeManager &m) {
        hbx::decmgr::ReportInfoData d;
        // The manager fills plain strings in d. The C record is only allocated once that has
        // succeeded, so an error leaves nothing to free.
        const int rc = m.report_info(script, templ, d);
        if (rc != 0)
            return rc;
        const char *title = nullptr, *extension = nullptr;
        TDecMgrReportInfo *p = record_with_texts<TDecMgrReportInfo>({{&title, &d.title}, {&extension, &d.extension}});
        p->Title = title;
        // The field named Description carries the file extension.
        p->Description = extension;
        p->CanAppend = d.can_append ? 1 : 0;
        p->AllCodes = d.all_codes ? 1 : 0;
        *info = p;
        return 0;
    });
}

void hbx_dec_mgr_free_report_info(void *, TDecMgrReportInfo *info)
{
    std::free(info);
}

int hbx_dec_mgr_str_report(void *h, char **text, int32_t code, const char *script, const char *templ)
{
    if (!text || !script)
        return HBX_DEC_MGR_EINVAL;
    *text = nullptr;
    return with(h, [&](DecodeManager &m) {
        std::string out;
        // The report is built in a std::string first. Only a success is copied into malloc memory,
        // so *text stays NULL when the script fails.
        const int rc = m.str_report(code, script, templ, out);
        if (rc == 0)
            *text = copy_text(out);
        return rc;
    });
}

void hbx_dec_mgr_free_str_report(void *, char *text)
{
    std::free(text);
}

int hbx_dec_mgr_create_report(void *h, int32_t code, const char *script, const char *file, const char *templ,
                              int32_t append, int32_t replace)
{
    if (!script || !file)
        return HBX_DEC_MGR_EINVAL;
    // templ is passed on untested, because NULL means no template.
    return with(h, [&](DecodeManager &m) { return m.create_report(code, script, file, templ, append != 0, replace != 0); });
}

int hbx_dec_mgr_save(void *h, const char *file)
{
    if (!file)
        return HBX_DEC_MGR_EINVAL;
    return with(h, [&](DecodeManager &m) { return m.save(file); });
}

int hbx_dec_mgr_load(void *h, const char *file, int32_t what)
{
    if (!file)
        return HBX_DEC_MGR_EINVAL;
    // Any non-zero what asks for the codes and user data as well as the image.
    return with(h, [&](DecodeManager &m) { return m.load(file, what != 0); });
}

int hbx_dec_mgr_get_reader(void *h, hbxr_info *info)
{
    if (!info)
        return HBX_DEC_MGR_EINVAL;
    return with(h, [&](DecodeManager &m) {
        *info = m.reader();
        return 0;
    });
}

const char *hbx_dec_mgr_load_notice(void *h)
{
    return h ? manager(h)->load_notice().c_str() : "";
}

int hbx_dec_mgr_add_user_datum(void *h, const char *id, const char *title, const char *value, int32_t status,
                               const char *def, int32_t default_on_new, const char *pass_value,
                               const char *const *presets)
{
    // Accepted statuses are psPass (0) to psNA (3), so -1 and 4 are both refused, as is an empty
    // id.
    if (!id || !*id || status < psPass || status > psNA)
        return HBX_DEC_MGR_EINVAL;
    return with(h, [&](DecodeManager &m) {
        // The datum holds its own strings, so the caller may release its arguments after the call.
        hbx::decmgr::UserDatum d;
        d.id = id;
        // Building a std::string from NULL is undefined, so missing texts become empty ones.
        d.title = title ? title : "";
        d.value = value ? value : "";
        d.status = status;
        d.def = def ? def : "";
        d.default_on_new = default_on_new != 0;
        // Left unset for NULL, which keeps "no pass value" distinct from an empty one.
        if (pass_value)
            d.pass_value = pass_value;
        // Stops at the terminating NULL. A NULL presets array simply adds none.
        for (const char *const *p = presets; p && *p; ++p)
            d.presets.emplace_back(*p);
        m.user_data().add(std::move(d));
        return 0;
    });
}

char **hbx_dec_mgr_get_user_data_id_list(void *h)
{
    if (!h)
        return nullptr;
    return guarded(static_cast<char **>(nullptr), [&] {
        const std::vector<std::string> ids = manager(h)->user_data().ids();
        // One slot more than there are ids, and calloc leaves it NULL as the terminator: two ids
        // give three slots.
        char **out = static_cast<char **>(std::calloc(ids.size() + 1, sizeof(char *)));
        if (!out)
            hbx::out_of_memory("calloc");
        // Each id is a separate allocation, which the matching free function releases one by one.
        for (size_t i = 0; i < ids.size(); ++i)
            out[i] = copy_text(ids[i]);
        return out;
    });
}

void hbx_dec_mgr_free_user_data_id_list(void *, char **ids)
{
    // Relies on the NULL terminator to find the end, so the caller must not change the array. The
    // strings go first, as their addresses are stored in it. A NULL array skips the loop, and
    // freeing NULL does nothing.
    for (char **p = ids; p && *p; ++p)
        std::free(*p);
    std::free(ids);
}

int hbx_dec_mgr_get_user_datum(void *h, TDecMgrUserDatum *datum, const char *id)
{
    if (!datum || !id)
        return HBX_DEC_MGR_EINVAL;
    return with(h, [&](DecodeManager &m) {
        // Empty for an unknown id, in which case *datum is left untouched.
        const auto r = m.user_data().record(id);
        if (!r)
            return int(HBX_DEC_MGR_EINVAL);
        *datum = *r;
        return 0;
    });
}

int hbx_dec_mgr_clear_user_data_list(void *h)
{
    return with(h, [&](DecodeManager &m) {
        m.user_data().clear();
        return 0;
    });
}

int hbx_dec_mgr_reset_user_data_list(void *h)
{
    // Kept as a plain alias, so both entry points behave the same.
    return hbx_dec_mgr_clear_user_data_list(h);
}

int hbx_dec_mgr_gettext_conf(const char *domain, const char *folder)
{
    if (!domain || !folder)
        return HBX_DEC_MGR_EINVAL;
    // The catalogue belongs to the process and there is no handle, so the guard is called directly
    // instead of through with().
    return guarded(int(HBX_DEC_MGR_EINVAL), [&] {
        hbx::decmgr::configure_catalogue(domain, folder);
        return 0;
    });
}

int hbx_dec_mgr_gettext_set_lang(const char *language)
{
    if (!language)
        return HBX_DEC_MGR_EINVAL;
    return guarded(int(HBX_DEC_MGR_EINVAL), [&] {
        // The GS1 messages switch first, so they follow the new language even when select_language
        // returns an error.
        hbx::decmgr::gs1_set_language(language);
        return hbx::decmgr::select_language(language);
    });
}

} // extern "C"

// Shared by the interface tests: camera-like scenes of symbols made by zint, a decode-manager
// handle, and the hand-over of an image to it.
#pragma once

#include <hbx/decmgr.h>
#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>
#include <string>
#include <vector>

namespace decmgr_test {

namespace ht = hbx::test;

// GS1 input in the given number of columns (the width of a stacked symbol).
inline ht::SymbolOptions gs1_columns(int columns)
{
    ht::SymbolOptions o;
    o.input_mode = GS1_MODE;
    o.option_2 = columns;
    return o;
}

// The reader record of an image of this size: calibrated 0..65535, pixel size in micrometres.
inline hbxr_info reader_info(int width, int height, double pixel_um = 25)
{
    hbxr_info info{};
    info.width = uint16_t(width);
    info.height = uint16_t(height);
    info.max_width = info.width;
    info.max_height = info.height;
    info.pixel_size = pixel_um;
    info.wavelength = 625;
    info.pixel_min = 0;
    info.pixel_max = 65535;
    info.factory_time = 1;
    return info;
}

class Handle {
public:
    explicit Handle(const char *ini = nullptr) { status_ = hbx_dec_mgr_init(&h_, ini); }
    ~Handle() { hbx_dec_mgr_free(h_); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    operator void *() const { return h_; }
    int status() const { return status_; }

private:
    void *h_ = nullptr;
    int status_ = 0;
};

// Gives the image to h as the application does at the end of a scan.
inline void hand_over(void *h, const img &im, double pixel_um = 25)
{
    const hbxr_info info = reader_info(im.width, im.height, pixel_um);
    ASSERT_EQ(hbx_dec_mgr_set_reader(h, &info), 0);
    uint32_t count = 0;
    uint16_t *px = hbx_dec_mgr_get_image(h, &count);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(count, uint32_t(im.width) * uint32_t(im.height));
    std::memcpy(px, im.data, size_t(count) * sizeof *px);
    ASSERT_EQ(hbx_dec_mgr_update_scan_metadata(h), 0);
}

inline std::string message_of(void *h, int code)
{
    TDecMgrDecodeInfo info{};
    if (hbx_dec_mgr_get_decode_info(h, &info, code) != 0)
        return "<no code>";
    std::string m(size_t(info.MessageLength) + 1, '\0');
    if (hbx_dec_mgr_get_transmitted_msg(h, m.data(), int32_t(m.size()), code) != 0)
        return "<no message>";
    m.pop_back();
    return m;
}

// The messages of every code a decode of `image` gives (codes located but not decoded give none; a
// linear one is named "Not decoded", sub-symbology 0, never for what a failed read took it for).
inline std::vector<std::string> messages_of(const img &image, double pixel_um)
{
    Handle h;
    EXPECT_EQ(h.status(), 0);
    hand_over(h, image, pixel_um);
    std::vector<std::string> out;
    const int n = hbx_dec_mgr_decode(h, 0);
    for (int i = 0; i < n; ++i) {
        TDecMgrDecodeInfo d{};
        EXPECT_EQ(hbx_dec_mgr_get_decode_info(h, &d, i), 0);
        if (d.MessageLength > 0) {
            out.push_back(message_of(h, i));
        } else if (d.Family == hbx_family_linear || d.Family == hbx_family_pdf417) {
            EXPECT_EQ(d.SubType, 0) << "a linear code located but not decoded, named by a sub-symbology";
        }
    }
    return out;
}

// Code `code` of h verified at the aperture its decode recommends: its verification record.
inline TDecMgrVerificationInfo verified(void *h, int code)
{
    TDecMgrDecodeInfo d{};
    EXPECT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
    EXPECT_EQ(hbx_dec_mgr_verify(h, code, d.RecommendedAperture), 0);
    TDecMgrVerificationInfo v{};
    EXPECT_EQ(hbx_dec_mgr_get_verification_info(h, &v, code), 0);
    return v;
}

inline std::vector<THBXTopLevelParam> params_of(void *h, int code)
{
    const int n = hbx_dec_mgr_get_param_list(h, nullptr, code);
    std::vector<THBXTopLevelParam> list(size_t(n > 0 ? n : 0));
    if (n > 0) {
        EXPECT_EQ(hbx_dec_mgr_get_param_list(h, list.data(), code), n);
    }
    return list;
}

inline const hbx_param *find_param(const std::vector<THBXTopLevelParam> &list, int id)
{
    for (const THBXTopLevelParam &e : list)
        if (e.param.id == id)
            return &e.param;
    return nullptr;
}

// The grade of an "iso" parameter as a double; -1 when it has none.
inline double grade_of(const hbx_param *p)
{
    if (!p || p->kind != hbx_kind_iso || !p->p.iso.has_grade)
        return -1;
    return p->p.iso.grade.type == hbx_type_int ? p->p.iso.grade.u.i : p->p.iso.grade.u.d.value;
}

// The three symbols of the interface tests on a 1280 x 960 frame at 25 micrometres per pixel, seven
// pixels per module (an X dimension of 175 micrometres).
struct ThreeSymbols {
    static constexpr const char *kGs1 = "[01]09506000134352[17]491231[10]ABC123";
    static constexpr const char *kGs1Message = "\\1010950600013435217491231" "10ABC123";
    static constexpr const char *kBackslash = "C:\\dir";
    static constexpr const char *kBackslashMessage = "C:\\\\dir";
    static constexpr const char *kQr = "QR Code 0123456789";

    ht::Symbol gs1 = ht::make_symbol(BARCODE_DATAMATRIX, kGs1, {.input_mode = GS1_MODE});
    ht::Symbol backslash = ht::make_symbol(BARCODE_DATAMATRIX, kBackslash);
    ht::Symbol qr = ht::make_symbol(BARCODE_QRCODE, kQr);
    ht::Rendered rendered;

    explicit ThreeSymbols(double blur = 0.6, double noise = 300)
    {
        ht::Scene scene;
        scene.width = 1280;
        scene.height = 960;
        scene.blur_sigma = blur;
        scene.noise_sigma = noise;
        scene.supersample = 3; // enough for module edges; the frame is large
        ht::Placement a, b, c;
        a.ppm = b.ppm = c.ppm = 7;
        a.cx = 300, a.cy = 280;
        b.cx = 950, b.cy = 300, b.angle_deg = 12;
        c.cx = 620, c.cy = 680, c.angle_deg = -5;
        rendered = ht::render(scene, {{&gs1, a}, {&backslash, b}, {&qr, c}});
    }
    const img &image() const { return *rendered.image.get(); }
};

} // namespace decmgr_test

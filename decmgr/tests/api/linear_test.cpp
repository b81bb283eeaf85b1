// The linear path: hbxlinear.so searches the frame after the 2D plug-ins, so one frame holding a
// Data Matrix, a QR Code and an EAN-13 symbol gives three codes with their messages and outlines.
#include "scan_fixture.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <hbx/img.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

struct Mixed {
    ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, "DM 0815");
    ht::Symbol qr = ht::make_symbol(BARCODE_QRCODE, "QR 4711");
    ht::Symbol ean = ht::make_symbol(BARCODE_EANX, "590123412345");
    ht::Rendered rendered;
    Mixed()
    {
        ht::Scene scene;
        scene.width = 1280, scene.height = 960;
        scene.blur_sigma = 0.7, scene.noise_sigma = 300, scene.supersample = 3;
        ht::Placement a, b, c;
        a.ppm = b.ppm = 6;
        a.cx = 250, a.cy = 240;
        b.cx = 1000, b.cy = 260, b.angle_deg = 8;
        c.ppm = 4, c.cx = 640, c.cy = 640, c.angle_deg = 45, c.quiet_zone = 12;
        rendered = ht::render(scene, {{&dm, a}, {&qr, b}, {&ean, c}});
    }
};

} // namespace

TEST(LinearPath, ThreeKindsInOneFrame)
{
    const Mixed scene;
    Handle h;
    ASSERT_EQ(h.status(), 0);
    // 82.5 um pixels: the EAN-13 symbol's 4 pixels per module are 330 um. (The Data Matrix search
    // takes most of the time: it spends long on the bars of a linear symbol.)
    hand_over(h, *scene.rendered.image.get(), 82.5);
    ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 3);
    int linear = -1;
    for (int code = 0; code < 3; ++code) {
        TDecMgrDecodeInfo d{};
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
        const std::string message = message_of(h, code);
        SCOPED_TRACE(message);
        if (d.Kind == HBX_DEC_MGR_KIND_DATAMATRIX)
            EXPECT_EQ(message, "DM 0815");
        else if (d.Kind == HBX_DEC_MGR_KIND_QR)
            EXPECT_EQ(message, "QR 4711");
        else if (d.Kind == HBX_DEC_MGR_KIND_LINEAR)
            linear = code;
        else
            ADD_FAILURE() << "kind " << d.Kind;
    }
    ASSERT_GE(linear, 0);
    TDecMgrDecodeInfo d{};
    ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, linear), 0);
    EXPECT_EQ(message_of(h, linear), "5901234123457");
    EXPECT_EQ(d.Family, 2);
    EXPECT_NEAR(d.ModuleSize, 330, 330 * 0.05);
    EXPECT_GT(d.RecommendedAperture, 0);
    ASSERT_EQ(d.QuadCount, 1);
    // The outline holds the symbol's middle and lies around the symbol's centre.
    const ht::Geometry &g = scene.rendered.geometry[2];
    for (double u : {2.0, g.cols / 2.0, g.cols - 2.0}) {
        const struct dpoint p = g.to_image(u, g.height / 2);
        EXPECT_TRUE(xy_in_iquad(p.x, p.y, &d.Quads[0])) << u;
    }
    // The code at the symbol's centre is the linear one.
    const struct dpoint centre = g.to_image(g.cols / 2.0, g.height / 2);
    const ipoint at{int32_t(centre.x), int32_t(centre.y)};
    EXPECT_EQ(hbx_dec_mgr_get_code_at_point(h, &at), linear);

    // Verified, every code comes with its parameter list; the linear one with the library's tree.
    for (int code = 0; code < 3; ++code) {
        TDecMgrDecodeInfo info{};
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &info, code), 0);
        SCOPED_TRACE(message_of(h, code));
        ASSERT_EQ(hbx_dec_mgr_verify(h, code, info.RecommendedAperture > 0 ? info.RecommendedAperture : 150), 0);
        TDecMgrVerificationInfo v{};
        ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, code), 0);
        EXPECT_EQ(v.Graded, 1);
        const auto list = params_of(h, code);
        EXPECT_GT(list.size(), 10u);
        const hbx_param *overall = find_param(list, hbx_param_overall);
        ASSERT_NE(overall, nullptr);
        EXPECT_DOUBLE_EQ(grade_of(overall), v.Grade);
    }
    const auto list = params_of(h, linear);
    TDecMgrVerificationInfo v{};
    ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, linear), 0);
    EXPECT_GE(v.Grade, 3.0); // a sharp render, a little blurred and noisy
    EXPECT_EQ(list.front().category, hbx_category_iso);
    const hbx_param *x = find_param(list, hbx_param_xdim);
    ASSERT_NE(x, nullptr);
    EXPECT_NEAR(x->p.dim.value.u.d.value, 330, 330 * 0.05);
    const hbx_param *scans = find_param(list, hbx_param_individual_scans);
    ASSERT_NE(scans, nullptr);
    EXPECT_GE(scans->child_count, 5);
    // Each scan lies across the symbol, and its characters inside the outline; its profile reaches
    // past both required quiet zones (11 and 7 modules of 4 pixels; the symbol is 95 modules).
    for (int s = 0; s < scans->child_count; ++s) {
        const hbx_param &info = scans->children[s];
        EXPECT_EQ(info.instance, s + 1);
        const hbx_param *chars = nullptr, *srp = nullptr;
        for (int k = 0; k < info.child_count; ++k) {
            if (info.children[k].id == hbx_param_encodation)
                chars = &info.children[k];
            if (info.children[k].id == hbx_param_srp)
                srp = &info.children[k];
        }
        ASSERT_NE(srp, nullptr);
        ASSERT_EQ(srp->kind, hbx_kind_double_array);
        EXPECT_GT(srp->p.double_array.ref_index, 11 * 4 + 8) << "scan " << s;
        EXPECT_GT(srp->p.double_array.count - (srp->p.double_array.ref_index + 95 * 4), 7 * 4 + 8) << "scan " << s;
        ASSERT_NE(chars, nullptr);
        ASSERT_EQ(chars->child_count, 15);
        for (int k = 0; k < chars->child_count; ++k) {
            const iquad &q = reinterpret_cast<const iquad &>(chars->children[k].location.area);
            const double cx = (q.p[0].x + q.p[2].x) / 2.0, cy = (q.p[0].y + q.p[2].y) / 2.0;
            EXPECT_TRUE(xy_in_iquad(cx, cy, &d.Quads[0])) << "scan " << s << " character " << k;
        }
    }
    const hbx_param *text = find_param(list, hbx_param_encodation);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->child_count, 15);
    // The start guard, then the first digit of the left half (the leading 5 is in its parities).
    EXPECT_EQ(std::string(text->children[0].p.string.text), "<||");
    EXPECT_EQ(text->children[1].p.string.text[0], '9');
}

namespace {

// A pharmacode at 75 um pixels, slightly turned, blurred and noisy, with 7 mm of light beside it.
ht::Rendered shoot_pharmacode(const ht::Symbol &symbol, double module_um)
{
    ht::Scene scene;
    scene.width = 640, scene.height = 360;
    scene.blur_sigma = 0.8, scene.noise_sigma = 400, scene.supersample = 3;
    ht::Placement p;
    p.ppm = module_um / 75;
    p.quiet_zone = 7000 / module_um;
    p.cx = 320, p.cy = 180, p.angle_deg = 3;
    return ht::render(scene, {{&symbol, p}});
}

// A pharmacode drawn from its element widths in micrometres (bar, space, bar, ...), 8 mm tall: the
// widths zint does not make.
ht::Rendered drawn_pharmacode(const std::vector<int> &widths_um)
{
    constexpr int kUnit = 20; // micrometres per drawn module
    std::vector<int> modules;
    for (int w : widths_um)
        modules.push_back(w / kUnit);
    return shoot_pharmacode(ht::bar_row_symbol(modules, 8000.0 / kUnit), kUnit);
}

// The one code of the image, decoded and verified with the aperture given.
void decode_and_verify(void *h, const ht::Rendered &r, int aperture_um)
{
    hand_over(h, *r.image.get(), 75);
    ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 1);
    ASSERT_EQ(hbx_dec_mgr_verify(h, 0, aperture_um), 0);
}

// The "Status" line of the code's text report: the verdict of a code without a grade.
std::string reported_status(void *h)
{
    char *text = nullptr;
    const std::string script = (staged_scripts() / "reports" / "text-report.lua").string();
    EXPECT_EQ(hbx_dec_mgr_str_report(h, &text, 0, script.c_str(), nullptr), 0);
    const std::string report = text ? text : "";
    hbx_dec_mgr_free_str_report(h, text);
    const size_t at = report.find("\nStatus:");
    if (at == std::string::npos || report.find("Not graded") == std::string::npos)
        return "<none in: " + report + ">";
    const size_t from = report.find_first_not_of(' ', at + 8);
    return report.substr(from, report.find('\n', from) - from);
}

std::vector<int> ids_of(const std::vector<THBXTopLevelParam> &list)
{
    std::vector<int> ids;
    for (const THBXTopLevelParam &e : list)
        ids.push_back(e.param.id);
    return ids;
}

} // namespace

// A pharmacode, found by the linear plug-in, is a Laetus code: family 5, its type as the sub-type
// and its value as the message, the narrow bar as its module and the finder's Laetus aperture as its
// own. Verified, it is not graded: it passes by its widths, quiet zones and structure, and its list
// holds the reads, gain, ratio, mean widths, quiet zones and each element's width and reflectance.
TEST(LinearPath, PharmacodeIsALaetusCode)
{
    const ht::Symbol pharma = ht::make_symbol(BARCODE_PHARMA, "1234");
    const ht::Rendered r = shoot_pharmacode(pharma, 500); // zint's narrow bar of one module at 0.5 mm
    Handle h;
    ASSERT_EQ(h.status(), 0);
    hand_over(h, *r.image.get(), 75);
    ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 1);
    TDecMgrDecodeInfo d{};
    ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, 0), 0);
    EXPECT_EQ(d.Kind, HBX_DEC_MGR_KIND_LINEAR);
    EXPECT_EQ(d.Family, 5);
    EXPECT_EQ(d.SubType, 0); // standard
    EXPECT_EQ(message_of(h, 0), "1234");
    EXPECT_NEAR(d.ModuleSize, 500, 75);
    EXPECT_EQ(d.RecommendedAperture, 150);
    ASSERT_EQ(d.QuadCount, 1);
    const ht::Geometry &g = r.geometry[0];
    const struct dpoint centre = g.to_image(g.cols / 2.0, g.height / 2);
    EXPECT_TRUE(xy_in_iquad(centre.x, centre.y, &d.Quads[0]));

    // Measured through the finder's aperture, whatever aperture is asked for.
    ASSERT_EQ(hbx_dec_mgr_verify(h, 0, 250), 0);
    TDecMgrVerificationInfo v{};
    ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, 0), 0);
    EXPECT_EQ(v.Graded, 0);
    EXPECT_EQ(v.Grade, -1);
    EXPECT_EQ(v.Aperture, 150);
    EXPECT_EQ(v.FailReason, hbx_status_pass);
    EXPECT_EQ(reported_status(h), "Pass");
    const auto list = params_of(h, 0);
    // No wide spaces, no structure fault: 11 entries, the element arrays on the details page.
    EXPECT_EQ(ids_of(list), (std::vector<int>{hbx_param_laetus_standard_read, hbx_param_laetus_inverted_read,
                                              hbx_param_gain, hbx_param_ratio, hbx_param_narrow_bar,
                                              hbx_param_wide_bar, hbx_param_narrow_space, hbx_param_left_qz,
                                              hbx_param_right_qz, hbx_param_element_width, hbx_param_reflectance}));
    ASSERT_EQ(list.size(), 11u);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].category, i < 9 ? hbx_category_general : hbx_category_details) << i;
    EXPECT_EQ(list[0].param.p.base.u.i, 1234);
    const hbx_param &narrow = list[4].param;
    EXPECT_NEAR(narrow.p.dim.value.u.d.value, 500, 60);
    EXPECT_EQ(narrow.p.dim.status, hbx_status_pass);
    EXPECT_EQ(list[3].param.p.dim.value.u.d.value > 2.5, true); // 3:1 bars
    // Each element is located inside the code's outline with its quiet zones.
    const hbx_param &widths = list[9].param;
    ASSERT_GT(widths.child_count, 2 * 7);
    for (int i = 1; i + 1 < widths.child_count; ++i) {
        const hbx_param &e = widths.children[i];
        EXPECT_EQ(e.p.dim.status, hbx_status_pass) << i;
        const iquad &q = reinterpret_cast<const iquad &>(e.location.area);
        EXPECT_TRUE(xy_in_iquad((q.p[0].x + q.p[2].x) / 2.0, (q.p[0].y + q.p[2].y) / 2.0, &d.Quads[0])) << i;
    }
}

// The parameter list's shape and the code's status follow the pharmacode: bars too narrow for their
// type fail it with the narrow-bar entry failing; two trailing wide spaces add the wide-space width
// and count (13 entries); four of them are a structure fault (14 entries), which fails the code.
// Without a Laetus aperture of its own the code takes the aperture given; one out of range is the
// finder's default.
TEST(LinearPath, PharmacodeVerdicts)
{
    struct Case {
        const char *name;
        std::vector<int> widths; // micrometres: bar, space, bar, ...
        const char *settings;    // the "laetus" section
        const char *message;
        int fail_reason;
        int narrow_bar; // the mean narrow bar's status
        std::vector<int> ids;
        int aperture; // of the verification record, asked for with 250
    };
    const std::vector<int> means{hbx_param_laetus_standard_read, hbx_param_laetus_inverted_read, hbx_param_gain,
                                 hbx_param_ratio,   hbx_param_narrow_bar, hbx_param_wide_bar, hbx_param_narrow_space};
    const auto with = [&](std::vector<int> more) {
        std::vector<int> ids = means;
        ids.insert(ids.end(), more.begin(), more.end());
        return ids;
    };
    std::vector<Case> cases = {
        // Narrow bars of 320 um beside standard wide bars and spaces: a standard code whose narrow
        // bars fail (400 um at least).
        {"narrow bars too narrow",
         {320, 1700, 2000, 1700, 320, 1700, 2000, 1700, 320},
         "",
         "41",
         hbx_status_fail,
         hbx_status_fail,
         with({hbx_param_left_qz, hbx_param_right_qz, hbx_param_element_width, hbx_param_reflectance}),
         150},
        {"two wide spaces",
         {500, 1000, 1500, 1000, 500, 1500, 1500, 1500, 1500},
         "",
         "42",
         hbx_status_pass,
         hbx_status_pass,
         with({hbx_param_wide_space, hbx_param_wide_space_count, hbx_param_left_qz, hbx_param_right_qz,
               hbx_param_element_width, hbx_param_reflectance}),
         150},
        {"four wide spaces: a structure fault",
         {500, 1000, 500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500},
         "max_auto_wide=4\naperture=0\n",
         "78",
         hbx_status_fail,
         hbx_status_pass,
         with({hbx_param_wide_space, hbx_param_wide_space_count, hbx_param_left_qz, hbx_param_right_qz,
               hbx_param_structure, hbx_param_element_width, hbx_param_reflectance}),
         250},
    };
    // Beyond its range the finder keeps its default aperture, and so does the code: a scan with a
    // 50 mm aperture would not load again.
    Case out_of_range = cases[1];
    out_of_range.name = "aperture out of range";
    out_of_range.settings = "aperture=50000\n";
    cases.push_back(out_of_range);
    const TempDir dir("hbx_decmgr_laetus");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "decode.ini", std::string("[laetus]\n") + c.settings);
        Handle h((dir / "decode.ini").c_str());
        ASSERT_EQ(h.status(), 0);
        decode_and_verify(h, drawn_pharmacode(c.widths), 250);
        EXPECT_EQ(message_of(h, 0), c.message);
        TDecMgrVerificationInfo v{};
        ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, 0), 0);
        EXPECT_EQ(v.Graded, 0);
        EXPECT_EQ(v.FailReason, c.fail_reason);
        EXPECT_EQ(reported_status(h), c.fail_reason == hbx_status_pass ? "Pass" : "Fail");
        EXPECT_EQ(v.Aperture, c.aperture);
        const auto list = params_of(h, 0);
        EXPECT_EQ(ids_of(list), c.ids);
        const hbx_param *narrow = find_param(list, hbx_param_narrow_bar);
        ASSERT_NE(narrow, nullptr);
        EXPECT_EQ(narrow->p.dim.status, c.narrow_bar);
        if (const hbx_param *count = find_param(list, hbx_param_wide_space_count)) {
            EXPECT_EQ(count->p.base.u.i, c.ids.size() == 13 ? 2 : 4);
        }
        if (const hbx_param *structure = find_param(list, hbx_param_structure)) {
            ASSERT_EQ(structure->child_count, 1); // more than three wide spaces
            EXPECT_EQ(structure->children[0].id, hbx_param_wide_space_count);
        }
    }
}

// The pharmacode sample scene (a microcode, 0.25 mm narrow bars, at 15 um pixels) decoded with Laetus
// apertures over the setting's range: up to 3 mm it reads "123"; wider apertures spread over its
// narrow bars until they vanish into the quiet zone beside them (it read "30", four wide bars, at 7
// mm), and a code whose elements an aperture may hide is no read: "123" or nothing, never a value
// the code does not hold.
TEST(LinearPath, PharmacodeSampleOverTheApertureRange)
{
    const std::string scene = std::string(HBX_SOURCE_DIR) + "/samples/pharmacode.png";
    const TempDir dir("hbx_decmgr_laetus_aperture");
    for (const auto &[aperture, must_read] : {std::pair{"", true}, std::pair{"aperture=3000\n", true},
                                         std::pair{"aperture=4000\n", false}, std::pair{"aperture=7000\n", false},
                                         std::pair{"aperture=10000\n", false}}) {
        SCOPED_TRACE(aperture);
        write_file(dir / "decode.ini", std::string("[laetus]\n") + aperture);
        Handle h((dir / "decode.ini").c_str());
        ASSERT_EQ(h.status(), 0);
        ASSERT_EQ(hbx_dec_mgr_load(h, scene.c_str(), 0), 0);
        const int n = hbx_dec_mgr_decode(h, 0);
        ASSERT_EQ(n, must_read ? 1 : std::min(n, 1));
        if (n == 1) {
            EXPECT_EQ(message_of(h, 0), "123");
        }
    }
}

namespace {

// A symbol of 4 pixels a module printed with quiet zones of `zone` modules and dark print 30 pixels
// wide right beside them, in the middle of a 960 x 480 scene.
ht::Rendered between_dark_print(const ht::Symbol &code, double blur_sigma, double noise_sigma, bool symbol_first,
                                double zone = 3)
{
    constexpr double kPpm = 4, kPrint = 30;
    const double half = code.cols * kPpm / 2 + zone * kPpm + kPrint / 2; // from the symbol's centre to the print's
    const ht::Symbol print = ht::bar_row_symbol({1}, code.height() * kPpm / kPrint);
    ht::Placement left, right, symbol;
    left.ppm = right.ppm = kPrint;
    left.quiet_zone = right.quiet_zone = 0;
    left.cx = 480 - half, right.cx = 480 + half;
    left.cy = right.cy = symbol.cy = 240;
    symbol.cx = 480, symbol.ppm = kPpm, symbol.quiet_zone = zone;
    ht::Scene scene;
    scene.width = 960, scene.height = 480;
    scene.blur_sigma = blur_sigma, scene.noise_sigma = noise_sigma, scene.supersample = 3;
    if (symbol_first)
        return ht::render(scene, {{&code, symbol}, {&print, left}, {&print, right}});
    return ht::render(scene, {{&print, left}, {&print, right}, {&code, symbol}});
}

} // namespace

// A Code 128 symbol printed with 3-module quiet zones and dark print 30 pixels wide right beside
// them: the print, the quiet zones and the symbol's bars look like one long pharmacode (dark runs
// of allowed widths between light surround). A pharmacode has at most 16 bars, so that is none: the
// frame gives the Code 128 alone.
TEST(LinearPath, SymbolBetweenDarkPrintIsNoPharmacode)
{
    constexpr double kPixelUm = 80; // 4 pixels a module of 320 um
    const ht::Symbol code = ht::make_symbol(BARCODE_CODE128, "LOT 4711-B");
    const ht::Rendered r = between_dark_print(code, 0.8, 400, true);

    Handle h;
    ASSERT_EQ(h.status(), 0);
    hand_over(h, *r.image.get(), kPixelUm);
    const int n = hbx_dec_mgr_decode(h, 0);
    EXPECT_EQ(n, 1) << "the symbol, read in spite of its narrow quiet zones, and nothing else";
    for (int i = 0; i < n; ++i) {
        TDecMgrDecodeInfo d{};
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, i), 0);
        EXPECT_NE(d.Family, 5) << message_of(h, i);
        EXPECT_EQ(message_of(h, i), "LOT 4711-B");
    }
}

namespace {

struct StackedCase {
    const char *name;
    int barcode;
    const char *data;
    ht::SymbolOptions options;
    int kind;
    const char *message;
    int parts;           // outlines of the code: one per row of a stacked DataBar, one for PDF417
    uint16_t dark;       // print reflectance of the bars
    int contrast;        // symbol contrast grade (letter) the print gives: the overall grade's limit
};

// The combined ISO grades a scan's overall grade is the least of.
constexpr int kScanGrades[] = {hbx_param_rmin,    hbx_param_symbol_contrast, hbx_param_edge_contrast,
                               hbx_param_modulation, hbx_param_defects,      hbx_param_decodability,
                               hbx_param_decode};

double child_grade(const hbx_param &p, int i) { return grade_of(&p.children[i]); }

// The measured value of an "iso" parameter; -1 when it has none.
double value_of(const hbx_param *p)
{
    if (!p || p->kind != hbx_kind_iso || !p->p.iso.has_value)
        return -1;
    return p->p.iso.value.type == hbx_type_int ? p->p.iso.value.u.i : p->p.iso.value.u.d.value;
}

} // namespace

namespace {

// The scans of a verified linear code, as its parameter list gives them.
std::vector<const hbx_param *> scans_of(const std::vector<THBXTopLevelParam> &list)
{
    std::vector<const hbx_param *> out;
    if (const hbx_param *scans = find_param(list, hbx_param_individual_scans))
        for (int s = 0; s < scans->child_count; ++s)
            out.push_back(&scans->children[s]);
    return out;
}

const hbx_param *child(const hbx_param &p, int id)
{
    for (int k = 0; k < p.child_count; ++k)
        if (p.children[k].id == id)
            return &p.children[k];
    return nullptr;
}

bool names_flag(const hbx_param &scan, const char *name)
{
    for (int k = 0; k < scan.child_count; ++k) {
        const hbx_param &c = scan.children[k];
        if (c.id == hbx_param_structure && c.kind == hbx_kind_string && std::string(c.p.string.text) == name)
            return true;
    }
    return false;
}

// The code of the frame whose message is `message`, or -1.
int code_with(void *h, int codes, const std::string &message)
{
    for (int code = 0; code < codes; ++code)
        if (message_of(h, code) == message)
            return code;
    return -1;
}

} // namespace

// A PDF417 symbol and DataBar Expanded Stacked symbols, verified: scan lines cross every row, the
// rows read along them join into the code's message, and the library's parameter tree grades the
// symbol. A clean print decodes (A) on every scan; the overall grade lies within the scans' own
// overall grades (their mean, or the worst row's) and is no better than any combined grade, so grey
// bars (symbol contrast 43 %, C) give the symbol contrast's grade. A PDF417 symbol also reads every codeword of its rows (yield
// 100 %) and leaves its error correction unused, both graded A and both bounding the overall grade.
TEST(LinearPath, StackedSymbolsGradedThroughEveryRow)
{
    constexpr uint16_t kBlack = 6000, kGrey = 24000; // on light 52000 of 65535
    const std::vector<StackedCase> cases = {
        {"PDF417", BARCODE_PDF417, "PDF417 graded row by row", {}, HBX_DEC_MGR_KIND_PDF417,
         "PDF417 graded row by row", 1, kBlack, 4},
        {"MicroPDF417", BARCODE_MICROPDF417, "MicroPDF417 graded", {}, HBX_DEC_MGR_KIND_PDF417, "MicroPDF417 graded",
         1, kBlack, 4},
        {"PDF417, grey bars", BARCODE_PDF417, "PDF417 graded row by row", {}, HBX_DEC_MGR_KIND_PDF417,
         "PDF417 graded row by row", 1, kGrey, 2},
        {"DataBar Expanded Stacked, 2 rows", BARCODE_DBAR_EXPSTK, "[01]98898765432106[3103]001750",
         gs1_columns(2), HBX_DEC_MGR_KIND_LINEAR, "01988987654321063103001750", 2, kBlack, 4},
        {"DataBar Expanded Stacked, 3 rows", BARCODE_DBAR_EXPSTK, "[01]98898765432106[10]ABCD1234[21]XYZ9",
         gs1_columns(3), HBX_DEC_MGR_KIND_LINEAR, "019889876543210610ABCD1234\\121XYZ9", 3, kBlack, 4},
        {"DataBar Expanded Stacked, 2 rows, grey bars", BARCODE_DBAR_EXPSTK, "[01]98898765432106[3103]001750",
         gs1_columns(2), HBX_DEC_MGR_KIND_LINEAR, "01988987654321063103001750", 2, kGrey, 2},
    };
    for (const StackedCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ht::Symbol symbol = ht::make_symbol(c.barcode, c.data, c.options);
        ht::Scene scene;
        scene.width = 960, scene.height = 720;
        scene.blur_sigma = 0.6, scene.noise_sigma = 300, scene.supersample = 3;
        ht::Placement p;
        p.ppm = 4, p.cx = 480, p.cy = 360, p.angle_deg = 4, p.quiet_zone = 12, p.dark = c.dark;
        const ht::Rendered r = ht::render(scene, {{&symbol, p}});
        Handle h;
        ASSERT_EQ(h.status(), 0);
        hand_over(h, *r.image.get(), 82.5); // 330 um modules
        ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 1);
        TDecMgrDecodeInfo d{};
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, 0), 0);
        EXPECT_EQ(d.Kind, c.kind);
        EXPECT_EQ(message_of(h, 0), c.message);
        EXPECT_EQ(d.QuadCount, c.parts);

        ASSERT_EQ(hbx_dec_mgr_verify(h, 0, d.RecommendedAperture > 0 ? d.RecommendedAperture : 150), 0);
        TDecMgrVerificationInfo v{};
        ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, 0), 0);
        ASSERT_EQ(v.Graded, 1);
        const auto list = params_of(h, 0);
        const hbx_param *overall = find_param(list, hbx_param_overall);
        ASSERT_NE(overall, nullptr);
        EXPECT_DOUBLE_EQ(grade_of(overall), v.Grade);
        const hbx_param *contrast = find_param(list, hbx_param_symbol_contrast);
        ASSERT_NE(contrast, nullptr);
        EXPECT_EQ(int(grade_of(contrast)), c.contrast);
        EXPECT_DOUBLE_EQ(v.Grade, grade_of(contrast)); // every other parameter grades A

        // Each scan is a child of the overall grade; every one of them decodes (A).
        ASSERT_GE(overall->child_count, 2 * c.parts);
        double lowest = 4, highest = 0;
        for (int s = 0; s < overall->child_count; ++s) {
            lowest = std::min(lowest, child_grade(*overall, s));
            highest = std::max(highest, child_grade(*overall, s));
        }
        EXPECT_GE(grade_of(overall), lowest);
        EXPECT_LE(grade_of(overall), highest);
        const hbx_param *decode = find_param(list, hbx_param_decode);
        ASSERT_NE(decode, nullptr);
        EXPECT_EQ(grade_of(decode), 4);
        ASSERT_EQ(decode->child_count, overall->child_count);
        for (int s = 0; s < decode->child_count; ++s)
            EXPECT_EQ(child_grade(*decode, s), 4) << "scan " << s;
        for (const int id : kScanGrades) {
            const hbx_param *g = find_param(list, id);
            ASSERT_NE(g, nullptr) << id;
            EXPECT_LE(grade_of(overall), grade_of(g)) << id;
        }

        const hbx_param *yield = find_param(list, hbx_param_codeword_yield);
        const hbx_param *unused = find_param(list, hbx_param_unused_error_correction);
        if (c.kind != HBX_DEC_MGR_KIND_PDF417) {
            EXPECT_EQ(yield, nullptr);
            continue;
        }
        ASSERT_NE(yield, nullptr);
        ASSERT_NE(unused, nullptr);
        EXPECT_EQ(value_of(yield), 100);
        EXPECT_EQ(value_of(unused), 100);
        EXPECT_EQ(grade_of(yield), 4);
        EXPECT_EQ(grade_of(unused), 4);
    }
}

// Symbols (X = 320 um, 4 pixels a module) printed with narrow quiet zones (3 modules, 4 for ITF,
// whose wide elements are 3) and dark print 30 pixels wide beside them: decoded, alone, and graded
// as a verifier must report them, failing on both quiet zones ("Margin infringement"). (Codabar's
// zones measure up to a module wide here: its module, taken from its characters along these
// blurred lines, comes out narrow.)
TEST(LinearPath, NarrowQuietZonesAreReadAndFail)
{
    const struct {
        int barcode;
        const char *data;
        double zone, tolerance;
    } cases[] = {
        {BARCODE_CODE128, "QZ 3 MODULES", 3, 0.5},
        {BARCODE_CODABAR, "A31415926B", 3, 1.0},
        {BARCODE_CODE39, "CODE 39", 3, 0.5},
        {BARCODE_C25INTER, "31415926", 4, 0.5},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.data);
        const ht::Symbol code = ht::make_symbol(k.barcode, k.data);
        const ht::Rendered r = between_dark_print(code, 0.7, 300, false, k.zone);

        Handle h;
        ASSERT_EQ(h.status(), 0);
        hand_over(h, *r.image.get(), 320 / 4.0);
        const int codes = hbx_dec_mgr_decode(h, 0);
        const int c = code_with(h, codes, k.data);
        ASSERT_GE(c, 0) << codes << " codes";
        EXPECT_EQ(codes, 1) << "nothing else is read in the print beside the symbol";
        TDecMgrDecodeInfo d{};
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, c), 0);
        EXPECT_EQ(d.Kind, HBX_DEC_MGR_KIND_LINEAR);
        ASSERT_EQ(hbx_dec_mgr_verify(h, c, d.RecommendedAperture > 0 ? d.RecommendedAperture : 250), 0);
        TDecMgrVerificationInfo v{};
        ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, c), 0);
        EXPECT_EQ(v.Graded, 1);
        EXPECT_EQ(v.Grade, 0);
        const auto list = params_of(h, c);
        const auto scans = scans_of(list);
        ASSERT_FALSE(scans.empty());
        for (const hbx_param *s : scans) {
            SCOPED_TRACE("scan " + std::to_string(s->instance));
            for (int id : {hbx_param_left_qz, hbx_param_right_qz}) {
                const hbx_param *qz = child(*s, id);
                ASSERT_NE(qz, nullptr) << id;
                EXPECT_EQ(qz->p.dim.status, hbx_status_fail) << id;
                EXPECT_NEAR(qz->p.dim.value.u.d.value, k.zone, k.tolerance) << id;
            }
            EXPECT_TRUE(names_flag(*s, "Margin infringement"));
        }
    }
}

// A PDF417 whose stop pattern is damaged in every row (ink filled its two narrow spaces, so that it
// reads as no pattern): each row is read up to its right row indicator, and the rows put together
// give the symbol's message, whichever way round the symbol lies.
TEST(LinearPath, Pdf417WithADamagedStopIsRead)
{
    const char *data = "PDF417 with a damaged stop pattern";
    ht::Symbol pdf = ht::make_symbol(BARCODE_PDF417, data);
    // The stop (bar 7, space 1, bar 1, space 3, bar 1, space 1, bar 1, space 2, bar 1) ends each row.
    for (int row = 0; row < pdf.rows; ++row)
        for (int col : {pdf.cols - 11, pdf.cols - 5})
            pdf.modules[size_t(row) * size_t(pdf.cols) + size_t(col)] = 1;
    for (double angle : {0.0, 90.0, 180.0}) {
        SCOPED_TRACE(angle);
        ht::Placement p;
        p.ppm = 4, p.cx = 480, p.cy = 300, p.quiet_zone = 4, p.angle_deg = angle;
        ht::Scene scene;
        scene.width = 960, scene.height = 600;
        scene.blur_sigma = 0.7, scene.noise_sigma = 300, scene.supersample = 3;
        const ht::Rendered r = ht::render(scene, {{&pdf, p}});
        Handle h;
        ASSERT_EQ(h.status(), 0);
        hand_over(h, *r.image.get(), 82.5);
        ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 1);
        EXPECT_EQ(message_of(h, 0), data);
        TDecMgrDecodeInfo d{};
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, 0), 0);
        EXPECT_EQ(d.Kind, HBX_DEC_MGR_KIND_PDF417);
    }
}

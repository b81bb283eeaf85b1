// Verification through the exported interface: grades and parameter lists are the plug-ins' own on
// the pixels the decode manager hands them (the image blurred to the measuring aperture), and what the
// application reads stays valid as long as the header promises.
#include "direct_plugins.h"
#include "scan_fixture.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using namespace decmgr_test;

// The codes of a clean three-symbol frame, decoded.
class Verify : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.status(), 0);
        hand_over(h, scene.image());
        ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 3);
    }
    int code_with(const std::string &message) const
    {
        for (int i = 0; i < 3; ++i)
            if (message_of(h, i) == message)
                return i;
        ADD_FAILURE() << "no code " << message;
        return -1;
    }
    TDecMgrDecodeInfo info(int code) const
    {
        TDecMgrDecodeInfo d{};
        EXPECT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
        return d;
    }
    TDecMgrVerificationInfo verification(int code) const
    {
        TDecMgrVerificationInfo v{};
        EXPECT_EQ(hbx_dec_mgr_get_verification_info(h, &v, code), 0);
        return v;
    }

    const ThreeSymbols scene{0.5, 0};
    Handle h;
};

// Clean renders grade 4.0 with the recommended aperture; the record carries the aperture, the
// reader's wavelength and no pass grade yet, and the list's overall grade is the record's.
TEST_F(Verify, CleanRendersGradeFour)
{
    for (int code = 0; code < 3; ++code) {
        SCOPED_TRACE(message_of(h, code));
        const TDecMgrVerificationInfo before = verification(code);
        EXPECT_EQ(before.Graded, 0);
        EXPECT_EQ(before.FailReason, 0); // not verified yet
        EXPECT_EQ(hbx_dec_mgr_get_param_list(h, nullptr, code), 0);

        ASSERT_EQ(hbx_dec_mgr_verify(h, code, info(code).RecommendedAperture), 0);
        const TDecMgrVerificationInfo v = verification(code);
        EXPECT_EQ(v.Graded, 1);
        EXPECT_DOUBLE_EQ(v.Grade, 4.0);
        EXPECT_EQ(v.Aperture, 75);
        EXPECT_EQ(v.Wavelength, 625);
        EXPECT_EQ(v.PassGrade, -1.0);
        EXPECT_EQ(v.FailReason, 0);
        EXPECT_EQ(v.DpmReference, 0.0);
        const auto list = params_of(h, code);
        EXPECT_GT(list.size(), 10u);
        EXPECT_DOUBLE_EQ(grade_of(find_param(list, hbx_param_overall)), 4.0);
        EXPECT_DOUBLE_EQ(grade_of(find_param(list, hbx_param_decode)), 4.0);
    }
}

// Same records, field by field, down the whole tree; texts and arrays by content.
void expect_same_tree(const hbx_param &a, const hbx_param &b, const std::string &path)
{
    SCOPED_TRACE(path);
    ASSERT_EQ(a.id, b.id);
    ASSERT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.instance, b.instance);
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(a.location_type, b.location_type);
    EXPECT_EQ(std::memcmp(&a.location, &b.location, sizeof a.location), 0);
    ASSERT_EQ(a.child_count, b.child_count);
    switch (a.kind) {
    case hbx_kind_string:
        ASSERT_EQ(a.p.string.length, b.p.string.length);
        EXPECT_EQ(std::string(a.p.string.text, size_t(a.p.string.length)),
                  std::string(b.p.string.text, size_t(b.p.string.length)));
        break;
    case hbx_kind_int_array:
    case hbx_kind_double_array:
        ADD_FAILURE() << "no array kinds expected in a Data Matrix list";
        break;
    default:
        EXPECT_EQ(std::memcmp(&a.p, &b.p, sizeof a.p), 0);
    }
    for (int k = 0; k < a.child_count; ++k)
        expect_same_tree(a.children[k], b.children[k], path + "/" + std::to_string(k));
}

// The Data Matrix list equals what the plug-in itself gives for the same symbol on the same pixels:
// the frame with the QR outline as a region to leave alone, blurred for the decode, then blurred to
// the measuring aperture around the symbol for the verification.
TEST_F(Verify, DataMatrixListIsThePluginsOwn)
{
    const int code = code_with(ThreeSymbols::kBackslashMessage);
    const int qr = code_with(ThreeSymbols::kQr);
    ASSERT_GE(code, 0);
    ASSERT_GE(qr, 0);
    ASSERT_EQ(hbx_dec_mgr_verify(h, code, 75), 0);
    const auto ours = params_of(h, code);

    Module m("hbxdmx.so");
    ASSERT_TRUE(m.loaded()) << dlerror();
    const hbxr_info reader = reader_info(1280, 960);
    DirectContext dc(scene.image(), reader);
    RegionHint hint{};
    hint.outline = info(qr).Quads[0];
    hint.type = 0;
    dc.hints.push_back(hint);
    dc.ctx.hints = dc.hints.data();
    dc.ctx.hint_count = 1;
    aperture_blur(dc.filtered, scene.image(), 5 * 25, 25, nullptr);
    dc.ctx.filtered.data = dc.filtered.data();

    DMXPluginHandle *d = DIRECT_FN(m, hbxdmx_init)(&dc.ctx, 0, "dmx", nullptr);
    ASSERT_NE(d, nullptr);
    DIRECT_FN(m, hbxdmx_set_callbacks)(d, nullptr, nullptr);
    DIRECT_FN(m, hbxdmx_decode)(d, 5 * 25, nullptr);
    int found = -1;
    for (int j = 0; found < 0; ++j) {
        TDecMgrDecodeInfo di{};
        if (DIRECT_FN(m, hbxdmx_get_dec_info)(d, &di, j) != 0)
            break;
        std::string msg(size_t(di.MessageLength), '\0');
        if (DIRECT_FN(m, hbxdmx_get_tx_msg)(d, msg.data(), j) == 0 && msg == ThreeSymbols::kBackslashMessage)
            found = j;
    }
    ASSERT_GE(found, 0);
    aperture_blur(dc.filtered, scene.image(), 75, 25, &info(code).Quads[0]);
    dc.ctx.filtered.data = dc.filtered.data();
    ASSERT_EQ(DIRECT_FN(m, hbxdmx_verify)(d, found, 75, -1), 0);
    THBXTopLevelParam *theirs = nullptr;
    const int n = DIRECT_FN(m, hbxdmx_get_param_list)(d, &theirs, found);
    ASSERT_EQ(n, int(ours.size()));
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(ours[size_t(k)].category, theirs[k].category);
        expect_same_tree(ours[size_t(k)].param, theirs[k].param, std::to_string(k));
    }
    DIRECT_FN(m, hbxdmx_free_param_list)(d, theirs, n, found);
    DIRECT_FN(m, hbxdmx_free)(d);
}

// The QR list's overall and decode grades are the plug-in's verification values 21 and 20 for the
// same symbol verified on the same pixels.
TEST_F(Verify, QrGradesAreThePluginsOwn)
{
    const int code = code_with(ThreeSymbols::kQr);
    ASSERT_GE(code, 0);
    ASSERT_EQ(hbx_dec_mgr_verify(h, code, 75), 0);
    const auto ours = params_of(h, code);

    Module m("hbxqr.so");
    ASSERT_TRUE(m.loaded()) << dlerror();
    hbxqr_handle *q = nullptr;
    ASSERT_EQ(DIRECT_FN(m, hbxqr_init)(&q), 0);
    DIRECT_FN(m, hbxqr_load_settings)(q, nullptr, "qr");
    const hbxr_info reader = reader_info(1280, 960);
    const int n = DIRECT_FN(m, hbxqr_locate)(q, scene.image().data, &reader, 0);
    ASSERT_GE(n, 1);
    ASSERT_EQ(DIRECT_FN(m, hbxqr_decode)(q, 0), 0);
    std::vector<uint16_t> filtered;
    aperture_blur(filtered, scene.image(), 75, 25, &info(code).Quads[0]);
    ASSERT_EQ(DIRECT_FN(m, hbxqr_verify)(q, 0, filtered.data(), nullptr), 0);
    double slots[HBXQR_VERIFICATION_SLOTS];
    ASSERT_EQ(DIRECT_FN(m, hbxqr_get_verification)(q, 0, slots), 0);
    DIRECT_FN(m, hbxqr_exit)(q);

    EXPECT_DOUBLE_EQ(grade_of(find_param(ours, hbx_param_overall)), slots[21]);
    EXPECT_DOUBLE_EQ(grade_of(find_param(ours, hbx_param_decode)), slots[20]);
    EXPECT_DOUBLE_EQ(verification(code).Grade, slots[21]);
    // The list is laid out as the Data Matrix one: the matrix size first, the modules last.
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours.front().param.id, hbx_param_matrix_size);
    EXPECT_EQ(std::string(ours.front().param.p.string.text), "21x21");
    EXPECT_EQ(ours.back().category, hbx_category_modules);
    EXPECT_EQ(ours.back().param.child_count, 21 * 21);
    const hbx_param *modulation = find_param(ours, hbx_param_modulation);
    ASSERT_NE(modulation, nullptr);
    EXPECT_EQ(modulation->child_count, 26); // version 1: 26 codewords
}

// A code's parameter children stay readable while other codes are verified and its records are read;
// the pass grade set for a code shows in its record and survives its next verification.
TEST_F(Verify, ListsLiveUntilTheCodesNextVerifyAndPassGradesStay)
{
    ASSERT_EQ(hbx_dec_mgr_verify(h, 0, 75), 0);
    const auto first = params_of(h, 0);
    const hbx_param *mod = find_param(first, hbx_param_modulation);
    ASSERT_NE(mod, nullptr);
    ASSERT_GT(mod->child_count, 0);
    std::vector<double> grades;
    for (int k = 0; k < mod->child_count; ++k)
        grades.push_back(grade_of(&mod->children[k]));

    ASSERT_EQ(hbx_dec_mgr_verify(h, 1, 75), 0);
    ASSERT_EQ(hbx_dec_mgr_verify(h, 2, 75), 0);
    verification(0);
    for (int k = 0; k < mod->child_count; ++k)
        EXPECT_EQ(grade_of(&mod->children[k]), grades[size_t(k)]);
    EXPECT_EQ(params_of(h, 0)[0].param.children, first[0].param.children);

    EXPECT_EQ(hbx_dec_mgr_set_pass_grade(h, 0, 2.5), 0);
    EXPECT_EQ(verification(0).PassGrade, 2.5);
    ASSERT_EQ(hbx_dec_mgr_verify(h, 0, 125), 0);
    EXPECT_EQ(verification(0).PassGrade, 2.5);
    EXPECT_EQ(verification(0).Aperture, 125);

    EXPECT_EQ(hbx_dec_mgr_set_pass_grade(h, 3, 2.5), HBX_DEC_MGR_EINVAL);
    EXPECT_EQ(hbx_dec_mgr_verify(h, 3, 75), HBX_DEC_MGR_EINVAL);
    EXPECT_EQ(hbx_dec_mgr_verify(h, 0, 0), HBX_DEC_MGR_EINVAL);
    EXPECT_EQ(hbx_dec_mgr_get_param_list(h, nullptr, -1), HBX_DEC_MGR_EINVAL);
}

// A QR Code whose data cannot be corrected is still a code, located and reported, with no message;
// verifying it gives no grade, the reason Fail, and says why.
TEST(VerifyUndecoded, LocatedButUndecodedCodesFail)
{
    const ht::Symbol sym = ht::make_symbol(BARCODE_QRCODE, ThreeSymbols::kQr, {.option_1 = 1});
    ht::Placement p;
    p.ppm = 7;
    ht::Rendered r = ht::render_single(sym, p, {}, 40);
    // Random modules over the lower right, away from the finders: far more errors than level L
    // corrects.
    const ht::Geometry &g = r.geometry[0];
    std::mt19937 rng(7);
    for (int row = 9; row < sym.rows; ++row)
        for (int col = 9; col < sym.cols; ++col) {
            const uint16_t v = rng() % 2 ? 6000 : 52000;
            const struct dpoint c = g.module_centre(row, col);
            for (int y = int(c.y) - 3; y <= int(c.y) + 3; ++y)
                for (int x = int(c.x) - 3; x <= int(c.x) + 3; ++x)
                    r.image.at(x, y) = v;
        }
    Handle h;
    hand_over(h, *r.image.get());
    ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 1);
    TDecMgrDecodeInfo d{};
    ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, 0), 0);
    EXPECT_EQ(d.Kind, HBX_DEC_MGR_KIND_QR);
    EXPECT_EQ(d.Family, 0);
    EXPECT_EQ(d.MessageLength, 0);
    EXPECT_EQ(message_of(h, 0), "");
    ASSERT_EQ(hbx_dec_mgr_verify(h, 0, 75), 0);
    TDecMgrVerificationInfo v{};
    ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, 0), 0);
    EXPECT_EQ(v.Graded, 0);
    EXPECT_EQ(v.FailReason, 3);
    EXPECT_EQ(v.Grade, -1.0);
    // Its one parameter says why, on the page shown without a grade.
    const std::vector<THBXTopLevelParam> list = params_of(h, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].category, hbx_category_details);
    EXPECT_EQ(list[0].param.id, hbx_param_scan_info);
    EXPECT_EQ(std::string(list[0].param.p.string.text, size_t(list[0].param.p.string.length)),
              "Not graded: the symbol was located but not decoded");
}

// decode.ini's [general] values outside their ranges keep their defaults: a base aperture of a
// kilometre graded a GS1-128 symbol at it ("4.0/39370079"), one of 1e300 gave the aperture
// INT_MIN, a sigma divisor of 1e-300 blurred the symbol to an F (after seconds) and the Data Matrix
// away, and so did a decode aperture of INT_MAX; within the old ranges a sigma divisor of 1 and a
// decode aperture below a pixel or of 12 pixels hid the Data Matrix too. With any of them both
// symbols are read, and the GS1-128 symbol is graded at the aperture asked for, as without the file.
TEST(VerifySettings, GeneralValuesOutOfRangeNeitherHideNorMisgrade)
{
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, "DM 0815");
    const ht::Symbol gs1 = ht::make_symbol(BARCODE_GS1_128, "[01]09506000134352");
    ht::Scene scene;
    scene.width = 900, scene.height = 400;
    scene.blur_sigma = 0.6, scene.noise_sigma = 200, scene.supersample = 3;
    ht::Placement a, b;
    a.ppm = 6, a.cx = 140, a.cy = 200;
    b.ppm = 4, b.cx = 570, b.cy = 200, b.quiet_zone = 12;
    const ht::Rendered r = ht::render(scene, {{&dm, a}, {&gs1, b}});
    constexpr int kAperture = 100;

    const TempDir dir("hbx_decmgr_general_ranges");
    const char *const settings[] = {
        "",
        "[general]\nbase_aperture=1e9\ncircular_aperture=1\n",
        "[general]\nbase_aperture=1e300\n",
        "[general]\nsigma_div=1e-300\n",
        "[general]\ndecode_aperture=2147483647\n",
        "[general]\nsigma_div=1\n",
        "[general]\ndecode_aperture=5\n",
        "[general]\ndecode_aperture=300\n",
    };
    for (const char *text : settings) {
        SCOPED_TRACE(text);
        write_file(dir / "decode.ini", text);
        Handle h((dir / "decode.ini").c_str());
        ASSERT_EQ(h.status(), 0);
        hand_over(h, *r.image.get());
        const int n = hbx_dec_mgr_decode(h, 0);
        int linear = -1;
        bool dm_read = false;
        for (int code = 0; code < n; ++code) {
            TDecMgrDecodeInfo d{};
            ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
            dm_read = dm_read || (d.Kind == HBX_DEC_MGR_KIND_DATAMATRIX && message_of(h, code) == "DM 0815");
            if (d.Kind == HBX_DEC_MGR_KIND_LINEAR && message_of(h, code) == "\\10109506000134352")
                linear = code;
        }
        EXPECT_TRUE(dm_read);
        ASSERT_GE(linear, 0);
        ASSERT_EQ(hbx_dec_mgr_verify(h, linear, kAperture), 0);
        TDecMgrVerificationInfo v{};
        ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, linear), 0);
        EXPECT_EQ(v.Aperture, kAperture);
        EXPECT_EQ(v.Graded, 1);
        EXPECT_GE(v.Grade, 3.5);
    }
}

// The aperture a grade names is the one the image was blurred to. A base aperture of the settings
// above the reader's own (80 µm) is the least aperture measured: the GS1-128 sample asked at 3 mil
// is graded at 150 µm as when 150 µm is asked for, where it was graded "at 150 µm" on the image
// blurred by 60 µm beside the optics; and 10 mm, which graded it A "at 10 mm" so, is beyond the
// range (the reader's own is used).
TEST(VerifySettings, AGradeNamesTheApertureApplied)
{
    const std::string sample = (fs::path(HBX_SOURCE_DIR) / "samples" / "gs1-128.png").string();
    const TempDir dir("hbx_decmgr_base_aperture");
    // The grade, the aperture named and the values of the ISO page of the sample's code verified at
    // `asked` on a handle with these settings.
    const auto graded = [&](const char *ini, int asked) {
        write_file(dir / "decode.ini", ini);
        Handle h((dir / "decode.ini").c_str());
        EXPECT_EQ(hbx_dec_mgr_load(h, sample.c_str(), 0), 0);
        EXPECT_EQ(hbx_dec_mgr_decode(h, 0), 1);
        EXPECT_EQ(hbx_dec_mgr_verify(h, 0, asked), 0);
        TDecMgrVerificationInfo v{};
        EXPECT_EQ(hbx_dec_mgr_get_verification_info(h, &v, 0), 0);
        std::string out = std::to_string(v.Grade) + " at " + std::to_string(v.Aperture) + ":";
        for (const THBXTopLevelParam &e : params_of(h, 0))
            if (e.category == hbx_category_iso && e.param.kind == hbx_kind_iso && e.param.p.iso.has_value)
                out += " " + std::to_string(e.param.p.iso.value.u.d.value);
        return out;
    };
    const std::string at150 = graded("", 150), at80 = graded("", 76);
    EXPECT_NE(at150, at80);
    EXPECT_EQ(at80.substr(0, at80.find(':')), "4.000000 at 80");
    EXPECT_EQ(graded("[general]\nbase_aperture=150\n", 76), at150);
    EXPECT_EQ(graded("[general]\nbase_aperture=10000\n", 76), at80);

    // The least aperture, asked before any verification, is the one those grades name.
    const struct {
        const char *ini;
        int32_t least;
    } cases[] = {{"", 80}, {"[general]\nbase_aperture=150\n", 150}, {"[general]\nbase_aperture=10000\n", 80}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        write_file(dir / "decode.ini", c.ini);
        Handle h((dir / "decode.ini").c_str());
        ASSERT_EQ(hbx_dec_mgr_load(h, sample.c_str(), 0), 0);
        int32_t least = 0;
        EXPECT_EQ(hbx_dec_mgr_least_aperture(h, &least), 0);
        EXPECT_EQ(least, c.least);
    }
    EXPECT_EQ(hbx_dec_mgr_least_aperture(nullptr, nullptr), HBX_DEC_MGR_EINVAL);
}

} // namespace

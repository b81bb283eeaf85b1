// The parameter model on the list the Data Matrix plug-in makes for a clean zint render, handed over
// by the decode manager exactly as the engine receives it.
#include "hbx/app/param_model.h"

#include <hbx/decmgr.h>
#include <hbx/symbol_render.h>

#include <QLocale>

#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>
#include <vector>

using namespace hbx::app;

namespace {

// One decode-manager handle that decoded and verified a clean render of one symbol.
class VerifiedSymbol {
public:
    VerifiedSymbol()
    {
        if (hbx_dec_mgr_init(&h_, nullptr) != 0)
            return;
        const auto symbol = hbx::test::make_symbol(BARCODE_DATAMATRIX, "PARAM 0123456789");
        const hbx::test::Rendered r =
            hbx::test::render_single(symbol, {.ppm = 7}, {.blur_sigma = 0.5, .supersample = 4}, 20);
        const img& im = *r.image.get();

        hbxr_info info{};
        info.width = info.max_width = uint16_t(im.width);
        info.height = info.max_height = uint16_t(im.height);
        info.pixel_size = 25;
        info.wavelength = 625;
        info.pixel_min = 0;
        info.pixel_max = 65535;
        info.factory_time = 1;
        uint32_t count = 0;
        if (hbx_dec_mgr_set_reader(h_, &info) != 0)
            return;
        uint16_t* px = hbx_dec_mgr_get_image(h_, &count);
        if (px == nullptr || count != uint32_t(im.width) * uint32_t(im.height))
            return;
        std::memcpy(px, im.data, size_t(count) * sizeof *px);
        TDecMgrDecodeInfo decoded{};
        if (hbx_dec_mgr_update_scan_metadata(h_) != 0 || hbx_dec_mgr_decode(h_, 0) != 1 ||
            hbx_dec_mgr_get_decode_info(h_, &decoded, 0) != 0 ||
            hbx_dec_mgr_verify(h_, 0, decoded.RecommendedAperture) != 0)
            return;
        const int n = hbx_dec_mgr_get_param_list(h_, nullptr, 0);
        list_.resize(size_t(n > 0 ? n : 0));
        if (n > 0 && hbx_dec_mgr_get_param_list(h_, list_.data(), 0) != n)
            list_.clear();
    }
    ~VerifiedSymbol() { hbx_dec_mgr_free(h_); }
    VerifiedSymbol(const VerifiedSymbol&) = delete;
    VerifiedSymbol& operator=(const VerifiedSymbol&) = delete;

    // Valid while this object lives.
    const std::vector<THBXTopLevelParam>& list() const { return list_; }

private:
    void* h_ = nullptr;
    std::vector<THBXTopLevelParam> list_;
};

} // namespace

TEST(ParamModelOnPluginList, CleanDataMatrixReadsAsGradeA)
{
    QLocale::setDefault(QLocale::c());
    InitParamDescriptions();
    const VerifiedSymbol v;
    ASSERT_GT(v.list().size(), 10u);

    int overall = 0, records = 0;
    for (const THBXTopLevelParam& entry : v.list()) {
        const hbx_param& top = entry.param;
        EXPECT_TRUE(ParamIsTrustworthy(top, true)) << ParamDisplayName(top).toStdString();
        IterateParams(
            top,
            [&](const hbx_param& p) {
                ++records;
                const QString name = ParamDisplayName(p);
                EXPECT_FALSE(name.startsWith(u"unknown")) << name.toStdString();
                const QString text = ParamValueText(p, 3.5, true);
                EXPECT_TRUE(p.valid == 0 || p.kind == hbx_kind_string || !text.isEmpty()) << name.toStdString();
                return false;
            },
            true, true);
        if (top.id == hbx_param_overall) {
            ++overall;
            EXPECT_TRUE(ParamValueText(top, 3.5, true).startsWith(u"4.0 (A)"))
                << ParamValueText(top, 3.5, true).toStdString();
            EXPECT_EQ(ParamStatus(top, 3.5), hbx_status_pass);
            EXPECT_EQ(GradeLetter(ParamGrade(top)), QChar(u'A'));
        }
    }
    EXPECT_EQ(overall, 1);
    EXPECT_GT(records, 100); // the module list is walked too
}

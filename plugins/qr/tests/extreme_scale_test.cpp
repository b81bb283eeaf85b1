// Pixel sizes at the ends of what a reader record can carry (pixels of a millimetre to a metre, none
// at all): locating, decoding and grading, with and without the dot-joining pass, end and read the
// symbol as at any size; micrometre settings turn into windows no wider than the image.
#include <gtest/gtest.h>

#include <zint.h>

#include <cmath>
#include <limits>
#include <string>

#include <hbx/symbol_render.h>

#include "qr_host.h"

using namespace qrtest;
namespace ht = hbx::test;

TEST(QrExtremeScale, PixelSizesOfTheReaderRecord)
{
    const ht::Symbol symbol = ht::make_symbol(BARCODE_QRCODE, "HBX SCALE", {.option_1 = 1, .option_2 = 1});
    const ht::Rendered r = ht::render_single(symbol, {.ppm = 6, .quiet_zone = 4, .dark = 10000, .light = 60000}, {}, 8);
    const uint16_t *px = r.image.get()->data;
    for (double pixelUm : {10.0, 1000.0, 10000.0, 1e6, 1e300, 0.0, -10.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min()}) {
        for (int dpm : {0, 1}) {
            SCOPED_TRACE(testing::Message() << pixelUm << " um, dpm " << dpm);
            const hbxr_info info = reader_info(r.image.width(), r.image.height(), pixelUm);
            QrHandle h;
            ASSERT_GE(qr().locate(h, px, &info, dpm), 1);
            ASSERT_EQ(qr().decode(h, 0), 0);
            int32_t len = 0;
            qr().get_data_length(h, 0, &len);
            std::string message(size_t(std::max(0, len)), '\0');
            qr().get_data(h, 0, message.data());
            EXPECT_EQ(message, "HBX SCALE");
            hbx_dpm_ref ref{};
            ref.reference = 30000;
            ref.stick_len = -1;
            EXPECT_EQ(qr().verify(h, 0, px, dpm ? &ref : nullptr), 0);
        }
    }
}

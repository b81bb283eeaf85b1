// Photograph-like images through the plug-in's locate and decode: a seeded sample of each class of
// the test renderer's photographs (the benchmark reads the whole sets against a reference reader),
// each class with the share of its symbols that must be read, and no message that is in no symbol.
#include <gtest/gtest.h>

#include <zint.h>

#include <algorithm>
#include <string>
#include <vector>

#include <hbx/photo_render.h>

#include "qr_host.h"

using namespace qrtest;
namespace ht = hbx::test;

namespace {

// The messages the plug-in reads from an image, through hbxqr_locate and hbxqr_decode only.
std::vector<std::string> read_all(const ht::Image &image)
{
    QrHandle h;
    const hbxr_info info = reader_info(image.width(), image.height());
    const int n = qr().locate(h, image.get()->data, &info, 0);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        if (qr().decode(h, i) != 0)
            continue;
        hbxqr_decode_info di{};
        qr().get_decode_info(h, i, &di);
        int32_t len = -1;
        qr().get_data_length(h, i, &len);
        if (di.status != HBXQR_SUCCESS || len < 0)
            continue;
        std::string msg(size_t(len), '\0');
        qr().get_data(h, i, msg.data());
        out.push_back(std::move(msg));
    }
    return out;
}

struct PhotoSample {
    ht::PhotoClass cls;
    int first, count;   // case indices first, first + 1, ...
    double min_share;   // of the symbols in the sample
};

class Photographs : public testing::TestWithParam<PhotoSample> {};

TEST_P(Photographs, ReadsTheirShareAndNothingFalse)
{
    const PhotoSample &p = GetParam();
    int symbols = 0, read = 0;
    for (int i = p.first; i < p.first + p.count; ++i) {
        const ht::PhotoCase c = ht::make_photo_case(p.cls, i, {.zint_barcode = BARCODE_QRCODE});
        const std::vector<std::string> got = read_all(c.image);
        symbols += int(c.messages.size());
        for (const std::string &m : c.messages)
            read += std::find(got.begin(), got.end(), m) != got.end();
        for (const std::string &m : got)
            EXPECT_NE(std::find(c.messages.begin(), c.messages.end(), m), c.messages.end())
                << ht::photo_class_name(p.cls) << " case " << i << " read a message in no symbol";
    }
    if (symbols > 0)
        EXPECT_GE(double(read) / symbols, p.min_share) << read << " of " << symbols << " read";
}

// Slanted symbols were lost whole before the triple rule, the timing check and the grid took the slant
// into account; the shares are those the full sets reach, less a margin for the small sample.
INSTANTIATE_TEST_SUITE_P(Sampled, Photographs,
                         testing::Values(PhotoSample{ht::PhotoClass::Clean, 0, 3, 1.0},
                                         PhotoSample{ht::PhotoClass::Slanted, 0, 6, 0.65},
                                         PhotoSample{ht::PhotoClass::Curved, 0, 4, 0.25},
                                         PhotoSample{ht::PhotoClass::UnevenLight, 0, 4, 0.5},
                                         PhotoSample{ht::PhotoClass::Inverted, 0, 3, 1.0},
                                         PhotoSample{ht::PhotoClass::BusyBackground, 0, 3, 1.0},
                                         PhotoSample{ht::PhotoClass::Several, 0, 2, 1.0},
                                         PhotoSample{ht::PhotoClass::Blank, 0, 2, 0.0}),
                         [](const testing::TestParamInfo<PhotoSample> &i) {
                             std::string name = ht::photo_class_name(i.param.cls);
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char ch) { return !std::isalnum(uint8_t(ch)); }),
                                        name.end());
                             return name;
                         });

} // namespace

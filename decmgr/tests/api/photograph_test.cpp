// The sample photographs loaded as plain images, as the program's report mode loads them, and
// decoded through the decode manager with its plug-ins. They are 72 dpi files: the pixel size comes
// from that resolution, so micrometre settings convert at about 353 µm a pixel.
#include "scan_fixture.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace decmgr_test;
namespace fs = std::filesystem;

const fs::path kSamples = fs::path(HBX_SOURCE_DIR) / ".." / "shared" / "samples" / "datamatrix";

struct Photo {
    const char *file;
    const char *message;
};
const Photo kLabel{"gs1-label-photo.png", "\\101050123450000531725110310ABC123"};
const Photo kPrint{"gs1-print-photo.png", "\\101040469642901691717022811140304100350214"};
const Photo kDotPeen{"dpm-dot-peen.png", "TELESIS1"};

// The one message a decode of the photograph finds with this decode.ini, DPM or not.
std::string decoded(const TempDir &dir, const std::string &ini, const Photo &p, bool dpm)
{
    write_file(dir.path() / "decode.ini", ini);
    Handle h((dir.path() / "decode.ini").c_str());
    EXPECT_EQ(h.status(), 0);
    EXPECT_EQ(hbx_dec_mgr_load(h, (kSamples / p.file).c_str(), 0), 0);
    hbxr_info r{};
    EXPECT_EQ(hbx_dec_mgr_get_reader(h, &r), 0);
    EXPECT_NEAR(r.pixel_size, 1e6 / 2835, 0.01); // pHYs of 2835 pixels a metre
    const int n = dpm ? hbx_dec_mgr_decode_dpm(h, 0) : hbx_dec_mgr_decode(h, 0);
    if (n != 1)
        return "<" + std::to_string(n) + " codes>";
    return message_of(h, 0);
}

// The printed photographs read with the default settings. The dot-peened mark (modules of about 26
// pixels, dots with gaps between them) needs what a station operator sets for such marks: DPM
// decoding, which joins the dots and falls back to the reduced image; or, without DPM, a decode
// aperture of about 7 pixels (2500 µm here) in place of the default 5, which blurs the dots into
// the L and still reads the printed photographs' 10 to 15 pixel modules.
TEST(Photographs, ReadAsAStationReadsThem)
{
    if (!fs::exists(kSamples))
        GTEST_SKIP() << "no sample photographs at " << kSamples;
    const TempDir dir("decmgr-photographs");
    for (const Photo &p : {kLabel, kPrint}) {
        SCOPED_TRACE(p.file);
        EXPECT_EQ(decoded(dir, "", p, false), p.message);
    }
    EXPECT_EQ(decoded(dir, "", kDotPeen, true), kDotPeen.message);
    for (const Photo &p : {kLabel, kPrint, kDotPeen}) {
        SCOPED_TRACE(p.file);
        EXPECT_EQ(decoded(dir, "[general]\ndecode_aperture=2500\n", p, false), p.message);
    }
}

} // namespace

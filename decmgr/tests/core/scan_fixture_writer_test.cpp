// Writes the verified scan the report tests read (tests/data/gs1-scan.png) and the scan-file fuzzer's
// seeds. Run with HBX_REGENERATE=1 after a change of the scan record; skipped otherwise. The scan is
// made for real (zint render, decode, grading, GS1 check, user datum); only who made it and when are
// fixed, so that reports of it can be compared with stored texts.
#include "decode_manager.h"
#include "scan_png.h"
#include "scan_record.h"
#include "stored_scan.h"

#include <hbx/png_chunks.h>
#include <hbx/png_out.h>
#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

namespace fs = std::filesystem;
namespace ht = hbx::test;
using namespace hbx::decmgr;

TEST(ScanFixture, Regenerate)
{
    if (!std::getenv("HBX_REGENERATE"))
        GTEST_SKIP() << "set HBX_REGENERATE=1 to write the fixture";
    const fs::path stage = HBX_STAGE_DIR;
    DecodeManager m(IniStore(ini_new()), stage / "plugins");
    m.set_lua_common_dir(stage / "scripts" / "common");
    m.set_metric(true);

    const ht::Symbol s = ht::make_symbol(BARCODE_DATAMATRIX, "[01]09506000134352[17]491231[10]ABC123",
                                         {.input_mode = GS1_MODE});
    ht::Scene scene;
    scene.width = 200;
    scene.height = 200;
    scene.blur_sigma = 0.6;
    scene.supersample = 3;
    ht::Placement p;
    p.ppm = 7;
    p.cx = 100;
    p.cy = 100;
    const ht::Rendered r = ht::render(scene, {{&s, p}});
    hbxr_info info{};
    info.width = info.max_width = 200;
    info.height = info.max_height = 200;
    info.pixel_size = 25;
    info.wavelength = 625;
    info.pixel_max = 65535;
    info.serial = 31337;
    info.factory_time = 1700000000;
    ASSERT_EQ(m.set_reader(info), 0);
    std::memcpy(m.image().data(), r.image.get()->data, m.image().size() * sizeof(uint16_t));
    m.update_scan_metadata();
    ASSERT_EQ(m.decode(false), 1);
    ASSERT_EQ(m.verify(0, 175), 0);
    ASSERT_EQ(m.set_pass_grade(0, 1.5), 0);
    TDecMgrPluginResult result{};
    ASSERT_EQ(m.plugin_result(0, "gs1-check.lua", false, result), 0) << m.lua_error();
    UserDatum batch;
    batch.id = "batch";
    batch.title = "Batch";
    batch.value = "L-042";
    batch.def = "L-000";
    batch.presets = {"L-000", "L-042"};
    m.user_data().add(batch);

    const fs::path tmp = fs::temp_directory_path() / "hbx_fixture_scan.png";
    fs::remove(tmp);
    ASSERT_EQ(m.save(tmp.string()), 0);
    std::ifstream in(tmp, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(tmp);
    PngImage png = decode_scan_png({reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()}, 1 << 20);
    ASSERT_TRUE(png.record);
    ScanRecord rec = decode_record({reinterpret_cast<const uint8_t *>(png.record->data()), png.record->size()});
    rec.header.build = "fixture";
    rec.header.build_time = 1706700000;
    rec.header.scan_time = 1706711101;
    rec.header.user = "operator";
    rec.header.computer = "station-1";
    rec.header.os = "Linux 6.1.0";
    for (Code &c : rec.codes)
        c.decode_time = 1706711102;
    const std::string out = encode_scan_png(png.width, png.height, png.pixels, 25,
                                            encode_record(rec.header, rec.codes, rec.user_data));
    for (const fs::path &dest : {fs::path(HBX_SOURCE_DIR) / "decmgr/tests/data/gs1-scan.png",
                                 fs::path(HBX_SOURCE_DIR) / "decmgr/fuzz/corpus/gs1-scan.png"}) {
        fs::create_directories(dest.parent_path());
        std::ofstream(dest, std::ios::binary) << out;
    }
    // More seeds: a record chunk with nothing in it, and an 8-bit PNG of another program.
    const fs::path corpus = fs::path(HBX_SOURCE_DIR) / "decmgr/fuzz/corpus";
    std::ofstream(corpus / "empty-record.png", std::ios::binary) << encode_scan_png(png.width, png.height, png.pixels, 25, "");
    dyn_array buf{};
    const img im{png.pixels.data(), int32_t(png.width), int32_t(png.height)};
    ASSERT_EQ(img_save_png_buf(&buf, &im, 1), 0);
    std::ofstream(corpus / "plain-8bit.png", std::ios::binary).write(static_cast<const char *>(buf.items), std::streamsize(buf.count));
    std::free(buf.items);
}

// Seeds of files made to hurt: a header that declares 8192 x 8192 over a few bytes, a compressed
// text chunk that inflates to 4 MiB, a message longer than any symbol holds, values outside what a
// scan keeps (a grade of 999999, an aperture of INT_MIN, a scan time of 2^63 - 1) and values earlier
// versions stored (a pass grade of 7.2, an aperture of a metre), a plain image
// whose pHYs says 1 pixel a metre, an image above 16 megapixels with all its data, and image data
// that inflates 64 MiB past its image. Made from the stored scan, so run after Regenerate.
TEST(ScanFixture, HostileSeeds)
{
    if (!std::getenv("HBX_REGENERATE"))
        GTEST_SKIP() << "set HBX_REGENERATE=1 to write the seeds";
    const fs::path corpus = fs::path(HBX_SOURCE_DIR) / "decmgr/fuzz/corpus";
    std::ofstream(corpus / "header-lie.png", std::ios::binary) << ht::header_lie();
    std::ofstream(corpus / "text-bomb.png", std::ios::binary)
        << ht::with_text_bomb(decmgr_core_test::read_bytes(decmgr_core_test::kStoredScan), "zTXt", 4 << 20);
    std::ofstream(corpus / "long-message.png", std::ios::binary)
        << decmgr_core_test::stored_scan_with_message(std::string(kMaxMessageBytes + 1, '7'));
    std::ofstream(corpus / "grade-999999.png", std::ios::binary)
        << decmgr_core_test::stored_scan_with([](ScanRecord &r) { r.codes.at(0).verification.Grade = 999999; });
    std::ofstream(corpus / "aperture-int-min.png", std::ios::binary) << decmgr_core_test::stored_scan_with(
        [](ScanRecord &r) { r.codes.at(0).verification.Aperture = std::numeric_limits<int32_t>::min(); });
    std::ofstream(corpus / "scan-time-max.png", std::ios::binary) << decmgr_core_test::stored_scan_with(
        [](ScanRecord &r) { r.header.scan_time = std::numeric_limits<int64_t>::max(); });
    // What earlier versions stored, which loads brought into range: a pass grade as typed, a Laetus
    // aperture of a metre.
    std::ofstream(corpus / "pass-grade-7.png", std::ios::binary)
        << decmgr_core_test::stored_scan_with([](ScanRecord &r) { r.codes.at(0).verification.PassGrade = 7.2; });
    std::ofstream(corpus / "aperture-1m.png", std::ios::binary) << decmgr_core_test::stored_scan_with([](ScanRecord &r) {
        r.codes.at(0).recommended_aperture = 1000000;
        r.codes.at(0).verification.Aperture = 1000000;
    });
    const std::string stored = decmgr_core_test::read_bytes(decmgr_core_test::kStoredScan);
    std::vector<ht::Chunk> plain = ht::without(ht::chunks_of(stored), "hbXS");
    ht::find_chunk(plain, "pHYs").data = std::string("\0\0\0\1\0\0\0\1\1", 9);
    std::ofstream(corpus / "phys-1-per-metre.png", std::ios::binary) << ht::png_of(plain);
    std::ofstream(corpus / "over-16-megapixels.png", std::ios::binary) << ht::black_png(4097, 4097, 8);
    std::ofstream(corpus / "long-image-data.png", std::ios::binary)
        << ht::with_long_image_data(stored, size_t{64} << 20);
}

} // namespace

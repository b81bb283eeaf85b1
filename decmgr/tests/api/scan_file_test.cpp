// Scan files: saving and loading gives back the whole scan; a file is never replaced; a damaged,
// cut or altered file is refused and the scan in memory stays; a PNG of another program loads as an
// image without codes.
#include "child_run.h"
#include "script_fixture.h"

#include <hbx/captured_stderr.h>
#include <hbx/file_size_limit.h>
#include <hbx/png_chunks.h>
#include <hbx/png_out.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;
using namespace hbx::test;

const fs::path kFixture = fs::path(HBX_SOURCE_DIR) / "decmgr" / "tests" / "data" / "gs1-scan.png";

// ---- What a handle holds ----

std::vector<uint16_t> image_of(void *h)
{
    uint32_t n = 0;
    const uint16_t *px = hbx_dec_mgr_get_image(h, &n);
    return px ? std::vector<uint16_t>(px, px + n) : std::vector<uint16_t>();
}

void expect_same_values(const hbx_param_value &a, const hbx_param_value &b)
{
    ASSERT_EQ(a.type, b.type);
    switch (a.type) {
    case hbx_type_int: EXPECT_EQ(a.u.i, b.u.i); break;
    case hbx_type_double: EXPECT_EQ(a.u.d.decimals, b.u.d.decimals); EXPECT_EQ(a.u.d.value, b.u.d.value); break;
    case hbx_type_bool: EXPECT_EQ(a.u.b.style, b.u.b.style); EXPECT_EQ(a.u.b.value, b.u.b.value); break;
    case hbx_type_time: EXPECT_EQ(a.u.t, b.u.t); break;
    default: EXPECT_EQ(a.u.c, b.u.c); break;
    }
}

void expect_same_tree(const hbx_param &a, const hbx_param &b)
{
    SCOPED_TRACE(testing::Message() << "parameter " << a.id);
    ASSERT_EQ(a.id, b.id);
    EXPECT_EQ(a.instance, b.instance);
    EXPECT_EQ(a.valid, b.valid);
    ASSERT_EQ(a.location_type, b.location_type);
    if (a.location_type != hbx_location_none) {
        EXPECT_EQ(std::memcmp(&a.location, &b.location, sizeof a.location), 0);
    }
    ASSERT_EQ(a.kind, b.kind);
    switch (a.kind) {
    case hbx_kind_base: expect_same_values(a.p.base, b.p.base); break;
    case hbx_kind_percent: expect_same_values(a.p.percent, b.p.percent); break;
    case hbx_kind_iso:
        EXPECT_EQ(a.p.iso.trusted, b.p.iso.trusted);
        ASSERT_EQ(a.p.iso.has_grade, b.p.iso.has_grade);
        ASSERT_EQ(a.p.iso.has_value, b.p.iso.has_value);
        if (a.p.iso.has_grade)
            expect_same_values(a.p.iso.grade, b.p.iso.grade);
        if (a.p.iso.has_value)
            expect_same_values(a.p.iso.value, b.p.iso.value);
        EXPECT_EQ(a.p.iso.status, b.p.iso.status);
        break;
    case hbx_kind_dim:
        EXPECT_EQ(a.p.dim.unit, b.p.dim.unit);
        EXPECT_EQ(a.p.dim.flags, b.p.dim.flags);
        EXPECT_EQ(a.p.dim.status, b.p.dim.status);
        expect_same_values(a.p.dim.value, b.p.dim.value);
        expect_same_values(a.p.dim.second, b.p.dim.second);
        break;
    case hbx_kind_check:
        expect_same_values(a.p.check.read, b.p.check.read);
        expect_same_values(a.p.check.expected, b.p.check.expected);
        break;
    case hbx_kind_int_array:
        ASSERT_EQ(a.p.int_array.count, b.p.int_array.count);
        for (int i = 0; i < a.p.int_array.count; ++i)
            EXPECT_EQ(a.p.int_array.values[i], b.p.int_array.values[i]);
        break;
    case hbx_kind_double_array:
        ASSERT_EQ(a.p.double_array.count, b.p.double_array.count);
        for (int i = 0; i < a.p.double_array.count; ++i)
            EXPECT_EQ(a.p.double_array.values[i], b.p.double_array.values[i]);
        EXPECT_EQ(a.p.double_array.low, b.p.double_array.low);
        EXPECT_EQ(a.p.double_array.high, b.p.double_array.high);
        EXPECT_EQ(a.p.double_array.ref_index, b.p.double_array.ref_index);
        break;
    case hbx_kind_string:
        ASSERT_EQ(a.p.string.length, b.p.string.length);
        EXPECT_EQ(std::string(a.p.string.text, size_t(a.p.string.length)),
                  std::string(b.p.string.text, size_t(b.p.string.length)));
        EXPECT_EQ(a.p.string.translatable, b.p.string.translatable);
        break;
    default: break;
    }
    ASSERT_EQ(a.child_count, b.child_count);
    for (int i = 0; i < a.child_count; ++i)
        expect_same_tree(a.children[i], b.children[i]);
}

void expect_same_results(void *a, void *b, int code)
{
    const TDecMgrPluginResult *ra = nullptr, *rb = nullptr;
    const int n = hbx_dec_mgr_get_plugin_results(a, &ra, code);
    ASSERT_EQ(hbx_dec_mgr_get_plugin_results(b, &rb, code), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(ra[i].Status, rb[i].Status);
        EXPECT_STREQ(ra[i].Name, rb[i].Name);
        EXPECT_STREQ(ra[i].Title, rb[i].Title);
        EXPECT_STREQ(ra[i].Message, rb[i].Message);
        EXPECT_EQ(ra[i].Grade, rb[i].Grade);
        ASSERT_EQ(ra[i].DetailCount, rb[i].DetailCount);
        for (int k = 0; k < ra[i].DetailCount; ++k) {
            const TDecMgrPluginDetailsField &x = ra[i].Details[k], &y = rb[i].Details[k];
            EXPECT_STREQ(x.Id, y.Id);
            EXPECT_STREQ(x.Element, y.Element);
            EXPECT_STREQ(x.Value, y.Value);
            EXPECT_EQ(x.Status, y.Status);
            EXPECT_STREQ(x.Description, y.Description);
            EXPECT_STREQ(x.Notes, y.Notes);
            for (const char *const *e = x.Errors, *const *f = y.Errors;; ++e, ++f) {
                ASSERT_EQ(*e == nullptr, *f == nullptr);
                if (!*e)
                    break;
                EXPECT_STREQ(*e, *f);
            }
        }
    }
}

std::vector<std::string> user_data_of(void *h)
{
    std::vector<std::string> out;
    char **ids = hbx_dec_mgr_get_user_data_id_list(h);
    for (char **id = ids; id && *id; ++id) {
        TDecMgrUserDatum d{};
        EXPECT_EQ(hbx_dec_mgr_get_user_datum(h, &d, *id), 0);
        std::string s = std::string(d.Id) + "|" + d.Title + "|" + d.Value + "|" + std::to_string(d.Status) + "|" +
                        d.Default + "|" + std::to_string(d.DefaultOnNew) + "|" + (d.PassValue ? d.PassValue : "<none>");
        for (const char *const *p = d.PresetValues; p && *p; ++p)
            s += std::string("|") + *p;
        out.push_back(s);
    }
    hbx_dec_mgr_free_user_data_id_list(h, ids);
    return out;
}

void expect_same_scan(void *a, void *b)
{
    hbxr_info ra{}, rb{};
    ASSERT_EQ(hbx_dec_mgr_get_reader(a, &ra), 0);
    ASSERT_EQ(hbx_dec_mgr_get_reader(b, &rb), 0);
    EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0);
    EXPECT_EQ(image_of(a), image_of(b));
    EXPECT_EQ(hbx_dec_mgr_get_scan_time(a), hbx_dec_mgr_get_scan_time(b));
    TDecMgrPlatformInfo pa{}, pb{};
    ASSERT_EQ(hbx_dec_mgr_get_platforminfo(a, &pa), 0);
    ASSERT_EQ(hbx_dec_mgr_get_platforminfo(b, &pb), 0);
    EXPECT_STREQ(pa.UserName, pb.UserName);
    EXPECT_STREQ(pa.ComputerName, pb.ComputerName);
    EXPECT_STREQ(pa.OSVersion, pb.OSVersion);
    EXPECT_EQ(user_data_of(a), user_data_of(b));
    for (int i = 0;; ++i) {
        SCOPED_TRACE(testing::Message() << "code " << i);
        TDecMgrDecodeInfo da{}, db{};
        const int rca = hbx_dec_mgr_get_decode_info(a, &da, i);
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(b, &db, i), rca);
        if (rca != 0)
            break;
        EXPECT_EQ(da.Kind, db.Kind);
        EXPECT_EQ(da.Family, db.Family);
        EXPECT_EQ(da.SubType, db.SubType);
        ASSERT_EQ(da.QuadCount, db.QuadCount);
        EXPECT_EQ(std::memcmp(da.Quads, db.Quads, sizeof(iquad) * size_t(da.QuadCount)), 0);
        EXPECT_EQ(da.MessageLength, db.MessageLength);
        EXPECT_EQ(da.ModuleSize, db.ModuleSize);
        EXPECT_EQ(da.RecommendedAperture, db.RecommendedAperture);
        EXPECT_EQ(da.DecodeTime, db.DecodeTime);
        EXPECT_EQ(da.DpmReference, db.DpmReference);
        EXPECT_EQ(message_of(a, i), message_of(b, i));
        TDecMgrVerificationInfo va{}, vb{};
        ASSERT_EQ(hbx_dec_mgr_get_verification_info(a, &va, i), 0);
        ASSERT_EQ(hbx_dec_mgr_get_verification_info(b, &vb, i), 0);
        EXPECT_EQ(std::memcmp(&va, &vb, sizeof va), 0);
        const auto pla = params_of(a, i), plb = params_of(b, i);
        ASSERT_EQ(pla.size(), plb.size());
        for (size_t k = 0; k < pla.size(); ++k) {
            EXPECT_EQ(pla[k].category, plb[k].category);
            expect_same_tree(pla[k].param, plb[k].param);
        }
        expect_same_results(a, b, i);
    }
}

TEST(ScanFile, SaveThenLoadGivesEverythingBack)
{
    Gs1Scene scene;
    ASSERT_GE(scene.good, 0);
    ASSERT_GE(scene.qr, 0);
    const std::string gs1 = (staged_scripts() / "plugins" / "gs1-check.lua").string();
    TDecMgrPluginResult r{};
    ASSERT_EQ(hbx_dec_mgr_plugin_result(scene.h, &r, scene.good, gs1.c_str(), 0), 0);
    ASSERT_EQ(hbx_dec_mgr_plugin_result(scene.h, &r, scene.qr, gs1.c_str(), 1), 0);
    ASSERT_EQ(hbx_dec_mgr_set_pass_grade(scene.h, scene.good, 2.5), 0);
    const char *presets[] = {"A", "B", nullptr};
    ASSERT_EQ(hbx_dec_mgr_add_user_datum(scene.h, "op", "Operator", "Ann", psPass, "Bob", 1, "Ann", presets), 0);
    ASSERT_EQ(hbx_dec_mgr_add_user_datum(scene.h, "note", "", "", psNA, "", 0, nullptr, nullptr), 0);

    const TempDir dir("hbx_decmgr_scan_file");
    const std::string file = (dir / "scan.png").string();
    ASSERT_EQ(hbx_dec_mgr_save(scene.h, file.c_str()), 0);
    Handle loaded;
    ASSERT_EQ(hbx_dec_mgr_load(loaded, file.c_str(), 1), 3);
    expect_same_scan(scene.h, loaded);
    TDecMgrVersion mine{}, theirs{};
    ASSERT_EQ(hbx_dec_mgr_get_version(loaded, &mine), 0);
    ASSERT_EQ(hbx_dec_mgr_get_loaded_version(loaded, &theirs), 0);
    EXPECT_EQ(theirs.Major, mine.Major);
    EXPECT_EQ(theirs.Minor, mine.Minor);
    EXPECT_STREQ(theirs.Build, mine.Build);
    EXPECT_EQ(theirs.BuildTime, mine.BuildTime);
    // Loaded codes arrive graded and are not graded again.
    EXPECT_EQ(hbx_dec_mgr_verify(loaded, scene.good, Gs1Scene::kApertureUm), HBX_DEC_MGR_EINVAL);
    // Saved again, the loaded scan gives the same file contents.
    const std::string again = (dir / "again.png").string();
    ASSERT_EQ(hbx_dec_mgr_save(loaded, again.c_str()), 0);
    EXPECT_EQ(read_file(again), read_file(file));
    // The image alone.
    Handle image_only;
    ASSERT_EQ(hbx_dec_mgr_load(image_only, file.c_str(), 0), 0);
    EXPECT_EQ(image_of(image_only), image_of(scene.h));
    EXPECT_TRUE(user_data_of(image_only).empty());
    TDecMgrDecodeInfo d{};
    EXPECT_EQ(hbx_dec_mgr_get_decode_info(image_only, &d, 0), HBX_DEC_MGR_EINVAL);
}

// A scan keeps whether its reader was the simulated one; a file of the first record version, which
// did not say, counts as a real reader's.
TEST(ScanFile, SimulatedReaderIsKeptAndOlderFilesCountAsReal)
{
    std::vector<Chunk> chunks = chunks_of(read_file(kFixture));
    ASSERT_EQ(find_chunk(chunks, "hbXS").data.substr(0, 4), std::string("\x01\0\0\0", 4)); // the first version
    Handle old;
    ASSERT_EQ(hbx_dec_mgr_load(old, kFixture.c_str(), 1), 1);
    hbxr_info r{};
    ASSERT_EQ(hbx_dec_mgr_get_reader(old, &r), 0);
    EXPECT_EQ(r.simulated, 0);

    const TempDir dir("hbx_decmgr_simulated");
    for (const uint8_t simulated : {uint8_t(1), uint8_t(0)}) {
        Handle h;
        ASSERT_EQ(hbx_dec_mgr_load(h, kFixture.c_str(), 0), 0);
        ASSERT_EQ(hbx_dec_mgr_get_reader(h, &r), 0);
        r.simulated = simulated;
        const std::vector<uint16_t> pixels = image_of(h);
        ASSERT_EQ(hbx_dec_mgr_set_reader(h, &r), 0);
        uint32_t n = 0;
        std::memcpy(hbx_dec_mgr_get_image(h, &n), pixels.data(), pixels.size() * 2);
        const std::string file = (dir / ("scan" + std::to_string(simulated) + ".png")).string();
        ASSERT_EQ(hbx_dec_mgr_save(h, file.c_str()), 0);
        Handle loaded;
        ASSERT_EQ(hbx_dec_mgr_load(loaded, file.c_str(), 1), 0);
        hbxr_info back{};
        ASSERT_EQ(hbx_dec_mgr_get_reader(loaded, &back), 0);
        EXPECT_EQ(back.simulated, simulated);
        EXPECT_EQ(back.serial, r.serial);
    }
}

TEST(ScanFile, SaveNeverReplaces)
{
    const TempDir dir("hbx_decmgr_no_replace");
    Handle h;
    EXPECT_EQ(hbx_dec_mgr_save(h, (dir / "none.png").c_str()), HBX_DEC_MGR_ENOIMG);
    ASSERT_EQ(hbx_dec_mgr_load(h, kFixture.c_str(), 1), 1);
    const std::string file = (dir / "scan.png").string();
    write_file(file, "someone else's file");
    EXPECT_EQ(hbx_dec_mgr_save(h, file.c_str()), HBX_DEC_MGR_EFILEEXISTS);
    EXPECT_EQ(read_file(file), "someone else's file");
    EXPECT_EQ(hbx_dec_mgr_save(h, (dir / "missing" / "scan.png").c_str()), HBX_DEC_MGR_ESAVE);
    // A name too long to look at is a failed save, not a file that exists: the program would number
    // the name again and again.
    EXPECT_EQ(hbx_dec_mgr_save(h, (dir / (std::string(300, 's') + ".png")).c_str()), HBX_DEC_MGR_ESAVE);
    EXPECT_EQ(hbx_dec_mgr_load(h, (dir / "missing.png").c_str(), 1), HBX_DEC_MGR_EFILE);
    int files = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1); // no temporary file left
}

TEST(ScanFile, DamagedFilesAreRefusedAndTheScanKept)
{
    const std::string good = read_file(kFixture);
    ASSERT_GT(good.size(), 1000u);
    const std::vector<Chunk> chunks = chunks_of(good);
    std::vector<std::pair<std::string, std::string>> variants;
    for (const size_t cut : {size_t(0), size_t(7), size_t(8), size_t(20), size_t(33), size_t(100), good.size() / 2,
                             good.size() - 13, good.size() - 1})
        variants.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
    for (const char *type : {"IHDR", "pHYs", "hbXS", "IDAT", "IEND"}) {
        const size_t at = chunk_offset(good, type);
        ASSERT_NE(at, std::string::npos) << type;
        std::string bad = good;
        bad[at + 8 + be32(good, at) / 2] ^= 0x10; // a byte of the data (of IEND: its CRC)
        variants.emplace_back(std::string("altered ") + type, bad);
    }
    {
        std::vector<Chunk> c = chunks;
        find_chunk(c, "hbXS").data[0] = 3; // a record version this library does not know
        variants.emplace_back("unknown version", png_of(c));
    }
    {
        std::vector<Chunk> c = chunks;
        Chunk &rec = find_chunk(c, "hbXS");
        rec.data.resize(rec.data.size() - 5);
        variants.emplace_back("record cut short", png_of(c));
        c = chunks;
        find_chunk(c, "hbXS").data += '\0';
        variants.emplace_back("record too long", png_of(c));
        c = chunks;
        find_chunk(c, "hbXS").data.replace(4 + 4 + 4, 4, "\xff\xff\xff\x7f", 4); // build text length
        variants.emplace_back("huge length", png_of(c));
    }
    {
        std::vector<Chunk> c = chunks;
        c.insert(c.begin() + 2, find_chunk(c, "hbXS"));
        variants.emplace_back("two records", png_of(c));
    }
    {
        std::vector<Chunk> c = chunks;
        Chunk &ihdr = find_chunk(c, "IHDR");
        ihdr.data[3] = char(ihdr.data[3] - 1); // one column less than the reader record
        variants.emplace_back("image smaller than the record", png_of(c));
    }

    Handle h;
    ASSERT_EQ(hbx_dec_mgr_load(h, kFixture.c_str(), 1), 1);
    const std::string message = message_of(h, 0);
    const TempDir dir("hbx_decmgr_damaged");
    for (const auto &[what, bytes] : variants) {
        SCOPED_TRACE(what);
        const std::string file = (dir / "bad.png").string();
        fs::remove(file);
        write_file(file, bytes);
        EXPECT_EQ(hbx_dec_mgr_load(h, file.c_str(), 1), HBX_DEC_MGR_ELOAD);
        EXPECT_EQ(message_of(h, 0), message);
        EXPECT_EQ(image_of(h).size(), 200u * 200u);
    }
}

// A bad file costs what it holds: a header that declares a large image over a few bytes of data, or
// an image above the limit of a user's image (16 megapixels) over all its data, is refused before
// the pixels are allocated; image data that goes on past the image is refused where the image is
// full; compressed text chunks (a scan reads no text) are not inflated. Each load runs in a child,
// whose peak memory shows what the load took.
TEST(ScanFile, BadFilesCostWhatTheyHold)
{
    const std::string good = read_file(kFixture);
    const size_t bomb = size_t{48} << 20;
    const struct {
        const char *what;
        std::string bytes;
        int rc;
    } cases[] = {
        {"8192 x 8192 declared over a few bytes", header_lie(), HBX_DEC_MGR_ELOAD},
        {"zTXt inflating to 48 MiB", with_text_bomb(good, "zTXt", bomb), 1},
        {"iTXt inflating to 48 MiB", with_text_bomb(good, "iTXt", bomb), 1},
        {"4097 x 4097 pixels, all their image data (16 KiB)", black_png(4097, 4097, 8), HBX_DEC_MGR_ELOAD},
        {"image data inflating 256 MiB past the image", with_long_image_data(good, size_t{256} << 20),
         HBX_DEC_MGR_ELOAD},
    };
    const TempDir dir("hbx_decmgr_bad_cost");
    Handle h;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / "bad.png").string();
        fs::remove(file);
        write_file(file, c.bytes);
        const ChildRun run = run_in_child([&] {
            const long before = peak_resident_kib();
            const int rc = hbx_dec_mgr_load(h, file.c_str(), 1);
            return std::to_string(rc) + " " + std::to_string(peak_resident_kib() - before);
        });
        ASSERT_TRUE(run.finished);
        const int rc = std::stoi(run.out);
        const long grown_kib = std::stol(run.out.substr(run.out.find(' ')));
        EXPECT_EQ(rc, c.rc);
        EXPECT_LT(grown_kib, 16 * 1024) << "KiB more at the peak of the load";
    }
}

TEST(ScanFile, PlainPngLoadsAsAnImage)
{
    const std::string good = read_file(kFixture);
    Handle stored;
    ASSERT_EQ(hbx_dec_mgr_load(stored, kFixture.c_str(), 1), 1);
    const std::vector<uint16_t> pixels = image_of(stored);
    const TempDir dir("hbx_decmgr_plain");
    write_file(dir / "decode.ini", "[general]\npixel_size=8\n");
    Handle h((dir / "decode.ini").c_str());
    ASSERT_EQ(hbx_dec_mgr_load(h, kFixture.c_str(), 1), 1);
    hbxr_info r{};

    // Without the record, with pHYs: the pixel size of the file.
    write_file(dir / "plain.png", png_of(without(chunks_of(good), "hbXS")));
    ASSERT_EQ(hbx_dec_mgr_load(h, (dir / "plain.png").c_str(), 1), 0);
    ASSERT_EQ(hbx_dec_mgr_get_reader(h, &r), 0);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 200);
    EXPECT_NEAR(r.pixel_size, 25.0, 1e-9);
    EXPECT_EQ(image_of(h), pixels);
    TDecMgrVersion v{};
    ASSERT_EQ(hbx_dec_mgr_get_loaded_version(h, &v), 0);
    EXPECT_LT(v.Major, 0);
    // It decodes again like any scan.
    EXPECT_EQ(hbx_dec_mgr_decode(h, 0), 1);
    EXPECT_EQ(message_of(h, 0), message_of(stored, 0));

    // Without pHYs either: the settings' pixel size.
    write_file(dir / "bare.png", png_of(without(without(chunks_of(good), "hbXS"), "pHYs")));
    ASSERT_EQ(hbx_dec_mgr_load(h, (dir / "bare.png").c_str(), 1), 0);
    ASSERT_EQ(hbx_dec_mgr_get_reader(h, &r), 0);
    EXPECT_EQ(r.pixel_size, 8.0);

    // An 8-bit image from elsewhere: widened to 16 bits.
    dyn_array buf{};
    const img im{const_cast<uint16_t *>(pixels.data()), 200, 200};
    ASSERT_EQ(img_save_png_buf(&buf, &im, 1), 0);
    write_file(dir / "eight.png", std::string(static_cast<const char *>(buf.items), buf.count));
    std::free(buf.items);
    ASSERT_EQ(hbx_dec_mgr_load(h, (dir / "eight.png").c_str(), 1), 0);
    const std::vector<uint16_t> eight = image_of(h);
    ASSERT_EQ(eight.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); i += 97)
        EXPECT_EQ(eight[i], (pixels[i] >> 8) * 257);
}

const std::string kTextReport = (staged_scripts() / "reports" / "text-report.lua").string();

// A picture without the station's record (any photograph, or a scan whose record was stripped) has
// no reader wavelength, which a linear grade needs: every linear symbol of it graded F, "0.0/03/-1",
// as if the reference decode had failed (the GS1-128 sample went from A to F). Such a symbol is now
// not graded, and says why; a matrix symbol, graded without the wavelength, says what its grade
// assumed in place of the record (its pixel size and grey levels).
TEST(ScanFile, APictureWithoutTheRecordSaysWhatItLacks)
{
    const fs::path scene = fs::path(HBX_SOURCE_DIR) / "samples" / "several-symbols.png";
    const TempDir dir("hbx_decmgr_no_record");
    write_file(dir / "picture.png", png_of(without(chunks_of(read_file(scene)), "hbXS")));
    Handle h;
    std::string log;
    int n = 0;
    log = hbx::test::captured_stderr([&] {
        ASSERT_EQ(hbx_dec_mgr_load(h, (dir / "picture.png").c_str(), 1), 0);
        n = hbx_dec_mgr_decode(h, 0);
    });
    EXPECT_NE(log.find("picture.png: No scan record: pixel size 15 µm (the image's pHYs) and grey levels 0 to 65535 "
                       "assumed, wavelength unknown"),
              std::string::npos)
        << log;
    ASSERT_EQ(n, 3);
    std::set<int> kinds;
    for (int code = 0; code < n; ++code) {
        TDecMgrDecodeInfo d{};
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
        kinds.insert(d.Kind);
        ASSERT_EQ(hbx_dec_mgr_verify(h, code, 76), 0);
        TDecMgrVerificationInfo v{};
        ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, code), 0);
        const std::vector<THBXTopLevelParam> list = params_of(h, code);
        ASSERT_FALSE(list.empty());
        const hbx_param &info = list.back().param;
        ASSERT_EQ(info.id, hbx_param_scan_info);
        ASSERT_EQ(info.kind, hbx_kind_string);
        const std::string text(info.p.string.text, size_t(info.p.string.length));
        SCOPED_TRACE(text);
        if (d.Kind == HBX_DEC_MGR_KIND_LINEAR) {
            EXPECT_EQ(v.Graded, 0);
            EXPECT_EQ(v.FailReason, hbx_status_fail);
            EXPECT_EQ(info.valid, 0); // the application lists it as what failed
            EXPECT_EQ(text, "Not graded: Wavelength unknown: the image has no scan record, and a linear symbol is "
                            "graded at its reader's wavelength");
            EXPECT_EQ(list.back().category, hbx_category_details); // the page shown without a grade
            EXPECT_EQ(list.size(), 1u);
            // The reports say why, where they said "Invalid".
            const std::string report = str_report(h, code, kTextReport, nullptr);
            EXPECT_NE(report.find("\nGrade:          Not graded\nStatus:         Fail\n"), std::string::npos) << report;
            EXPECT_NE(report.find("  Scan Info                           Not graded: Wavelength unknown: the image has "
                                  "no scan record"),
                      std::string::npos)
                << report;
            EXPECT_EQ(report.find("Invalid"), std::string::npos) << report;
        } else {
            EXPECT_EQ(v.Graded, 1);
            EXPECT_GE(v.Grade, 3.5);
            EXPECT_EQ(v.Wavelength, -1);
            EXPECT_EQ(info.valid, 1);
            EXPECT_EQ(text, "No scan record: pixel size 15 µm (the image's pHYs) and grey levels 0 to 65535 assumed, "
                            "wavelength unknown");
            // Its grade names no wavelength: "?", never "-1"; nor does the reader's line.
            const std::string report = str_report(h, code, kTextReport, nullptr);
            EXPECT_NE(report.find("/03/? (A)\n"), std::string::npos) << report;
            EXPECT_NE(report.find("/pixel, wavelength unknown\n"), std::string::npos) << report;
        }
    }
    EXPECT_EQ(kinds, (std::set<int>{HBX_DEC_MGR_KIND_QR, HBX_DEC_MGR_KIND_DATAMATRIX, HBX_DEC_MGR_KIND_LINEAR}));

    // With its record the same scene assumes nothing, and its GS1-128 symbol grades A.
    ASSERT_EQ(hbx_dec_mgr_load(h, scene.c_str(), 0), 0);
    ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 3);
    for (int code = 0; code < 3; ++code) {
        ASSERT_EQ(hbx_dec_mgr_verify(h, code, 76), 0);
        TDecMgrVerificationInfo v{};
        ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, code), 0);
        EXPECT_EQ(v.Graded, 1);
        EXPECT_GE(v.Grade, 3.5);
        EXPECT_EQ(v.Wavelength, 660);
        for (const THBXTopLevelParam &e : params_of(h, code))
            EXPECT_NE(e.param.id, hbx_param_scan_info);
    }
}

// A plain image's pHYs is its pixel size only within the pixel sizes a scan keeps (1 µm to 1 mm);
// outside (1 pixel a metre loaded as 10^6 µm, and its scan was then refused) it counts as none and
// decode.ini's pixel size, held to the same range, is taken. Whatever loads saves and loads again as
// it was.
TEST(ScanFile, PlainImagesSaveAndLoadAgain)
{
    const std::string good = read_file(kFixture);
    const TempDir dir("hbx_decmgr_phys");
    write_file(dir / "decode.ini", "[general]\npixel_size=8\n");
    const struct {
        uint32_t per_metre;
        double pixel_um;
    } cases[] = {
        {1, 8}, {999, 8}, {1000, 1000}, {2835, 1e6 / 2835}, {1000000, 1}, {1000001, 8}, {0x7fffffff, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.per_metre << " pixels a metre");
        std::vector<Chunk> chunks = without(chunks_of(good), "hbXS");
        std::string phys;
        put_be32(phys, c.per_metre);
        put_be32(phys, c.per_metre);
        phys += '\1';
        find_chunk(chunks, "pHYs").data = phys;
        const fs::path plain = dir / ("plain-" + std::to_string(c.per_metre) + ".png");
        const fs::path saved = dir / ("saved-" + std::to_string(c.per_metre) + ".png");
        write_file(plain, png_of(chunks));
        Handle h((dir / "decode.ini").c_str());
        ASSERT_EQ(hbx_dec_mgr_load(h, plain.c_str(), 1), 0);
        hbxr_info r{};
        ASSERT_EQ(hbx_dec_mgr_get_reader(h, &r), 0);
        EXPECT_DOUBLE_EQ(r.pixel_size, c.pixel_um);
        ASSERT_EQ(hbx_dec_mgr_save(h, saved.c_str()), 0);
        Handle again((dir / "decode.ini").c_str());
        ASSERT_EQ(hbx_dec_mgr_load(again, saved.c_str(), 1), 0);
        expect_same_scan(h, again);
    }
    // decode.ini's pixel size is held to the same range: outside, its default (10 µm) is taken.
    write_file(dir / "far.ini", "[general]\npixel_size=1e9\n");
    write_file(dir / "bare.png", png_of(without(without(chunks_of(good), "hbXS"), "pHYs")));
    Handle h((dir / "far.ini").c_str());
    ASSERT_EQ(hbx_dec_mgr_load(h, (dir / "bare.png").c_str(), 1), 0);
    hbxr_info r{};
    ASSERT_EQ(hbx_dec_mgr_get_reader(h, &r), 0);
    EXPECT_EQ(r.pixel_size, 10.0);
    ASSERT_EQ(hbx_dec_mgr_save(h, (dir / "bare-saved.png").c_str()), 0);
    Handle again;
    EXPECT_EQ(hbx_dec_mgr_load(again, (dir / "bare-saved.png").c_str(), 1), 0);
}

// What the station makes saves and loads again: the operator's pass grade beyond 4 is kept as 4,
// below 0 or not a number as none; a measuring aperture beyond 10 mm and a plug-in grade outside 0
// to 4 are refused; a reader without a pixel size is refused where its record enters, so the scan
// saved is the last one taken.
TEST(ScanFile, WhatTheStationMakesSavesAndLoadsAgain)
{
    Handle h;
    ASSERT_EQ(hbx_dec_mgr_load(h, kFixture.c_str(), 0), 0);
    ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 1);
    EXPECT_EQ(hbx_dec_mgr_verify(h, 0, 10001), HBX_DEC_MGR_EINVAL);
    ASSERT_EQ(hbx_dec_mgr_verify(h, 0, 175), 0);
    TDecMgrPluginResult result{};
    result.Status = psPass;
    result.Name = "lookup";
    for (const double grade : {999999.0, 4.5, -0.5, std::nan("")}) {
        result.Grade = grade;
        EXPECT_EQ(hbx_dec_mgr_add_plugin_result(h, 0, &result), HBX_DEC_MGR_EINVAL) << grade;
    }
    result.Grade = 3.5;
    ASSERT_EQ(hbx_dec_mgr_add_plugin_result(h, 0, &result), 0);

    const TempDir dir("hbx_decmgr_made_here");
    const std::pair<double, double> pass_grades[] = {{7, 4}, {std::nan(""), -1}, {-3, -1}, {2.5, 2.5}};
    for (const auto &[given, kept] : pass_grades) {
        SCOPED_TRACE(testing::Message() << "pass grade " << given);
        ASSERT_EQ(hbx_dec_mgr_set_pass_grade(h, 0, given), 0);
        TDecMgrVerificationInfo v{};
        ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, 0), 0);
        EXPECT_EQ(v.PassGrade, kept);
        const fs::path file = dir / ("pass-" + std::to_string(int(kept * 10)) + "-" + std::to_string(given < 0) + ".png");
        ASSERT_EQ(hbx_dec_mgr_save(h, file.c_str()), 0);
        Handle back;
        ASSERT_EQ(hbx_dec_mgr_load(back, file.c_str(), 1), 1);
        expect_same_scan(h, back);
    }

    const hbxr_info no_pixel_size = reader_info(200, 200, 0);
    EXPECT_EQ(hbx_dec_mgr_set_reader(h, &no_pixel_size), HBX_DEC_MGR_EINVAL);
    ASSERT_EQ(hbx_dec_mgr_save(h, (dir / "last-taken.png").c_str()), 0);
    Handle back;
    ASSERT_EQ(hbx_dec_mgr_load(back, (dir / "last-taken.png").c_str(), 1), 1);
    expect_same_scan(h, back);
}

} // namespace

// A file's name on the standard error is one line, however it is named: a line break and a
// right-to-left mark in it are named, not printed, so that the name forges no line of its own.
// (Before, the name went out raw: "x\nScan: forged" printed a "Scan: " line.)
TEST(ScanFile, AFilesNameOnStandardErrorForgesNoLine)
{
    const fs::path scene = fs::path(HBX_SOURCE_DIR) / "samples" / "several-symbols.png";
    const TempDir dir("hbx_decmgr_forged_name");
    const std::string forged = "x\nScan: forged\xE2\x80\x8F\r.png"; // LF, U+200F, CR
    write_file(dir / forged, png_of(without(chunks_of(read_file(scene)), "hbXS")));
    write_file(dir / ("bad" + forged), "\x89PNG\r\n\x1a\n not a picture");
    Handle h;
    const std::string log = hbx::test::captured_stderr([&] {
        EXPECT_EQ(hbx_dec_mgr_load(h, (dir / forged).c_str(), 0), 0);
        EXPECT_EQ(hbx_dec_mgr_load(h, (dir / ("bad" + forged)).c_str(), 0), HBX_DEC_MGR_ELOAD);
    });
    const std::string named = "x\xC2\xAB" "LF\xC2\xBB" "Scan: forged\xC2\xAB" "U+200F\xC2\xBB\xC2\xAB" "CR\xC2\xBB.png";
    EXPECT_EQ(hbx::test::occurrences(log, "scan file " + (dir / "").string() + named + ": No scan record"), 1u) << log;
    EXPECT_EQ(hbx::test::occurrences(log, "scan file " + (dir / "").string() + "bad" + named + " refused: "), 1u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
}

// A save that fails tells the failed write's own error, which the folder cannot tell afterwards: a
// file larger than the process may write is EFBIG; a missing folder ENOENT; a save that wrote is 0.
TEST(ScanFile, AFailedSaveKeepsTheWritesError)
{
    const TempDir dir("hbx_decmgr_write_error");
    Handle h;
    ASSERT_EQ(hbx_dec_mgr_load(h, kFixture.c_str(), 1), 1);
    EXPECT_EQ(hbx_dec_mgr_save(h, (dir / "missing" / "scan.png").c_str()), HBX_DEC_MGR_ESAVE);
    EXPECT_EQ(hbx_dec_mgr_write_error(h), ENOENT);
    int saved = 0, error = 0;
    {
        const hbx::test::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.set());
        saved = hbx_dec_mgr_save(h, (dir / "large.png").c_str());
        error = hbx_dec_mgr_write_error(h);
    }
    EXPECT_EQ(saved, HBX_DEC_MGR_ESAVE);
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(fs::exists(dir / "large.png"));
    EXPECT_EQ(hbx_dec_mgr_save(h, (dir / "scan.png").c_str()), 0);
    EXPECT_EQ(hbx_dec_mgr_write_error(h), 0);
    int files = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1); // no temporary file left
}

// The older single-polyscan interface on the context's current polyscan: decoding from 8- and
// 16-bit samples in two calls, stored scans, the scan operations, polyscans of its own, and the
// device, error-text and parameter-file calls.
#include <gtest/gtest.h>

#include <zint.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "context.h"
#include "legacy_interface.h"
#include "scan_flags.h"
#include "scanline.h"
#include "stored_scan.h"

using namespace hbx::linear;
namespace ht = hbx::test;
namespace fs = std::filesystem;

namespace {

fs::path temp_file(const std::string &name)
{
    return fs::temp_directory_path() / ("hbx_legacy_" + std::to_string(::getpid()) + "_" + name);
}

ht::ScanLine line_of(int barcode, const char *data)
{
    ht::ScanLineOptions o;
    o.samples_per_module = 4;
    return ht::sample_row(ht::element_row(ht::make_symbol(barcode, data), 0), o);
}

std::string data_of(const ScanSlot &s)
{
    return std::string(s.scan->data.bytes.begin(), s.scan->data.bytes.end());
}

struct Legacy : ::testing::Test {
    Context ctx;
    void SetUp() override { ASSERT_EQ(linear_init_ex(ctx, nullptr, {}), 0); }

    // Decodes the lines into the polyscan as the exported scan-line decode does (which makes it
    // current).
    void add_lines(Polyscan &ps, const std::vector<ht::ScanLine> &lines)
    {
        for (const ht::ScanLine &l : lines) {
            hbx_scanline_result out{};
            ASSERT_EQ(decode_scanline(ctx, ps, out, l.samples, 80, 0, -1, -1), 0);
        }
    }
};

// The first call loads the samples and resets the edge methods, the second runs them; the decode
// lands in the current polyscan's next slot. A second run without loading again finds nothing.
TEST_F(Legacy, DecodesFromWordsAndBytesInTwoCalls)
{
    const ht::ScanLine line = line_of(BARCODE_EANX, "400638133393");
    const std::vector<uint16_t> words = line.samples_u16();
    std::vector<uint8_t> bytes(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        bytes[i] = uint8_t(words[i] >> 8);
    const ScanSlot &slot = ctx.current->slots[0];

    EXPECT_EQ(legacy_decode_words(ctx, words.data(), int(words.size()), 0, 1), 0);
    EXPECT_EQ(ctx.settings[kGenspec], 1);
    EXPECT_EQ(legacy_decode_words(ctx, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(ctx.settings[kGenspec], 0);
    EXPECT_EQ(slot.scan->symbology, kEanUpc);
    EXPECT_EQ(data_of(slot), "4006381333931");
    EXPECT_EQ(ctx.current->scan_count, 0); // without reader information nothing is added
    EXPECT_EQ(legacy_decode_words(ctx, nullptr, 0, 0, 0), -1);

    ctx.current->slots[0].scan->data.bytes.clear();
    EXPECT_EQ(legacy_decode_bytes(ctx, bytes.data(), int(bytes.size()), 0, 0), 0);
    EXPECT_EQ(legacy_decode_bytes(ctx, nullptr, -1, 0, 0), 0);
    EXPECT_EQ(data_of(slot), "4006381333931");

    // Loading takes no more than the sample buffer holds; samples without a pointer are refused.
    const std::vector<uint16_t> long_line(SampleBuffer::kCapacity + 500, 40000);
    EXPECT_EQ(legacy_decode_words(ctx, long_line.data(), int(long_line.size()), 0, 0), 0);
    EXPECT_EQ(ctx.samples.count(), SampleBuffer::kCapacity);
    EXPECT_EQ(legacy_decode_bytes(ctx, nullptr, 10, 0, 0), -1);
    EXPECT_EQ(legacy_decode_words(ctx, nullptr, 10, 0, 0), -1);
}

// A stored scan of the current polyscan with the caller's block, read back into another current
// polyscan; without a block (the attribute text is not kept) the file holds none.
TEST_F(Legacy, StoredScansOfTheCurrentPolyscan)
{
    Polyscan *written = legacy_new_polyscan(4);
    ctx.current = written;
    ASSERT_EQ(legacy_set_average(ctx, 2), 2); // a new polyscan averages one scan: keep two
    add_lines(*written, {line_of(BARCODE_CODE128, "Legacy 42"), line_of(BARCODE_CODE128, "Legacy 42")});
    ASSERT_EQ(ctx.current, written);
    const fs::path path = temp_file("scan.txt");
    const std::string block = "caller's bytes";
    EXPECT_EQ(legacy_write_stored_scan(ctx, path.c_str(), int(block.size()),
                                       reinterpret_cast<const uint8_t *>(block.data())),
              0);

    Polyscan *read = legacy_new_polyscan(4);
    ctx.current = read;
    std::vector<uint8_t> buffer(64, 0xEE);
    int length = int(buffer.size());
    EXPECT_EQ(legacy_read_stored_scan(ctx, path.c_str(), length, buffer.data()), 0);
    EXPECT_EQ(length, int(block.size()));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), block);
    EXPECT_EQ(read->scan_count, 2);
    EXPECT_EQ(data_of(read->slots[1]), "Legacy 42");
    EXPECT_EQ(std::string(read->combined().data->bytes.begin(), read->combined().data->bytes.end()), "Legacy 42");

    // The attribute text asked for is not kept: no block. A polyscan passed in is written as is.
    EXPECT_EQ(legacy_write_stored_scan(ctx, path.c_str(), -1, nullptr), 0);
    length = int(buffer.size());
    EXPECT_EQ(legacy_read_stored_scan(ctx, path.c_str(), length, buffer.data()), 0);
    EXPECT_EQ(length, 0);
    // Without room for a block, a file without one still reads.
    EXPECT_EQ(legacy_write_polyscan(written, path.c_str()), 0);
    length = 0;
    EXPECT_EQ(legacy_read_stored_scan(ctx, path.c_str(), length, nullptr), 0);
    EXPECT_EQ(legacy_write_polyscan(nullptr, path.c_str()), -1);
    fs::remove(path);

    legacy_free_polyscan(ctx, written);
    legacy_free_polyscan(ctx, read);
    EXPECT_EQ(ctx.current, ctx.own_polyscan.get());
    ctx.current = nullptr;
    EXPECT_EQ(legacy_write_stored_scan(ctx, path.c_str(), 0, nullptr), -1);
    EXPECT_EQ(legacy_read_stored_scan(ctx, path.c_str(), length, buffer.data()), -1);
    EXPECT_FALSE(fs::exists(path));
}

// Deleting a scan moves its slot behind the others and recombines; copying and comparing slots,
// combining, the scan limit and the reset work on the current polyscan.
TEST_F(Legacy, ScanOperationsOnTheCurrentPolyscan)
{
    Polyscan &ps = *ctx.own_polyscan;
    ASSERT_EQ(legacy_set_average(ctx, 10), 10);
    add_lines(ps, {line_of(BARCODE_CODE128, "AB12"), line_of(BARCODE_CODE128, "ZZ99"), line_of(BARCODE_CODE128, "AB12")});
    EXPECT_NE(legacy_compare(ctx, 0, 1), 0);
    EXPECT_EQ(legacy_compare(ctx, 0, 2), 0);
    EXPECT_EQ(legacy_combine(ctx, &ps), 0); // the newest agrees with the majority
    ASSERT_EQ(ps.nounique, 2);
    EXPECT_NE(ps.slots[1].scan->flags & kFlagMismatched, 0u);

    const ScanRecord *odd = ps.slots[1].scan.get();
    for (int bad : {-1, 3})
        EXPECT_EQ(legacy_delete_scan(ctx, bad), -1);
    EXPECT_EQ(legacy_delete_scan(ctx, 1), 2);
    EXPECT_EQ(ps.slots.back().scan.get(), odd);
    EXPECT_EQ(data_of(ps.slots[1]), "AB12");
    EXPECT_EQ(ps.nounique, 1);
    EXPECT_EQ(ps.slots[0].scan->flags & kFlagMismatched, 0u);

    EXPECT_EQ(legacy_copy_slot(ctx, 5, 0), 0);
    EXPECT_EQ(legacy_compare(ctx, 5, 1), 0);
    EXPECT_EQ(legacy_copy_slot(ctx, int(ps.slots.size()), 0), -1);
    EXPECT_EQ(legacy_compare(ctx, 0, -1), -1);
    EXPECT_EQ(legacy_combine(ctx, nullptr), -1);

    // n below 1 counts as 1; every slot from n on is emptied.
    EXPECT_EQ(legacy_set_average(ctx, 0), 1);
    EXPECT_EQ(ps.scan_limit, 1);
    EXPECT_EQ(ps.scan_count, 1);
    EXPECT_EQ(ps.slots[5].scan->symbology, kNoSymbology);
    EXPECT_EQ(ps.slots[5].scan->chars.count(), 0);
    EXPECT_EQ(data_of(ps.slots[0]), "AB12");
    // At or beyond the capacity the polyscan grows; beyond what a polyscan can hold nothing changes.
    ASSERT_EQ(ps.capacity, 11);
    EXPECT_EQ(legacy_set_average(ctx, 11), 11);
    EXPECT_EQ(ps.capacity, 12);
    EXPECT_EQ(legacy_set_average(ctx, 70000), -1);
    EXPECT_EQ(ps.capacity, 12);
    EXPECT_EQ(ps.scan_limit, 11);

    EXPECT_EQ(legacy_reset(ctx), 0);
    EXPECT_EQ(ps.scan_count, 0);
    EXPECT_EQ(ps.flags, 0);
    EXPECT_EQ(legacy_delete_scan(ctx, 0), -1);

    ctx.current = nullptr;
    EXPECT_EQ(legacy_reset(ctx), -1);
    EXPECT_EQ(legacy_set_average(ctx, 3), -1);
    EXPECT_EQ(legacy_delete_scan(ctx, 0), -1);
    EXPECT_EQ(legacy_copy_slot(ctx, 0, 1), -1);
    EXPECT_EQ(legacy_compare(ctx, 0, 1), -1);
}

// Polyscans of the older interface have 4096 elements a slot and average one scan; the library's
// own polyscan is not the caller's to free.
TEST_F(Legacy, PolyscansOfItsOwn)
{
    Polyscan *ps = legacy_new_polyscan(3);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->capacity, 3);
    EXPECT_EQ(ps->scan_limit, 1);
    EXPECT_EQ(ps->slots[2].element_capacity, 4096);
    EXPECT_EQ(legacy_new_polyscan(-1), nullptr);
    ctx.current = ps;
    legacy_free_polyscan(ctx, ps);
    EXPECT_EQ(ctx.current, ctx.own_polyscan.get());
    legacy_free_polyscan(ctx, ctx.own_polyscan.get());
    legacy_free_polyscan(ctx, nullptr);
    EXPECT_EQ(ctx.current, ctx.own_polyscan.get());
    EXPECT_EQ(ctx.own_polyscan->capacity, 11);
}

TEST_F(Legacy, DeviceErrorTextsAndParameterFile)
{
    char name[] = "reader";
    char where[] = "/dev/null";
    EXPECT_EQ(legacy_set_device(ctx, name, 1, where), 0);
    std::strcpy(name, "other");
    EXPECT_EQ(ctx.legacy_device.mode, 2);
    EXPECT_EQ(ctx.legacy_device.name, "reader");
    EXPECT_EQ(ctx.legacy_device.path, "/dev/null");
    EXPECT_EQ(legacy_set_device(ctx, nullptr, 0, nullptr), 0);
    EXPECT_EQ(ctx.legacy_device.mode, 1);
    EXPECT_EQ(legacy_device_call(ctx, 0), -1);

    EXPECT_STREQ(legacy_error_text(-183), "Empty barcode");
    EXPECT_STREQ(legacy_error_text(-190), "No stop character");

    const fs::path good = temp_file("good.ini"), other = temp_file("other.ini");
    std::ofstream(good) << "[Version]\nfileformat=4\n[General]\npcsbars=5\n";
    std::ofstream(other) << "[Version]\nfileformat=5\n";
    EXPECT_EQ(legacy_read_param_ini(ctx, good.c_str()), 0);
    EXPECT_EQ(ctx.settings[kPcsbars], 5);
    EXPECT_EQ(legacy_read_param_ini(ctx, other.c_str()), 1);
    EXPECT_EQ(legacy_read_param_ini(ctx, "/nonexistent/linear.ini"), -1);
    EXPECT_EQ(legacy_read_param_ini(ctx, nullptr), -1);
    fs::remove(good);
    fs::remove(other);
}

} // namespace

// decode.ini as the station reads it: a file that cannot be settings is refused at once with its
// reason, and a value that is not wholly a number of its key's type keeps the key's default, so that
// a slip in the file blinds no plug-in.
#include "child_run.h"
#include "scan_fixture.h"
#include "script_fixture.h"

#include <hbx/captured_stderr.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace decmgr_test;
namespace fs = std::filesystem;

const fs::path kScenes = fs::path(HBX_SOURCE_DIR) / "samples";

// hbx_dec_mgr_init on the file in a child (a file that blocks or never ends fails the test instead of
// hanging it): its status and what it wrote on standard error.
std::string init_with(const std::string &file)
{
    const ChildRun run = run_in_child(
        [&] {
            void *h = nullptr;
            int rc = 0;
            const std::string log = hbx::test::captured_stderr([&] { rc = hbx_dec_mgr_init(&h, file.c_str()); });
            hbx_dec_mgr_free(h);
            return std::to_string(rc) + " " + log;
        },
        std::chrono::seconds(60));
    return run.finished ? run.out : "did not end";
}

// Only a regular file of at most a megabyte of text: a FIFO blocked the start for ever, /dev/zero
// was read to 2 GB before it failed, and neither said why.
TEST(SettingsFile, WhatCannotBeSettingsIsRefusedWithItsReason)
{
    const TempDir dir("hbx_decmgr_settings_file");
    const std::string fifo = (dir / "fifo.ini").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    write_file(dir / "large.ini", "[general]\n" + std::string(1 << 20, '#') + "\n");
    const char nul[] = "[general]\nsigma_div=4\0\n[qr]\n";
    write_file(dir / "nul.ini", std::string(nul, sizeof nul - 1));
    write_file(dir / "bad.ini", "[general]\nsigma_div 4\n");
    const struct {
        std::string file, reason;
    } cases[] = {
        {"/dev/zero", "not a regular file"},
        {fifo, "not a regular file"},
        {dir.path().string(), "not a regular file"},
        {(dir / "large.ini").string(), "larger than 1048576 bytes"},
        {(dir / "nul.ini").string(), "a NUL byte"},
        {(dir / "bad.ini").string(), "a line that is not a [section], a key=value or a comment"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = init_with(c.file);
        EXPECT_EQ(out.substr(0, out.find(' ')), std::to_string(HBX_DEC_MGR_EFILE)) << out;
        EXPECT_NE(out.find("decode.ini " + c.file + " not read: " + c.reason), std::string::npos) << out;
    }
    // A file just within the bound, and one that does not exist (the defaults), start.
    write_file(dir / "large.ini", "[general]\n" + std::string((1 << 20) - 11, '#') + "\n");
    EXPECT_EQ(fs::file_size(dir / "large.ini"), 1u << 20);
    EXPECT_EQ(init_with((dir / "large.ini").string()), "0 ");
    EXPECT_EQ(init_with((dir / "none.ini").string()), "0 ");
}

// The file is read as written: a UTF-8 byte-order mark is no part of its first line and a line may end
// with CR alone (before, the mark refused the file and the station did not start, and CR-only line
// ends made one line of it, ignored without a word). A name with nothing at it gives the defaults,
// but a link that names a file that is not there, or that loops, is refused with its reason (before,
// either counted as no file). Each file holds a value that is said when it is read.
TEST(SettingsFile, ReadAsWrittenAndALinkToNothingSaid)
{
    const TempDir dir("hbx_decmgr_settings_forms");
    write_file(dir / "bom.ini", "\xEF\xBB\xBF[general]\npixel_size=x\n");
    write_file(dir / "cr.ini", "[qr]\rqz_size=2\r[general]\rpixel_size=x\r");
    write_file(dir / "crlf.ini", "[general]\r\npixel_size=x\r\n");
    fs::create_symlink(dir / "gone.ini", dir / "dangling.ini");
    fs::create_symlink(dir / "loop-b.ini", dir / "loop-a.ini");
    fs::create_symlink(dir / "loop-a.ini", dir / "loop-b.ini");
    fs::create_symlink(dir / "bom.ini", dir / "link.ini");
    const struct {
        const char *file;
        int status;
        const char *log; // found in what it wrote
    } cases[] = {
        {"bom.ini", 0, "[general] pixel_size=x is not a number"},
        {"cr.ini", 0, "[general] pixel_size=x is not a number"},
        {"crlf.ini", 0, "[general] pixel_size=x is not a number"},
        {"link.ini", 0, "[general] pixel_size=x is not a number"},
        {"dangling.ini", HBX_DEC_MGR_EFILE, "dangling.ini not read: a link to a file that does not exist"},
        {"loop-a.ini", HBX_DEC_MGR_EFILE, "loop-a.ini not read: a link that loops"},
        {"none.ini", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = init_with((dir / c.file).string());
        EXPECT_EQ(out.substr(0, out.find(' ')), std::to_string(c.status)) << out;
        EXPECT_NE(out.find(c.log), std::string::npos) << out;
    }
}

// The messages of every code the scene gives on a handle with this decode.ini, and what it wrote on
// standard error.
std::string messages_with(const std::string &ini_text, const std::string &scene, std::string *log)
{
    const TempDir dir("hbx_decmgr_settings_scene");
    write_file(dir / "decode.ini", ini_text);
    std::string out;
    *log = hbx::test::captured_stderr([&] {
        Handle h((dir / "decode.ini").c_str());
        EXPECT_EQ(h.status(), 0);
        const std::string file = (kScenes / (scene + ".png")).string();
        EXPECT_EQ(hbx_dec_mgr_load(h, file.c_str(), 0), 0) << file;
        const int n = hbx_dec_mgr_decode(h, 0);
        for (int i = 0; i < n; ++i)
            out += message_of(h, i) + "\n";
    });
    return out;
}

// A value that is no number of its key's type keeps the default and is said: read as far as a number
// goes, an empty decimal hid the Data Matrix and QR samples, "tomato" for the Laetus switch turned
// pharmacodes off and "nan" scans read no PDF417.
TEST(SettingsFile, ValuesThatAreNoNumbersKeepTheirDefaults)
{
    const struct {
        const char *section, *key, *value, *scene;
    } cases[] = {
        {"dmx", "Edge2D::edgeFollowDistanceMultiplier", "", "datamatrix"},
        {"qr", "finder_bar_gain_tol", "", "qr"},
        {"laetus", "enabled", "tomato", "pharmacode"},
        {"linear", "scan.pdf417_scans", "nan", "pdf417"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.key);
        std::string log;
        const std::string got =
            messages_with(std::string("[") + c.section + "]\n" + c.key + "=" + c.value + "\n", c.scene, &log);
        EXPECT_EQ(got, read_file(kScenes / (std::string(c.scene) + ".txt")));
        const std::string said = std::string("[") + c.section + "] " + c.key + "=" + c.value + " is n";
        EXPECT_NE(log.find(said), std::string::npos) << log; // "is not a number", "is neither true nor false"
    }
}

} // namespace

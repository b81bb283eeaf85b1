// Scripts for the interface tests: a script folder of the test's own (the program's common scripts
// and the plug-ins and reports a test writes), and a scene of GS1 and plain symbols, decoded and
// graded.
#pragma once

#include "scan_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace decmgr_test {

namespace fs = std::filesystem;

inline fs::path staged_scripts()
{
    return fs::path(HBX_STAGE_DIR) / "scripts";
}

// <temp>/<name>-<pid>: made empty, removed with the object.
class TempDir {
public:
    explicit TempDir(const std::string &name)
        : path_(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const fs::path &path() const { return path_; }
    fs::path operator/(const std::string &name) const { return path_ / name; }

private:
    fs::path path_;
};

inline std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A script folder with the program's common scripts; the handle is pointed at it.
class ScriptFolder {
public:
    ScriptFolder() : dir_("hbx_decmgr_scripts")
    {
        fs::copy(staged_scripts() / "common", dir_ / "common", fs::copy_options::recursive);
        fs::create_directories(dir_ / "plugins");
        fs::create_directories(dir_ / "reports");
    }
    fs::path root() const { return dir_.path(); }
    std::string common() const { return (dir_ / "common").string(); }
    // Writes scripts/<rel> and returns its full path.
    std::string write(const std::string &rel, const std::string &text) const
    {
        write_file(dir_ / rel, text);
        return (dir_ / rel).string();
    }
    void use_in(void *h) const { ASSERT_EQ(hbx_dec_mgr_set_lua_common_dir(h, common().c_str()), 0); }

private:
    TempDir dir_;
};

// The text of hbx_dec_mgr_lua_error.
inline std::string lua_error(void *h)
{
    const char *e = hbx_dec_mgr_lua_error(h);
    return e ? e : "<null>";
}

// The report text of the script (and template) for the code (-1: all codes); without rc a failure
// fails the test.
inline std::string str_report(void *h, int code, const std::string &script, const char *templ, int *rc = nullptr)
{
    char *text = nullptr;
    const int r = hbx_dec_mgr_str_report(h, &text, code, script.c_str(), templ);
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(r, 0) << lua_error(h);
    std::string out = text ? text : "";
    hbx_dec_mgr_free_str_report(h, text);
    return out;
}

// Three symbols on one frame, decoded and graded: a GS1 DataMatrix, the same with a wrong GTIN
// check digit (made with zint's GS1 check off), and a plain QR code.
struct Gs1Scene {
    static constexpr const char *kGood = "[01]09506000134352[17]491231[10]ABC123";
    static constexpr const char *kBadCheck = "[01]09506000134353[17]491231[10]ABC123";
    static constexpr const char *kQr = "QR Code 0123456789";
    static constexpr double kPixelUm = 25;
    static constexpr int kApertureUm = 125;

    Handle h;
    int good = -1, bad = -1, qr = -1; // code indexes

    Gs1Scene()
    {
        const ht::Symbol a = ht::make_symbol(BARCODE_DATAMATRIX, kGood, {.input_mode = GS1_MODE});
        const ht::Symbol b = ht::make_symbol(BARCODE_DATAMATRIX, kBadCheck, {.input_mode = GS1_MODE | GS1NOCHECK_MODE});
        const ht::Symbol c = ht::make_symbol(BARCODE_QRCODE, kQr);
        ht::Scene scene;
        scene.width = 720;
        scene.height = 400;
        scene.blur_sigma = 0.6;
        scene.noise_sigma = 200;
        scene.supersample = 3;
        ht::Placement pa, pb, pc;
        pa.ppm = pb.ppm = pc.ppm = 7;
        pa.cx = 130, pa.cy = 140;
        pb.cx = 380, pb.cy = 150;
        pc.cx = 600, pc.cy = 260;
        const ht::Rendered r = ht::render(scene, {{&a, pa}, {&b, pb}, {&c, pc}});
        hand_over(h, *r.image.get(), kPixelUm);
        const int n = hbx_dec_mgr_decode(h, 0);
        for (int i = 0; i < n; ++i) {
            TDecMgrDecodeInfo d{};
            hbx_dec_mgr_get_decode_info(h, &d, i);
            const std::string m = message_of(h, i);
            if (d.Family == hbx_family_qr)
                qr = i;
            else if (m.find("0109506000134352") != std::string::npos)
                good = i;
            else if (m.find("0109506000134353") != std::string::npos)
                bad = i;
            hbx_dec_mgr_verify(h, i, kApertureUm);
        }
    }
};

} // namespace decmgr_test

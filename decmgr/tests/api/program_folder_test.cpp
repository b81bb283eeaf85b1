// The decode manager opens its plug-ins from the folder "plugins" beside itself and from nowhere
// else: a program folder without the QR plug-in still decodes Data Matrix, and a file there that
// lacks a plug-in's functions is left unused.
#include "scan_fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

using namespace decmgr_test;
namespace fs = std::filesystem;

class ProgramFolder : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("hbx_decmgr_program_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "plugins");
        const fs::path stage = HBX_STAGE_DIR;
        fs::copy_file(stage / "libhbxdecmgr.so", dir / "libhbxdecmgr.so");
        fs::copy_file(stage / "plugins" / "hbxdmx.so", dir / "plugins" / "hbxdmx.so");
        // A file by the QR plug-in's name that has none of its functions.
        fs::copy_file(stage / "plugins" / "hbxdmx.so", dir / "plugins" / "hbxqr.so");
        lib = dlopen((dir / "libhbxdecmgr.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (lib)
            dlclose(lib);
        fs::remove_all(dir);
    }
    template <class F>
    F *fn(const char *name) const
    {
        return reinterpret_cast<F *>(dlsym(lib, name));
    }

    fs::path dir;
    void *lib = nullptr;
};

#define COPY_FN(name) fn<decltype(name)>(#name)

TEST_F(ProgramFolder, DataMatrixDecodesWithoutTheQrPlugin)
{
    const ThreeSymbols scene;
    void *h = nullptr;
    ASSERT_EQ(COPY_FN(hbx_dec_mgr_init)(&h, nullptr), 0);
    const hbxr_info info = reader_info(1280, 960);
    ASSERT_EQ(COPY_FN(hbx_dec_mgr_set_reader)(h, &info), 0);
    uint32_t count = 0;
    uint16_t *px = COPY_FN(hbx_dec_mgr_get_image)(h, &count);
    ASSERT_EQ(count, 1280u * 960u);
    std::copy(scene.image().data, scene.image().data + count, px);

    const int n = COPY_FN(hbx_dec_mgr_decode)(h, 0);
    std::set<std::string> messages;
    for (int i = 0; i < n; ++i) {
        TDecMgrDecodeInfo d{};
        ASSERT_EQ(COPY_FN(hbx_dec_mgr_get_decode_info)(h, &d, i), 0);
        EXPECT_EQ(d.Kind, HBX_DEC_MGR_KIND_DATAMATRIX); // no QR plug-in: nothing else looks
        std::string m(size_t(d.MessageLength) + 1, '\0');
        if (COPY_FN(hbx_dec_mgr_get_transmitted_msg)(h, m.data(), int32_t(m.size()), i) == 0 && d.MessageLength > 0)
            messages.insert(m.substr(0, m.size() - 1));
    }
    EXPECT_EQ(messages, (std::set<std::string>{ThreeSymbols::kGs1Message, ThreeSymbols::kBackslashMessage}));
    COPY_FN(hbx_dec_mgr_free)(h);
}

} // namespace

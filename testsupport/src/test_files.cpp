#include <hbx/test_files.h>

#include <cstdlib>

namespace hbx::test {

std::filesystem::path shared_samples_dir()
{
    // The environment names the project root when the tests run from elsewhere (CTest sets it).
    const char *root = std::getenv("HBX_SOURCE_DIR");
    return std::filesystem::path(root ? root : HBX_SOURCE_DIR) / ".." / "shared" / "samples";
}

} // namespace hbx::test

// Test support: where the tests find files outside their own folder.
#pragma once

#include <filesystem>

namespace hbx::test {

// The real photographs shared by every engineer, `../shared/samples` from the project root; tests
// that use them skip when the folder is absent.
std::filesystem::path shared_samples_dir();

} // namespace hbx::test

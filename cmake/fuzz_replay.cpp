// Replays fuzz inputs without libFuzzer: each argument is a file, or a folder whose files are run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Defined by the fuzz target this file is linked with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Returns 1 only when the file cannot be opened. The target's own result is ignored, so a bad
// input shows itself by ending the process.
static int run_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", p.c_str());
        return 1;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    int failures = 0, count = 0;
    for (int i = 1; i < argc; ++i) {
        fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file()) {
                    failures += run_file(e.path());
                    ++count;
                }
        } else {
            failures += run_file(p);
            ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    // Having replayed nothing counts as failure, so a run on an empty folder does not pass.
    return failures == 0 && count > 0 ? 0 : 1;
}

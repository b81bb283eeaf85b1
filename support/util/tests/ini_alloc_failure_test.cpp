// A read that runs out of memory part-way gives NULL, never a partial store.
//
// Under AddressSanitizer this test binary caps single allocations (hbx/alloc_cap.h), so a line longer
// than the cap makes the line buffer's growth fail for real. Without the sanitizer the test is skipped.
#include <hbx/alloc_cap.h>

#include <hbx/bstr.h>
#include <hbx/ini.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <string>

namespace {

[[maybe_unused]] constexpr size_t over_cap = hbx::testing::alloc_cap_bytes + (size_t{4} << 20);

TEST(IniAllocFailure, OversizedLineGivesNullNotAPartialStore)
{
#ifndef HBX_ALLOC_CAP
    GTEST_SKIP() << "needs AddressSanitizer's allocation cap";
#else
    // The text itself is mapped memory, which the cap does not cover.
    const std::string head = "[cal]\ngain=2\nbig=", tail = "\nafter=1\n";
    const size_t size = head.size() + over_cap + tail.size() + 1;
    void *map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char *text = static_cast<char *>(map);
    std::memcpy(text, head.data(), head.size());
    std::memset(text + head.size(), 'x', over_cap);
    std::memcpy(text + head.size() + over_cap, tail.c_str(), tail.size() + 1);
    ini *s = ini_parse(text);
    munmap(map, size);
    EXPECT_EQ(s, nullptr);
    ini_free(s);

    // The same text with the long line cut to fit reads completely.
    const std::string fits = head + std::string(1000, 'x') + tail;
    s = ini_parse(fits.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ini_get_int(s, "cal", "after", 0), 1);
    ini_free(s);
#endif
}

TEST(IniAllocFailure, StreamLineReadKeepsWhatItReadAndReportsFailure)
{
#ifndef HBX_ALLOC_CAP
    GTEST_SKIP() << "needs AddressSanitizer's allocation cap";
#else
    struct Source {
        size_t left;
    } src{over_cap};
    auto read = [](void *buf, size_t size, size_t count, void *parm) -> size_t {
        auto *s = static_cast<Source *>(parm);
        size_t n = size * count < s->left ? size * count : s->left;
        std::memset(buf, 'y', n);
        s->left -= n;
        return n;
    };
    bstream *in = bsopen(read, &src);
    ASSERT_NE(in, nullptr);
    bstr *line = bfromcstr("");
    EXPECT_EQ(bsreadln(line, in, '\n'), -1);
    EXPECT_GT(line->length, 0); // what was read before the failure stays
    EXPECT_EQ(bseof(in), 0);    // and the input is not reported as exhausted
    bdestroy(line);
    bsclose(in);
#endif
}

} // namespace

/*
 * Checks that the formatting calls return heap text the caller must free, whatever its length, and
 * that the decimal separator follows the process's LC_NUMERIC locale.
 */
#include <hbx/fmt.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

namespace {

// Copies before freeing, so a check compares by value and leaks nothing. A null becomes "<null>",
// since building a std::string from null is undefined.
std::string take(char *s)
{
    std::string r = s ? s : "<null>";
    free(s);
    return r;
}

} // namespace

TEST(Afmt, FormatsIntoNewHeapStrings)
{
    EXPECT_EQ(take(afmt("%d-%s", 7, "x")), "7-x");
    char *empty = afmt("%s", "");
    ASSERT_NE(empty, nullptr); // an empty text is a string, not a failure
    EXPECT_STREQ(empty, "");
    free(empty);
    EXPECT_EQ(take(afmt("%lld|%zu|%lu.%lu", -9000000000LL, size_t(42), 6ul, 1ul)),
              "-9000000000|42|6.1");
    const std::string big(100000, 'y'); // longer than any fixed buffer
    EXPECT_EQ(take(afmt("<%s>", big.c_str())), "<" + big + ">");
}

TEST(Afmt, FloatsFollowTheNumericLocale)
{
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string before = setlocale(LC_NUMERIC, nullptr);
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    EXPECT_EQ(take(afmt("%.2f", 2.5)), "2,50");
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(take(afmt("%.2f", 2.5)), "2.50");
    setlocale(LC_NUMERIC, before.c_str());
}

TEST(Asprintf, ReturnsTheLength)
{
    char *out = nullptr;
    EXPECT_EQ(asprintf(&out, "%05d", 42), 5);
    EXPECT_STREQ(out, "00042");
    free(out);
}

// Number text of the INI store under a comma-decimal process locale, from several threads.
#include <hbx/ini.h>

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets the process locale for the test and restores it afterwards.
class ProcessLocale {
public:
    explicit ProcessLocale(const char *name)
    {
        const char *old = std::setlocale(LC_ALL, nullptr);
        saved_ = old != nullptr ? old : "C";
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

TEST(IniLocale, DoublesRoundTripWithPointWhileOtherThreadsUseTheCommaLocale)
{
    ProcessLocale de("de_DE.UTF-8");
    if (!de.ok())
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (./dev generates it)";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");

    constexpr int workers = 4;
    constexpr int rounds = 300;
    std::atomic<int> bad_store{0}, bad_process{0};
    std::atomic<bool> stop{false};

    // Formats with the process locale all the time: a conversion that switched the process-wide
    // locale would show up here as a "." separator.
    std::thread watcher([&] {
        char buf[32];
        while (!stop.load()) {
            std::snprintf(buf, sizeof buf, "%.2f", 0.25);
            if (std::strcmp(buf, "0,25") != 0)
                bad_process.fetch_add(1);
            if (std::strtod("0,5", nullptr) != 0.5)
                bad_process.fetch_add(1);
        }
    });

    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                const double v = (t + 1) * 1000.0 + i * 0.015625; // exact in six decimals
                ini *s = ini_new();
                if (ini_set_double(s, "cal", "v", v) != 1)
                    bad_store.fetch_add(1);
                char *text = ini_to_str(s);
                if (text == nullptr || std::strchr(text, ',') != nullptr || std::strchr(text, '.') == nullptr)
                    bad_store.fetch_add(1);
                ini *back = ini_parse(text);
                if (back == nullptr || ini_get_double(back, "cal", "v", -1.0) != v)
                    bad_store.fetch_add(1);
                std::free(text);
                ini_free(back);
                ini_free(s);
            }
        });
    for (auto &th : threads)
        th.join();
    stop.store(true);
    watcher.join();

    EXPECT_EQ(bad_store.load(), 0);
    EXPECT_EQ(bad_process.load(), 0);
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5"); // the process locale is untouched
}

TEST(IniLocale, ReadingIgnoresTheCommaLocale)
{
    ProcessLocale de("de_DE.UTF-8");
    if (!de.ok())
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (./dev generates it)";
    ini *s = ini_parse("[n]\npoint=2.5\ncomma=2,5\n");
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(ini_get_double(s, "n", "point", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini_get_double(s, "n", "comma", 0), 2.0); // "," is no separator in the file
    ini_free(s);
}

} // namespace

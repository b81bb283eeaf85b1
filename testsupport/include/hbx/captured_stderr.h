// Test support: what a call writes on standard error.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace hbx::test {

// Runs f with standard error captured and gives what it wrote.
inline std::string captured_stderr(const std::function<void()> &f)
{
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// How often text occurs in log.
inline size_t occurrences(const std::string &log, const std::string &text)
{
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

} // namespace hbx::test

namespace hbx::test {

// A setting given out of its range, and how a test reads the field it sets.
template <class Record>
struct OutOfRange {
    const char *key;
    const char *value;
    double (*read)(const Record &);
};

// The text of a section holding every case's key and value.
template <class Record>
std::string section_text(const char *section, std::initializer_list<OutOfRange<Record>> cases)
{
    std::string text = std::string("[") + section + "]\n";
    for (const auto &c : cases)
        text += std::string(c.key) + "=" + c.value + "\n";
    return text;
}

// Reads the section twice through read (which fills a record from the section_text of the cases):
// each field keeps its default, and each value is reported once on standard error.
template <class Record, class Read>
void expect_defaults_kept(const char *section, std::initializer_list<OutOfRange<Record>> cases, const Record &defaults,
                          Read read)
{
    const std::string log = captured_stderr([&] {
        for (int run = 0; run < 2; ++run) {
            Record r = read();
            for (const auto &c : cases)
                EXPECT_EQ(c.read(r), c.read(defaults)) << c.key;
        }
    });
    for (const auto &c : cases)
        // "is not a number ...", or for a truth value "is neither true nor false ..."
        EXPECT_EQ(occurrences(log, "[" + std::string(section) + "] " + c.key + "=" + c.value + " is n"), 1u)
            << c.key << " in the log:\n"
            << log;
}

} // namespace hbx::test

// Unloading the library stops and joins its hot-plug thread first: no thread of the library is left
// running code that is gone, and events still on their way are dropped.
#include <dlfcn.h>
#include <filesystem>

#include <gtest/gtest.h>

#include <hbx/reader.h>
#include <hbx/reader_sim.h>

namespace {

size_t thread_count()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto &t : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

void on_event(void *, int) {}

template <class F>
F symbol(void *lib, const char *name)
{
    return reinterpret_cast<F>(dlsym(lib, name));
}

TEST(Unload, HotplugThreadEndsWithTheLibrary)
{
    const size_t before = thread_count();
    void *lib = dlopen(HBXREADER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto notify = symbol<int (*)(void *, hbxr_notify_cb)>(lib, "hbxr_notify");
    auto attach = symbol<int (*)(int, uint32_t)>(lib, "hbxr_sim_attach");
    ASSERT_NE(notify, nullptr);
    ASSERT_NE(attach, nullptr);
    ASSERT_EQ(notify(nullptr, &on_event), 0);
    for (uint32_t serial = 1; serial <= 50; ++serial)
        attach(HBXR_SIM_READER, serial); // events in flight while unloading
    EXPECT_GT(thread_count(), before);
    ASSERT_EQ(dlclose(lib), 0);
    EXPECT_EQ(dlopen(HBXREADER_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
    EXPECT_EQ(thread_count(), before);
}

} // namespace

// Test support: a built plug-in module loaded with dlopen, as the decode manager loads it, and its
// exported functions looked up by name. The module stays loaded while the object lives.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace hbx::test {

class PluginModule {
public:
    // Loads the module at `path` (the build tree's plug-in, e.g. HBXDMX_MODULE); loaded() tells
    // whether that worked and error() says why not.
    explicit PluginModule(const char *path) : path_(path ? path : ""), handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle_) {
            const char *why = dlerror();
            error_ = why ? why : "dlopen failed";
        }
    }
    ~PluginModule()
    {
        if (handle_)
            dlclose(handle_);
    }
    PluginModule(const PluginModule &) = delete;
    PluginModule &operator=(const PluginModule &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string &error() const { return error_; }

    // The exported function `name` as type F; NULL when the module lacks it.
    template <class F>
    F *fn(const char *name) const
    {
        return handle_ ? reinterpret_cast<F *>(dlsym(handle_, name)) : nullptr;
    }
    // The same for a function the test cannot do without: a missing one ends the test program.
    template <class F>
    F *require(const char *name) const
    {
        F *f = fn<F>(name);
        if (!f) {
            std::fprintf(stderr, "%s missing from %s%s%s\n", name, path_.c_str(), loaded() ? "" : ": ",
                         error_.c_str());
            std::abort();
        }
        return f;
    }

private:
    std::string path_;
    void *handle_;
    std::string error_;
};

} // namespace hbx::test

// The exported function `name` of a module, typed as the public header declares it.
#define HBX_FN(module, name) (module).fn<decltype(name)>(#name)
#define HBX_REQUIRE(module, name) (module).require<decltype(name)>(#name)

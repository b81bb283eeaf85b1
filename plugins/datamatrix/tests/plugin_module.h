// The plug-in module loaded with dlopen, as a decode manager loads it, and its functions by name.
#pragma once

#include <dlfcn.h>

class Module {
public:
    Module() : h_(dlopen(HBXDMX_MODULE, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module()
    {
        if (h_)
            dlclose(h_);
    }
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;
    bool loaded() const { return h_ != nullptr; }
    template <class F>
    F *fn(const char *name) const
    {
        return reinterpret_cast<F *>(dlsym(h_, name));
    }

private:
    void *h_;
};

#define HBX_FN(m, name) m.fn<decltype(name)>(#name)

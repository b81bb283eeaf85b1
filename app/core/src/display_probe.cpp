/*
 * Finds out whether a window could be shown, by really connecting to the X server or, failing
 * that, to the Wayland socket. The environment variables only say where to try. Each connection is
 * closed again at once.
 */
#include "hbx/app/display_probe.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hbx::app {

namespace {

bool set(const char* name)
{
    // A variable set to nothing counts as not set.
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// The X connection library is opened, not linked: the program needs it only for its window, and
// a station without it has no usable X display either.
bool xDisplayUsable()
{
    if (!set("DISPLAY"))
        return false;
    // RTLD_NOW makes an incomplete library fail here rather than at a later call.
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr)
        return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool usable = false;
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        // Even a failed connection is an object to free.
        void* c = connect(nullptr, nullptr);
        // xcb reports a failed connection through the error function, not through a null pointer.
        usable = c != nullptr && hasError(c) == 0;
        if (c != nullptr)
            disconnect(c);
    }
    ::dlclose(xcb);
    return usable;
}

bool waylandDisplayUsable()
{
    if (!set("WAYLAND_DISPLAY"))
        return false;
    std::string path = std::getenv("WAYLAND_DISPLAY");
    // A relative name lies in the runtime folder: wayland-0 becomes /run/user/1000/wayland-0. An
    // absolute one is used as it is.
    if (path.front() != '/') {
        if (!set("XDG_RUNTIME_DIR"))
            return false;
        path = std::string(std::getenv("XDG_RUNTIME_DIR")) + '/' + path;
    }
    sockaddr_un address{};
    // The terminating zero needs a byte too, so a path as long as the field is already too long.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket file can outlive its compositor; only a connection shows that something is
    // listening.
    const bool usable = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return usable;
}

} // namespace

bool DisplayUsable()
{
    return xDisplayUsable() || waylandDisplayUsable();
}

} // namespace hbx::app

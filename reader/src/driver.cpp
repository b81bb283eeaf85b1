// Module state, backend choice and the calls that do not talk to a reader's vendor requests.
#include "driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shared_file.h"
#include "simulator.h"

namespace hbx::reader {

Driver &Driver::get()
{
    static Driver driver;
    return driver;
}

Driver::Driver() { select_backend_from_environment(); }

Driver::~Driver()
{
    // The hot-plug thread goes first: nothing may deliver events or run the caller's callback once
    // the transport is being torn down.
    if (transport_)
        transport_->set_hotplug_sink({});
    hotplug_.stop();
    close_device();
    transport_.reset();
}

void Driver::select_backend_from_environment()
{
    const char *env = std::getenv("HBX_READER");
    const std::string_view choice = env != nullptr ? env : "";
    if (choice == "sim" || choice.starts_with("sim:")) {
        const std::string folder = choice.size() > 4 ? std::string(choice.substr(4)) : std::string();
        replace_transport(std::make_unique<Simulator>(folder, true));
    } else {
        replace_transport(make_usb_transport());
    }
}

void Driver::replace_transport(std::unique_ptr<Transport> next)
{
    if (transport_)
        transport_->set_hotplug_sink({});
    close_device();
    transport_ = std::move(next);
    transport_->set_hotplug_sink([this](bool arrived) { hotplug_.post(arrived); });
}

bool Driver::simulated() const
{
    return dynamic_cast<const Simulator *>(transport_.get()) != nullptr;
}

Simulator &Driver::simulator()
{
    if (auto *sim = dynamic_cast<Simulator *>(transport_.get()))
        return *sim;
    replace_transport(std::make_unique<Simulator>(std::string(), false));
    return static_cast<Simulator &>(*transport_);
}

const char *Driver::ini_section() const
{
    std::snprintf(section_, sizeof section_, "%.5x", static_cast<unsigned>(info_.serial & 0xFFFFF));
    return section_;
}

int Driver::init(const char *path)
{
    log.enabled = false;
    log.initialised = true;
    ini_.reset();
    ini_path_.clear();
    ini_unreadable_ = false;
    has_ini_path_ = path != nullptr;
    if (path == nullptr)
        return HBXR_OK;
    ini_path_ = path;
    ini_.reset(ini_load(path));
    if (!ini_) {
        // An empty store keeps settings at their defaults; the path stays for a later rewrite,
        // which creates a missing file but never replaces one it could not read.
        ini_.reset(ini_new());
        ini_unreadable_ = file_exists(path);
        return HBXR_EFILE;
    }
    return HBXR_OK;
}

int Driver::exit()
{
    LogEnable enable(log);
    ini_.reset();
    ini_path_.clear();
    has_ini_path_ = false;
    ini_unreadable_ = false;
    return HBXR_OK;
}

void Driver::deactivate()
{
    log.line("Deactivate\n");
    close_device();
}

int Driver::notify(void *user, hbxr_notify_cb cb)
{
    log.line("Set hotplug notification\n");
    LogScope scope(log);
    if (hotplug_.running()) {
        log.line("Thread still active\n");
        return HBXR_EFAILED;
    }
    if (!hotplug_.start(user, cb)) {
        log.line("Failed to start thread\n");
        return HBXR_EFAILED;
    }
    return HBXR_OK;
}

int Driver::has_driver_problem()
{
    LogEnable enable(log);
    log.line("Checking for driver problem\n");
    LogScope scope(log);
    DriverProblem problem;
    const int r = transport_->driver_problem(problem);
    if (r < 0) {
        log.line("Failed to get class devices: %d\n", r);
        return HBXR_EUSB;
    }
    if (r == 0)
        return 0;
    log.line("Failed to get driver - VID: %.4x, PID: %.4x, Error: %ld\n", problem.vid, problem.pid, problem.error);
    return 1;
}

int Driver::reset()
{
    if (!active())
        return HBXR_ENOTACTIVE;
    ring_.cancel_all();
    const int r = device_->cycle_port();
    close_device();
    return r == 0 ? HBXR_OK : HBXR_EFAILED;
}

int Driver::set_powersave(int on)
{
    LogEnable enable(log);
    log.line("Setting CPU idle (%d)\n", on);
    LogScope scope(log);
    if (on != 0) {
        power_.release();
        log.line("Processor idle states allowed\n");
        return HBXR_OK;
    }
    std::string error;
    const int r = power_.hold(error);
    if (r == 0) {
        power_failure_.clear();
        log.line("Processor kept out of idle states\n");
        return r;
    }
    // An account the request is closed to fails at every scan: the log says it once.
    const std::string failure = (r == -1 ? "Failed to open " : "Failed to write ") + power_.path() + ": " + error;
    if (failure != power_failure_) {
        log.line("%s\n", failure.c_str());
        power_failure_ = failure;
    }
    return r;
}

} // namespace hbx::reader

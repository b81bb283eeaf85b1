/*
 * Puts simulated readers behind the driver's transport interface and carries out the controls that
 * set them up. A listing yields candidates, a candidate opens a device handle, and the handle's
 * requests are answered by the reader's own model, at once or as a transfer held until the host
 * cancels it. Handles and transfers share the core and the reader by shared pointer, so they stay
 * valid after a detach or after the simulator is gone. One core mutex guards readers and
 * transfers, and a second one guards the hotplug sink and is taken after it. Each unplug advances
 * the reader's generation, which is how handles from before a replug are told from new ones.
 */
#include "simulator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include <dlfcn.h>

#include <hbx/image/png_read.hpp>

#include "identity.h"

namespace hbx::reader {

// A control transfer to a simulated reader. A transfer the reader holds (time-out fault) completes
// only when the host cancels it, and the reader then still writes its reply into the transfer's
// buffer: a host that let the buffer go before cancelling would be caught writing to freed memory.
class SimTransfer final : public ControlTransfer {
public:
    // An IN transfer gets a zeroed buffer of the requested length; an OUT transfer copies the
    // caller's bytes, so the caller's span need not outlive the call.
    SimTransfer(std::shared_ptr<SimCore> core, std::shared_ptr<SimReader> reader, bool in,
                std::span<const uint8_t> out, uint16_t length)
        : core_(std::move(core)), reader_(std::move(reader)), in_(in)
    {
        if (in)
            buffer_.resize(length);
        else
            buffer_.assign(out.begin(), out.end());
    }
    // Takes the core lock, so a transfer must not be destroyed by code that already holds it. For
    // a held transfer this also removes the raw pointer in the reader's pending list.
    ~SimTransfer() override { cancel_and_wait(); }

    bool wait_for(std::chrono::milliseconds timeout) override
    {
        std::unique_lock lock(core_->mutex);
        if (complete_)
            return true;
        // On a virtual clock nobody sleeps: the whole timeout passes at once, and a transfer still
        // held afterwards is reported as timed out.
        if (core_->clock.is_virtual()) {
            core_->clock.advance(uint32_t(timeout.count()));
            return complete_;
        }
        // The wait releases the core lock, which lets another thread unplug the reader or cancel
        // this transfer and so end the wait early.
        return core_->completed.wait_for(lock, timeout, [&] { return complete_; });
    }

    void cancel_and_wait() override
    {
        std::lock_guard lock(core_->mutex);
        if (complete_)
            return;
        // The held reply lands in the buffer although the transfer is reported as failed. The copy
        // is cut to the shorter of the two, so a 64-byte reply to an 8-byte request writes 8
        // bytes.
        if (in_)
            std::copy_n(late_reply_.begin(), std::min(late_reply_.size(), buffer_.size()), buffer_.begin());
        finish(kTransferFailed);
    }

    int result() const override
    {
        std::lock_guard lock(core_->mutex);
        return result_;
    }

    std::span<const uint8_t> data() const override
    {
        std::lock_guard lock(core_->mutex);
        if (!in_)
            return buffer_;
        // Error results are negative, so they are raised to 0 and give an empty span: with
        // kTransferFailed (-2) the late bytes in the buffer are not exposed.
        return std::span<const uint8_t>(buffer_).first(size_t(std::max(result_, 0)));
    }

    // Under the core lock.
    void complete_now(const SimAnswer &a)
    {
        // Bytes are copied only for a successful IN transfer; for OUT the buffer keeps what was
        // sent, which data() returns.
        if (in_ && a.outcome > 0)
            std::copy_n(a.reply.begin(), std::min(a.reply.size(), buffer_.size()), buffer_.begin());
        finish(a.outcome < 0 ? kTransferFailed : a.outcome);
    }
    // Parks the transfer with its reply. The reader keeps a plain pointer, which stays valid
    // because finish() removes it before the transfer can be gone. Under the core lock.
    void hold(std::vector<uint8_t> reply)
    {
        late_reply_ = std::move(reply);
        reader_->pending.push_back(this);
    }
    // The one way to completion, under the core lock. It changes reader_->pending, so a caller
    // must not be iterating over that list; for a transfer that was never held the erase does
    // nothing.
    void finish(int result)
    {
        result_ = result;
        complete_ = true;
        std::erase(reader_->pending, this);
        core_->completed.notify_all();
    }

private:
    std::shared_ptr<SimCore> core_;
    std::shared_ptr<SimReader> reader_;
    const bool in_;
    std::vector<uint8_t> buffer_;
    // What a held transfer still writes when it is cancelled; empty unless hold() was called.
    std::vector<uint8_t> late_reply_;
    // Guarded, like result_, by the core mutex; once true, cancel_and_wait() has no further
    // effect.
    bool complete_ = false;
    // Starts as a failure, so a result read before completion is never taken for a byte count.
    int result_ = kTransferFailed;
};

std::shared_ptr<SimReader> SimCore::find(int id)
{
    for (auto &r : readers)
        if (r->id == id)
            return r;
    return nullptr;
}

void SimCore::fail_pending(SimReader &reader)
{
    // A copy, because finish() erases each transfer from reader.pending while the loop runs.
    // finish() is called directly, so the late replies are not written: the reader has left the
    // bus and no longer answers.
    const std::vector<SimTransfer *> held = reader.pending;
    for (SimTransfer *t : held)
        t->finish(kTransferFailed);
    abort(reader, 0x82);
    abort(reader, 0x86);
    reader.outgoing = {};
}

// The sink runs with sink_mutex held, and plug, unplug and attach call this under the core mutex
// as well. A sink must therefore not call back into anything that takes either lock; it should
// only pass the news on.
void SimCore::emit(bool arrived)
{
    std::lock_guard lock(sink_mutex);
    if (sink)
        sink(arrived);
}

// Call under the core lock. A reader already off the bus is left alone, so no second removal event
// goes out.
void SimCore::unplug(SimReader &reader)
{
    if (!reader.plugged)
        return;
    reader.plugged = false;
    // Ends every handle and candidate made so far. One made at generation 3 sees 4 from here on
    // and stays dead after a replug, since plug() does not change the number.
    ++reader.generation;
    fail_pending(reader);
    emit(false);
}

void SimCore::plug(SimReader &reader, bool power_up)
{
    if (reader.plugged)
        return;
    // Restarted before it counts as plugged and before the arrival is announced, so the host never
    // meets the state from before the power-up.
    if (power_up)
        reader.restart();
    reader.plugged = true;
    emit(true);
}

namespace {

// An open handle. Each operation takes the core lock and first checks alive(), so a handle from
// before an unplug fails with nullptr, -1 or ENODEV even when the same reader is back on the bus.
class SimDevice final : public Device {
public:
    SimDevice(std::shared_ptr<SimCore> core, std::shared_ptr<SimReader> reader)
        : core_(std::move(core)), reader_(std::move(reader)), generation_(reader_->generation)
    {
    }
    // Runs for dead handles too: the shared pointer keeps a detached reader in memory, and the
    // open count goes down whether or not it is still plugged.
    ~SimDevice() override
    {
        std::lock_guard lock(core_->mutex);
        --reader_->open_handles;
        reader_->record(HBXR_SIM_CLOSE, core_->clock.frame_ms());
    }

    std::unique_ptr<ControlTransfer> submit_control(const ControlSetup &setup, std::span<const uint8_t> out,
                                                    uint16_t length) override
    {
        std::lock_guard lock(core_->mutex);
        if (!alive())
            return nullptr;
        // The image stream is brought up to the present first, so that data due before this
        // request is delivered under the settings that held until now.
        core_->advance(*reader_);
        auto t = std::make_unique<SimTransfer>(core_, reader_, setup.device_to_host(), out, length);
        SimAnswer a = reader_->control(setup, out, length, core_->clock.frame_ms());
        // Only a request that succeeded arms a frame, timed from the clock's current slot.
        if (a.arm_frame && a.outcome >= 0)
            reader_->arm_frame(core_->clock.slot());
        if (a.pending)
            t->hold(std::move(a.reply));
        else
            t->complete_now(a);
        // The answer is settled before the reader leaves the bus, so a completed transfer keeps
        // its result, while one just held fails in unplug(). This handle is dead afterwards and
        // the host has to open the reader again; power_up is false, so the reader keeps its
        // running state.
        if (a.reenumerate) {
            core_->unplug(*reader_);
            core_->plug(*reader_, false);
        }
        return t;
    }

    std::unique_ptr<DataTransfer> submit_iso(uint8_t endpoint, std::span<uint8_t> buffer, size_t packet_size) override
    {
        std::lock_guard lock(core_->mutex);
        // Packet size 0 is what submit_bulk passes to the shared function, so an isochronous
        // request must not carry it.
        if (!alive() || packet_size == 0)
            return nullptr;
        return sim_submit_data(core_, reader_, endpoint, buffer, packet_size);
    }

    std::unique_ptr<DataTransfer> submit_bulk(uint8_t endpoint, std::span<uint8_t> buffer) override
    {
        std::lock_guard lock(core_->mutex);
        if (!alive())
            return nullptr;
        return sim_submit_data(core_, reader_, endpoint, buffer, 0);
    }

    int alt_setting() override
    {
        std::lock_guard lock(core_->mutex);
        return alive() ? reader_->alt_setting : -1;
    }

    int set_alt_setting(uint8_t setting) override
    {
        std::lock_guard lock(core_->mutex);
        if (!alive())
            return ENODEV;
        reader_->record(HBXR_SIM_SET_ALT, core_->clock.frame_ms(), {0, 0, setting, 0});
        reader_->alt_setting = setting;
        return 0;
    }

    // Only noted in the reader's record; queued transfers are not touched, unlike in abort_pipe.
    int reset_pipe(uint8_t endpoint) override { return pipe_event(HBXR_SIM_RESET_PIPE, endpoint); }
    int abort_pipe(uint8_t endpoint) override
    {
        const int r = pipe_event(HBXR_SIM_ABORT_PIPE, endpoint);
        if (r == 0) {
            // Locked a second time because pipe_event has released the mutex on return, and
            // std::mutex cannot be taken twice by one thread.
            std::lock_guard lock(core_->mutex);
            core_->abort(*reader_, endpoint);
        }
        return r;
    }

    int cycle_port() override
    {
        std::lock_guard lock(core_->mutex);
        if (!alive())
            return ENODEV;
        // Recorded while the reader is still plugged. The plug that follows is a power-up, so the
        // reader restarts, and this handle is dead although the call returns 0.
        reader_->record(HBXR_SIM_CYCLE_PORT, core_->clock.frame_ms());
        core_->unplug(*reader_);
        core_->plug(*reader_);
        return 0;
    }

private:
    // Call under the core lock. Being plugged is not enough: the generation must be the one this
    // handle was opened in.
    bool alive() const { return reader_->plugged && reader_->generation == generation_; }

    int pipe_event(int kind, uint8_t endpoint)
    {
        std::lock_guard lock(core_->mutex);
        if (!alive())
            return ENODEV;
        reader_->record(kind, core_->clock.frame_ms(), {0, 0, 0, endpoint});
        return 0;
    }

    std::shared_ptr<SimCore> core_;
    std::shared_ptr<SimReader> reader_;
    // Declared after reader_, because the constructor reads it through that member once the
    // parameter has been moved from.
    const unsigned generation_;
};

// A reader as it stood when the list was made. If it is unplugged before open(), even if it is
// plugged in again, the generations differ and open() answers ENODEV.
class SimCandidate final : public DeviceCandidate {
public:
    SimCandidate(std::shared_ptr<SimCore> core, std::shared_ptr<SimReader> reader)
        : core_(std::move(core)), reader_(std::move(reader)), generation_(reader_->generation)
    {
    }

    std::unique_ptr<Device> open(OpenOutcome &outcome, int &error) override
    {
        std::lock_guard lock(core_->mutex);
        outcome = OpenOutcome::failed;
        if (!reader_->plugged || reader_->generation != generation_) {
            error = ENODEV;
            return nullptr;
        }
        // Checked before the open fault, so a reader with both faults reports the missing driver.
        if (reader_->has_fault(HBXR_SIM_FAULT_NO_DRIVER)) {
            outcome = OpenOutcome::no_driver;
            error = EACCES;
            return nullptr;
        }
        if (reader_->strikes(HBXR_SIM_FAULT_OPEN, -1) != nullptr) {
            error = EIO;
            return nullptr;
        }
        outcome = OpenOutcome::opened;
        // Balanced by the SimDevice destructor, which counts the handle down again.
        ++reader_->open_handles;
        reader_->record(HBXR_SIM_OPEN, core_->clock.frame_ms());
        return std::make_unique<SimDevice>(core_, reader_);
    }

private:
    std::shared_ptr<SimCore> core_;
    std::shared_ptr<SimReader> reader_;
    const unsigned generation_;
};

} // namespace

namespace {

// The program folder: where this library lies. The build stages the calibration card and the sample
// scenes there as it ships them; nothing outside it is looked at by default.
std::filesystem::path program_folder()
{
    Dl_info info{};
    // The address of a function in this library makes dladdr name the library's own file rather
    // than the host program. An empty path means the folder is unknown.
    if (dladdr(reinterpret_cast<void *>(&program_folder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

bool is_png(const std::filesystem::path &p)
{
    std::string ext = p.extension().string();
    // Letter case is ignored, so "A.PNG" counts. The lambda takes unsigned char because tolower is
    // undefined for negative char values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".png";
}

} // namespace

// The image folder must be set before attach() runs, since attaching the program reader lists the
// images and shows the first.
Simulator::Simulator(std::string image_folder, bool program_reader) : image_folder_(std::move(image_folder))
{
    if (program_reader)
        attach(HBXR_SIM_PROGRAM, HBXR_SIM_PROGRAM_SERIAL);
}

const std::vector<std::string> &Simulator::images()
{
    if (images_listed_)
        return images_;
    // Set before the search, so an empty result is kept as well; files added later are not noticed
    // by this simulator.
    images_listed_ = true;
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    const std::filesystem::path program = program_folder();
    // Without a known program folder the path would be relative to the working directory, hence
    // the check for an empty one.
    if (const auto card = program / "sim-images" / "calibration-card.png";
        !program.empty() && std::filesystem::is_regular_file(card, ec))
        found.push_back(card);
    // The folder given by the caller replaces the samples, not the card. An empty path makes the
    // iterator report an error, and the loop does not run.
    const std::filesystem::path folder = !image_folder_.empty() ? std::filesystem::path(image_folder_)
                                         : program.empty()      ? std::filesystem::path()
                                                                : program / "samples";
    // A folder that is missing or unreadable only leaves the card.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && is_png(it->path()))
            found.push_back(it->path());
    }
    // The card is sorted in with the rest, so it is not always image 0: "01.png" comes before
    // "calibration-card.png". Equal file names from different subfolders are ordered by full path,
    // which keeps the indexes independent of the directory order.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return a.filename() != b.filename() ? a.filename() < b.filename() : a < b;
    });
    for (const auto &p : found)
        images_.push_back(p.string());
    return images_;
}

// The index must lie within images(). When the file cannot be read, the reader keeps its scene and
// its shown index.
int Simulator::show_image(SimReader &reader, size_t index)
{
    // Colour images show their luminance; the values are reflectances as the file codes them.
    const auto png = read_png_grey(images_[index]);
    if (!png || png->empty())
        return HBXR_EFILE;
    const GreyView v = png->view();
    reader.imager.set_image({v.data, v.size()}, uint32_t(v.width), uint32_t(v.height));
    reader.shown = int(index);
    return HBXR_OK;
}

std::shared_ptr<SimReader> Simulator::by_serial(uint32_t serial)
{
    for (auto &r : core_->readers)
        if (r->serial() == serial)
            return r;
    return nullptr;
}

int Simulator::show_next(SimReader &reader)
{
    const auto &list = images();
    // The next image that can be read; a broken file is passed over.
    int r = HBXR_EFILE;
    // Starts after the current image and wraps, trying the current one last: with 3 images and
    // shown = 2 the order is 0, 1, 2. A shown of -1 begins at image 0. With an empty list the loop
    // body, and so the division by the size, is not reached.
    for (size_t k = 1; k <= list.size() && r != HBXR_OK; ++k)
        r = show_image(reader, size_t(reader.shown + long(k)) % list.size());
    return r;
}

int Simulator::show(uint32_t serial, const char *name)
{
    std::lock_guard lock(core_->mutex);
    const std::shared_ptr<SimReader> reader = by_serial(serial);
    if (!reader)
        return HBXR_EINVAL;
    const auto &list = images();
    if (list.empty())
        return HBXR_EFILE;
    if (name == nullptr)
        return show_next(*reader);
    // A plain file name or the full listed path will do; where subfolders hold the same name, the
    // first in list order is shown.
    for (size_t i = 0; i < list.size(); ++i)
        if (std::filesystem::path(list[i]).filename() == name || list[i] == name)
            return show_image(*reader, i);
    return HBXR_EINVAL;
}

int Simulator::next_scene(uint32_t serial)
{
    std::lock_guard lock(core_->mutex);
    const std::shared_ptr<SimReader> reader = by_serial(serial);
    if (!reader)
        return HBXR_EINVAL;
    // A scene a test set stays: only the images of the list follow one another.
    if (reader->shown < 0)
        return 1;
    return show_next(*reader);
}

// Handles may keep the core alive and still cause arrivals and removals, for example through
// cycle_port. Clearing the sink waits for a delivery in progress and stops later ones.
Simulator::~Simulator() { set_hotplug_sink({}); }

int Simulator::list_devices(std::vector<std::unique_ptr<DeviceCandidate>> &out)
{
    std::lock_guard lock(core_->mutex);
    out.clear();
    for (auto &r : core_->readers)
        if (r->plugged)
            out.push_back(std::make_unique<SimCandidate>(core_, r));
    return 0;
}

int Simulator::driver_problem(DriverProblem &problem)
{
    std::lock_guard lock(core_->mutex);
    for (auto &r : core_->readers) {
        if (r->plugged && r->has_fault(HBXR_SIM_FAULT_NO_DRIVER) && is_maker_reader(r->vid, r->pid)) {
            problem = {r->vid, r->pid, EACCES};
            return 1;
        }
    }
    return 0;
}

// Taking sink_mutex waits for an emit() in progress, so the old sink is no longer running on
// return. Calling this from inside the sink would deadlock.
void Simulator::set_hotplug_sink(HotplugSink sink)
{
    std::lock_guard lock(core_->sink_mutex);
    core_->sink = std::move(sink);
}

// The lock is held while f runs, so f must not call a method that takes it again, such as show()
// or attach().
template <class F>
int Simulator::with_reader(int id, F &&f)
{
    std::lock_guard lock(core_->mutex);
    const auto reader = core_->find(id);
    if (!reader)
        return HBXR_EINVAL;
    return f(*reader);
}

int Simulator::reset()
{
    std::lock_guard lock(core_->mutex);
    // Unplugged before they are dropped, so open handles die, held transfers fail and removals are
    // announced. next_id is left as it is, so ids from before the reset do not come to mean new
    // readers.
    for (auto &r : core_->readers)
        core_->unplug(*r);
    core_->readers.clear();
    core_->clock.make_real();
    return HBXR_OK;
}

int Simulator::attach(int preset, uint32_t serial)
{
    if (preset < HBXR_SIM_BLANK || preset > HBXR_SIM_PROGRAM)
        return HBXR_EINVAL;
    // Serials run from 1 to 0xFFFFF (1048575), which is 20 bits; a blank reader may be given any
    // value, 0 included.
    if (preset != HBXR_SIM_BLANK && (serial == 0 || serial > 0xFFFFF))
        return HBXR_EINVAL;
    std::lock_guard lock(core_->mutex);
    const int id = core_->next_id++;
    auto reader = std::make_shared<SimReader>(id, preset, serial);
    // The first program reader triggers the search for images, which then runs under the core
    // lock.
    if (preset == HBXR_SIM_PROGRAM && !images().empty())
        show_image(*reader, 0); // an unreadable first image leaves the uniform target
    core_->readers.push_back(std::move(reader));
    core_->emit(true);
    return id;
}

int Simulator::detach(int id)
{
    std::lock_guard lock(core_->mutex);
    const auto reader = core_->find(id);
    if (!reader)
        return HBXR_EINVAL;
    // Unplugging comes first so that handles die and the removal is announced; after the erase the
    // reader lives only as long as handles, candidates or transfers refer to it.
    core_->unplug(*reader);
    std::erase(core_->readers, reader);
    return HBXR_OK;
}

int Simulator::plug(int id, bool in)
{
    return with_reader(id, [&](SimReader &r) {
        if (in)
            core_->plug(r);
        else
            core_->unplug(r);
        return HBXR_OK;
    });
}

int Simulator::set_identity(int id, uint16_t vid, uint16_t pid, uint16_t bcd, bool has_serial)
{
    return with_reader(id, [&](SimReader &r) {
        r.vid = vid;
        r.pid = pid;
        r.bcd_device = bcd;
        r.has_serial = has_serial;
        r.keep_as_boot();
        return HBXR_OK;
    });
}

int Simulator::set_serial_descriptor(int id, std::span<const uint8_t> bytes)
{
    // A USB descriptor states its length in one byte, so 255 is the most it can hold. The content
    // is not checked, so a malformed descriptor can be set on purpose.
    if (bytes.size() > 255)
        return HBXR_EINVAL;
    return with_reader(id, [&](SimReader &r) {
        r.serial_descriptor.assign(bytes.begin(), bytes.end());
        r.keep_as_boot();
        return HBXR_OK;
    });
}

int Simulator::inject(int id, const hbxr_sim_fault &fault)
{
    // Relies on the fault kinds being numbered without gaps between these two.
    if (fault.kind < HBXR_SIM_FAULT_OPEN || fault.kind > HBXR_SIM_FAULT_DATA_ERROR)
        return HBXR_EINVAL;
    return with_reader(id, [&](SimReader &r) {
        // Faults add up in the order injected; an earlier one is not replaced.
        r.faults.push_back({fault, 0});
        return HBXR_OK;
    });
}

int Simulator::clear_faults(int id)
{
    return with_reader(id, [&](SimReader &r) {
        r.faults.clear();
        return HBXR_OK;
    });
}

int Simulator::press_trigger(int id)
{
    return with_reader(id, [&](SimReader &r) {
        ++r.presses;
        return HBXR_OK;
    });
}

int Simulator::set_sensor(int id, uint16_t width, uint16_t height)
{
    if (width == 0 || height == 0)
        return HBXR_EINVAL;
    return with_reader(id, [&](SimReader &r) {
        r.imager.set_sensor(width, height);
        // An index of -1 also makes next_scene() answer 1 until show() puts up a listed image.
        r.shown = -1; // the image is gone with the old size
        r.low_resolution = false;
        r.show_whole_frame();
        return HBXR_OK;
    });
}

int Simulator::set_preview(int id, uint16_t step, uint16_t width, uint16_t height, uint16_t x, uint16_t y)
{
    // Only the step is checked here; the window's size and position are stored as given.
    if (step == 0)
        return HBXR_EINVAL;
    return with_reader(id, [&](SimReader &r) {
        r.preview_step = step;
        r.preview_width = width;
        r.preview_height = height;
        r.preview_x = x;
        r.preview_y = y;
        return HBXR_OK;
    });
}

int Simulator::set_scene(int id, int kind, double r0, double r1)
{
    // Written so that NaN fails, since both comparisons are then false. r1 is checked for a
    // uniform scene too, although only the card uses it.
    const auto fraction = [](double r) { return r >= 0.0 && r <= 1.0; };
    if ((kind != HBXR_SIM_SCENE_UNIFORM && kind != HBXR_SIM_SCENE_CARD) || !fraction(r0) || !fraction(r1))
        return HBXR_EINVAL;
    return with_reader(id, [&](SimReader &r) {
        r.shown = -1;
        if (kind == HBXR_SIM_SCENE_UNIFORM)
            r.imager.set_uniform(r0);
        else
            r.imager.set_card(r0, r1);
        return HBXR_OK;
    });
}

int Simulator::set_scene_image(int id, std::span<const uint16_t> pixels, uint32_t width, uint32_t height)
{
    // Widened before multiplying: in 32 bits 65536 x 65536 would wrap to 0 and match an empty
    // span.
    if (width == 0 || height == 0 || pixels.size() != size_t(width) * height)
        return HBXR_EINVAL;
    return with_reader(id, [&](SimReader &r) {
        r.shown = -1;
        r.imager.set_image(pixels, width, height);
        return HBXR_OK;
    });
}

int Simulator::set_raw_frames(int id, std::span<const uint16_t> lit, std::span<const uint16_t> dark)
{
    return with_reader(id, [&](SimReader &r) {
        // A refused pair leaves shown as it was, so the reader still counts as showing its listed
        // image.
        if (!r.imager.set_raw(lit, dark))
            return HBXR_EINVAL;
        r.shown = -1;
        return HBXR_OK;
    });
}

int Simulator::set_noise(int id, double sigma, uint32_t seed)
{
    // The negated comparison also turns away NaN. The upper limit is the largest 16-bit pixel
    // value.
    if (!(sigma >= 0.0) || sigma > 65535.0)
        return HBXR_EINVAL;
    return with_reader(id, [&](SimReader &r) {
        r.imager.set_noise(sigma, seed);
        return HBXR_OK;
    });
}

int Simulator::get_state(int id, hbxr_sim_state &s)
{
    return with_reader(id, [&](SimReader &r) {
        // Cleared first, so fields not filled below read as zero; for an unknown id the caller's
        // struct is left untouched.
        s = {};
        s.vid = r.vid;
        s.pid = r.pid;
        s.bcd_device = r.bcd_device;
        s.lights = r.lights;
        s.exposure = r.exposure;
        s.alt_setting = r.alt_setting;
        s.plugged = r.plugged;
        s.open_handles = uint16_t(r.open_handles);
        s.cpu_held = r.cpu_held;
        s.clock_divisor = r.clock_divisor;
        s.serial = r.serial();
        s.pending_presses = r.presses;
        s.data_in_flight = uint32_t(r.data_in_flight);
        return HBXR_OK;
    });
}

int Simulator::memory(int id, bool eeprom, uint32_t address, std::span<uint8_t> out)
{
    return with_reader(id, [&](SimReader &r) {
        const auto &mem = eeprom ? r.eeprom : r.ram;
        // All or nothing: a range reaching past the end copies no bytes. The sum is made in
        // size_t, so an address near the 32-bit limit does not wrap to a small one.
        if (size_t(address) + out.size() > mem.size())
            return int(HBXR_EINVAL);
        std::copy_n(mem.begin() + address, out.size(), out.begin());
        return int(HBXR_OK);
    });
}

int Simulator::write_eeprom(int id, uint32_t address, std::span<const uint8_t> data)
{
    return with_reader(id, [&](SimReader &r) {
        if (size_t(address) + data.size() > r.eeprom.size())
            return int(HBXR_EINVAL);
        // Changes the EEPROM alone, not the controller RAM.
        std::copy(data.begin(), data.end(), r.eeprom.begin() + address);
        return int(HBXR_OK);
    });
}

int Simulator::request_count(int id)
{
    return with_reader(id, [&](SimReader &r) { return int(r.log.size()); });
}

// Returns the number of data bytes copied, cut to the caller's span: 64 stored bytes read into 16
// give 16. With an empty span the record is still filled in and the result is 0.
int Simulator::get_request(int id, int index, hbxr_sim_request &out, std::span<uint8_t> data)
{
    return with_reader(id, [&](SimReader &r) {
        if (index < 0 || size_t(index) >= r.log.size())
            return int(HBXR_EINVAL);
        const auto &entry = r.log[size_t(index)];
        out = entry.record;
        const size_t n = std::min(data.size(), entry.data.size());
        std::copy_n(entry.data.begin(), n, data.begin());
        return int(n);
    });
}

int Simulator::clear_requests(int id)
{
    return with_reader(id, [&](SimReader &r) {
        r.log.clear();
        return HBXR_OK;
    });
}

int Simulator::virtual_clock(int64_t unix_ms)
{
    core_->clock.make_virtual(unix_ms);
    return HBXR_OK;
}

int Simulator::advance_clock(uint32_t ms)
{
    // Moves the clock only. A reader's image stream catches up when SimCore::advance is next
    // called for it, as submit_control does.
    core_->clock.advance(ms);
    return HBXR_OK;
}

} // namespace hbx::reader

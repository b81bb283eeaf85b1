// The simulated backend: readers inside the library that the driver reaches through the same
// transport interface as real ones, and the controls tests and the program set them with.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <hbx/reader.h>
#include <hbx/reader_sim.h>

#include "sim_clock.h"
#include "sim_reader.h"
#include "transport.h"

namespace hbx::reader {

// State shared by the simulator and the handles and transfers it gave out, which may outlive it.
struct SimCore {
    std::mutex mutex;
    std::condition_variable completed; // a held transfer completed (real-clock waits)
    SimClock clock;
    std::vector<std::shared_ptr<SimReader>> readers;
    int next_id = 1;

    std::mutex sink_mutex; // taken after `mutex` when both are held
    Transport::HotplugSink sink;

    std::shared_ptr<SimReader> find(int id);
    void emit(bool arrived);
    // Completes every transfer a reader holds, as a failure (it left the bus).
    void fail_pending(SimReader &reader);
    // Takes the reader off the bus (its handles die, what it held fails) or puts it on: a reader
    // plugged in starts afresh from its EEPROM; one that re-enumerates by itself keeps what it runs.
    void unplug(SimReader &reader);
    void plug(SimReader &reader, bool power_up = true);
    // Moves the reader's image stream on to the present of the clock: the frame's bytes go into the
    // transfers whose time has come, and those that are due complete.
    void advance(SimReader &reader);
    // Fails the data transfers queued on an endpoint, as an aborted pipe does.
    void abort(SimReader &reader, uint8_t endpoint);
};

// An image data transfer to a simulated reader; nullptr when it cannot be issued. Under the core lock.
std::unique_ptr<DataTransfer> sim_submit_data(const std::shared_ptr<SimCore> &core,
                                              const std::shared_ptr<SimReader> &reader, uint8_t endpoint,
                                              std::span<uint8_t> buffer, size_t packet_size);

class Simulator final : public Transport {
public:
    // With program_reader, one HBXR_SIM_PROGRAM reader is attached at once (HBX_READER=sim).
    Simulator(std::string image_folder, bool program_reader);
    ~Simulator() override;

    int list_devices(std::vector<std::unique_ptr<DeviceCandidate>> &out) override;
    int driver_problem(DriverProblem &problem) override;
    void set_hotplug_sink(HotplugSink sink) override;
    Clock &clock() override { return core_->clock; }

    // Controls of <hbx/reader_sim.h>; ids as there, results HBXR_* codes.
    int reset();
    int attach(int preset, uint32_t serial);
    int detach(int id);
    int plug(int id, bool in);
    int set_identity(int id, uint16_t vid, uint16_t pid, uint16_t bcd, bool has_serial);
    int set_serial_descriptor(int id, std::span<const uint8_t> bytes);
    int inject(int id, const hbxr_sim_fault &fault);
    int clear_faults(int id);
    int press_trigger(int id);
    int set_sensor(int id, uint16_t width, uint16_t height);
    int set_preview(int id, uint16_t step, uint16_t width, uint16_t height, uint16_t x, uint16_t y);
    int set_scene(int id, int kind, double r0, double r1);
    int set_scene_image(int id, std::span<const uint16_t> pixels, uint32_t width, uint32_t height);
    int set_raw_frames(int id, std::span<const uint16_t> lit, std::span<const uint16_t> dark);
    int set_noise(int id, double sigma, uint32_t seed);
    int show(uint32_t serial, const char *name);
    int next_scene(uint32_t serial);
    int get_state(int id, hbxr_sim_state &state);
    // The reader's EEPROM (eeprom true) or controller RAM, read into out.
    int memory(int id, bool eeprom, uint32_t address, std::span<uint8_t> out);
    int write_eeprom(int id, uint32_t address, std::span<const uint8_t> data);
    int request_count(int id);
    int get_request(int id, int index, hbxr_sim_request &out, std::span<uint8_t> data);
    int clear_requests(int id);
    int virtual_clock(int64_t unix_ms);
    int advance_clock(uint32_t ms);
    int64_t clock_ms() const { return core_->clock.ms(); }

    const std::string &image_folder() const { return image_folder_; }

private:
    // The images readers show, in file-name order (listed at first use). Under the lock.
    const std::vector<std::string> &images();
    // Shows image `index` of the list on the reader, or the next one after its own that can be read.
    // Under the lock.
    int show_image(SimReader &reader, size_t index);
    int show_next(SimReader &reader);
    // The first attached reader with this serial. Under the lock.
    std::shared_ptr<SimReader> by_serial(uint32_t serial);

    // Runs f on the reader under the lock; HBXR_EINVAL when the id is not attached.
    template <class F>
    int with_reader(int id, F &&f);

    std::shared_ptr<SimCore> core_ = std::make_shared<SimCore>();
    std::string image_folder_;
    std::vector<std::string> images_;
    bool images_listed_ = false;
};

} // namespace hbx::reader

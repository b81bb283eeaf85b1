// The simulated reader's C interface.
#include <span>

#include <hbx/c_boundary.h>
#include <hbx/reader_sim.h>

#include "driver.h"
#include "simulator.h"

using hbx::guarded;
using hbx::reader::Driver;
using hbx::reader::Simulator;

namespace {

// Runs f on the simulator, switching the driver to it first.
template <class F>
int on_sim(F &&f)
{
    // Both the switch, made by simulator(), and f run inside the barrier, so a throw from either
    // becomes HBXR_EFAILED. Argument checks placed before on_sim therefore reject a bad call
    // without changing the backend.
    return guarded(int(HBXR_EFAILED), [&] { return f(Driver::get().simulator()); });
}

} // namespace

extern "C" {

int hbxr_sim_reset(void)
{
    return on_sim([](Simulator &s) { return s.reset(); });
}

int hbxr_sim_attach(int preset, uint32_t serial)
{
    // A positive result is the new reader's id, not a status, so callers must test for a negative
    // value instead of comparing with HBXR_OK.
    return on_sim([&](Simulator &s) { return s.attach(preset, serial); });
}

int hbxr_sim_detach(int id)
{
    return on_sim([&](Simulator &s) { return s.detach(id); });
}

int hbxr_sim_unplug(int id)
{
    // Unplugging and plugging share one simulator method; the flag is the wanted state, false for
    // off the bus.
    return on_sim([&](Simulator &s) { return s.plug(id, false); });
}

int hbxr_sim_plug(int id)
{
    return on_sim([&](Simulator &s) { return s.plug(id, true); });
}

int hbxr_sim_set_identity(int id, uint16_t vid, uint16_t pid, uint16_t bcd_device, int has_serial)
{
    // Any nonzero has_serial counts as true, so 2 means the same as 1.
    return on_sim([&](Simulator &s) { return s.set_identity(id, vid, pid, bcd_device, has_serial != 0); });
}

int hbxr_sim_set_serial_descriptor(int id, const uint8_t *bytes, uint32_t length)
{
    // Null is accepted with length 0, which makes a valid empty span; only a null pointer that
    // claims to have bytes is refused.
    if (bytes == nullptr && length > 0)
        return HBXR_EINVAL;
    return on_sim([&](Simulator &s) { return s.set_serial_descriptor(id, {bytes, length}); });
}

int hbxr_sim_inject(int id, const hbxr_sim_fault *fault)
{
    if (fault == nullptr)
        return HBXR_EINVAL;
    return on_sim([&](Simulator &s) { return s.inject(id, *fault); });
}

int hbxr_sim_clear_faults(int id)
{
    return on_sim([&](Simulator &s) { return s.clear_faults(id); });
}

int hbxr_sim_set_sensor(int id, uint16_t width, uint16_t height)
{
    return on_sim([&](Simulator &s) { return s.set_sensor(id, width, height); });
}

int hbxr_sim_set_preview(int id, uint16_t step, uint16_t width, uint16_t height, uint16_t offset_x, uint16_t offset_y)
{
    return on_sim([&](Simulator &s) { return s.set_preview(id, step, width, height, offset_x, offset_y); });
}

int hbxr_sim_set_scene(int id, int kind, double r0, double r1)
{
    return on_sim([&](Simulator &s) { return s.set_scene(id, kind, r0, r1); });
}

int hbxr_sim_set_scene_image(int id, const uint16_t *pixels, uint32_t width, uint32_t height)
{
    if (pixels == nullptr)
        return HBXR_EINVAL;
    // The cast comes before the multiplication so that it runs in size_t. In 32 bits, 70000 x
    // 70000 = 4900000000 would wrap to 605032704, and the span would no longer match the sides
    // passed with it.
    return on_sim([&](Simulator &s) { return s.set_scene_image(id, {pixels, size_t(width) * height}, width, height); });
}

int hbxr_sim_set_raw_frames(int id, const uint16_t *lit, const uint16_t *dark, uint32_t count)
{
    if (lit == nullptr || dark == nullptr)
        return HBXR_EINVAL;
    // One count describes both frames, so each buffer must hold at least that many values.
    return on_sim([&](Simulator &s) { return s.set_raw_frames(id, {lit, count}, {dark, count}); });
}

int hbxr_sim_set_noise(int id, double sigma, uint32_t seed)
{
    return on_sim([&](Simulator &s) { return s.set_noise(id, sigma, seed); });
}

int hbxr_sim_show(uint32_t serial, const char *name)
{
    // A null name is passed on, as it asks for the next image instead of a named one.
    return on_sim([&](Simulator &s) { return s.show(serial, name); });
}

int hbxr_sim_next_scene(uint32_t serial)
{
    return on_sim([&](Simulator &s) { return s.next_scene(serial); });
}

int hbxr_sim_press_trigger(int id)
{
    return on_sim([&](Simulator &s) { return s.press_trigger(id); });
}

int hbxr_sim_get_state(int id, hbxr_sim_state *state)
{
    if (state == nullptr)
        return HBXR_EINVAL;
    return on_sim([&](Simulator &s) { return s.get_state(id, *state); });
}

int hbxr_sim_read_eeprom(int id, uint32_t address, uint8_t *out, uint32_t length)
{
    if (out == nullptr && length > 0)
        return HBXR_EINVAL;
    // The flag picks the memory: true reads the EEPROM, false the controller RAM. The simulator
    // writes directly into the caller's buffer through the span.
    return on_sim([&](Simulator &s) { return s.memory(id, true, address, {out, length}); });
}

int hbxr_sim_write_eeprom(int id, uint32_t address, const uint8_t *data, uint32_t length)
{
    if (data == nullptr && length > 0)
        return HBXR_EINVAL;
    return on_sim([&](Simulator &s) { return s.write_eeprom(id, address, {data, length}); });
}

int hbxr_sim_read_ram(int id, uint32_t address, uint8_t *out, uint32_t length)
{
    if (out == nullptr && length > 0)
        return HBXR_EINVAL;
    // Same method as the EEPROM read, with false choosing the RAM.
    return on_sim([&](Simulator &s) { return s.memory(id, false, address, {out, length}); });
}

int hbxr_sim_request_count(int id)
{
    return on_sim([&](Simulator &s) { return s.request_count(id); });
}

int hbxr_sim_get_request(int id, int index, hbxr_sim_request *out, uint8_t *data, uint32_t capacity)
{
    // The entry itself is always needed, while its data is optional: null data with capacity 0
    // fetches only the entry.
    if (out == nullptr || (data == nullptr && capacity > 0))
        return HBXR_EINVAL;
    // The result is the number of data bytes copied, at most capacity. To tell whether the data
    // was cut short, compare it with the entry's data_length.
    return on_sim([&](Simulator &s) { return s.get_request(id, index, *out, {data, capacity}); });
}

int hbxr_sim_clear_requests(int id)
{
    return on_sim([&](Simulator &s) { return s.clear_requests(id); });
}

int hbxr_sim_virtual_clock(int64_t unix_ms)
{
    return on_sim([&](Simulator &s) { return s.virtual_clock(unix_ms); });
}

int hbxr_sim_advance_clock(uint32_t ms)
{
    return on_sim([&](Simulator &s) { return s.advance_clock(ms); });
}

int64_t hbxr_sim_clock_ms(void)
{
    // Calls guarded directly because on_sim returns int, which milliseconds would outgrow after
    // about 24.8 days (2147483647 ms). It still goes through simulator(), so it switches the
    // backend like the others.
    return guarded(int64_t(-1), [] { return Driver::get().simulator().clock_ms(); });
}

int hbxr_sim_set_pm_qos_path(const char *path)
{
    return guarded(int(HBXR_EFAILED), [&] {
        // Goes to the driver without calling simulator(), which is what keeps the current backend
        // and any active real reader in place. Using on_sim here would break that.
        Driver::get().set_power_request_path(path);
        return int(HBXR_OK);
    });
}

} // extern "C"

// What a simulated reader's sensor sees. Raw value of sensor pixel (x, y):
//
//     raw = D + d(x, y) + L x k x exposure x G(x, y) x S(x, y), clamped to 0..65535
//
// D the common dark level, d a dark gradient rising linearly to its maximum at the far corner, L 1
// with the lights on and 0 off, k the raw units one exposure unit gives a full-reflectance pixel, G a
// smooth vignetting falling to its minimum at the corners, S the scene's reflectance (0..1): uniform,
// a two-patch card, an image, or exact raw lit and dark frames a test gives (which replace the whole
// formula). Frames are rendered once per change; noise, when asked for, is drawn fresh per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace hbx::reader {

// Which pixels of the sensor a frame holds: window_width x window_height pixels from (offset_x,
// offset_y), every `step`-th pixel of the sensor (1 at full resolution).
struct SimView {
    uint16_t width = 0, height = 0, offset_x = 0, offset_y = 0;
    uint16_t step = 1;
    bool operator==(const SimView &) const = default;
};

using SimFrame = std::shared_ptr<const std::vector<uint16_t>>;

class SimImager {
public:
    static constexpr double kDarkLevel = 1500;   // D
    static constexpr double kDarkGradient = 400; // d at the far corner
    static constexpr double kVignetting = 0.9;   // G at the corners
    static constexpr double kExposureGain = 120; // k

    SimImager();

    uint16_t width() const { return width_; }
    uint16_t height() const { return height_; }
    void set_sensor(uint16_t width, uint16_t height);

    void set_uniform(double reflectance);
    // The left half of the sensor `dark`, the right half `light`.
    void set_card(double dark, double light);
    // A reflectance image (65535 = 100 %), centred; scaled down to fit when larger than the sensor.
    // Around it the mean reflectance of its border.
    void set_image(std::span<const uint16_t> pixels, uint32_t width, uint32_t height);
    // Exact raw frames of the sensor's size; false (nothing changed) for another size.
    bool set_raw(std::span<const uint16_t> lit, std::span<const uint16_t> dark);
    // Gaussian noise of sigma raw units, from the seed; 0 none.
    void set_noise(double sigma, uint32_t seed);

    // The frame the sensor gives now for this view. Pixels past the sensor repeat its edge.
    SimFrame frame(bool lights, uint16_t exposure, const SimView &view);

    // Mean raw level of the sensor rectangle [x0, x1) x [y0, y1) over a uniform target of this
    // reflectance, noise-free, whatever the scene: what a factory measures for its field calibration.
    double target_mean(bool lights, uint16_t exposure, double reflectance, int x0, int y0, int x1, int y1) const;

private:
    enum class Scene { uniform, map, raw };

    void render_sensor(bool lights, uint16_t exposure);
    double dark_at(int x, int y) const;
    double gain_at(int x, int y) const; // k x G

    uint16_t width_ = 1280, height_ = 960;
    Scene scene_ = Scene::uniform;
    double uniform_ = 0.9;
    std::vector<float> reflectance_; // Scene::map, one per sensor pixel
    std::vector<uint16_t> raw_lit_, raw_dark_;

    // Caches: the whole sensor for a lights and exposure setting, and the last view of it.
    bool sensor_valid_ = false;
    bool sensor_lights_ = false;
    uint16_t sensor_exposure_ = 0;
    std::vector<uint16_t> sensor_;
    SimFrame view_frame_;
    SimView view_;

    double noise_sigma_ = 0;
    std::vector<float> noise_; // a table of unit normal samples, read from a random place per frame
    std::mt19937 rng_;
};

} // namespace hbx::reader

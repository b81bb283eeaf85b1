#include "sim_image.h"

#include <algorithm>
#include <cmath>

namespace hbx::reader {

namespace {

constexpr size_t kNoiseTable = size_t(1) << 18;

uint16_t clamp_raw(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 65535.0)
        return 65535;
    return uint16_t(std::lround(v));
}

} // namespace

SimImager::SimImager() : sensor_(size_t(width_) * height_) {}

void SimImager::set_sensor(uint16_t width, uint16_t height)
{
    width_ = width;
    height_ = height;
    // A map or raw frames of the old size mean nothing on the new one.
    if (scene_ != Scene::uniform)
        set_uniform(0.9);
    sensor_valid_ = false;
    view_frame_.reset();
}

void SimImager::set_uniform(double reflectance)
{
    scene_ = Scene::uniform;
    uniform_ = reflectance;
    reflectance_.clear();
    raw_lit_.clear();
    raw_dark_.clear();
    sensor_valid_ = false;
    view_frame_.reset();
}

void SimImager::set_card(double dark, double light)
{
    scene_ = Scene::map;
    reflectance_.assign(size_t(width_) * height_, float(dark));
    for (size_t y = 0; y < height_; ++y)
        std::fill_n(reflectance_.begin() + long(y * width_ + width_ / 2), width_ - width_ / 2, float(light));
    sensor_valid_ = false;
    view_frame_.reset();
}

void SimImager::set_image(std::span<const uint16_t> pixels, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || pixels.size() < size_t(width) * height)
        return;
    double border = 0;
    size_t border_count = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; x += (y == 0 || y == height - 1 || x == width - 1) ? 1 : width - 1) {
            border += pixels[size_t(y) * width + x];
            ++border_count;
        }
    }
    scene_ = Scene::map;
    reflectance_.assign(size_t(width_) * height_, float(border / double(border_count) / 65535.0));
    // Larger images are shrunk by one factor that makes both sides fit, each sensor pixel the mean of
    // the image pixels it covers.
    const double scale = std::max({1.0, double(width) / width_, double(height) / height_});
    const int out_w = std::min<int>(width_, int(std::floor(width / scale)));
    const int out_h = std::min<int>(height_, int(std::floor(height / scale)));
    const int left = (width_ - out_w) / 2, top = (height_ - out_h) / 2;
    for (int y = 0; y < out_h; ++y) {
        const uint32_t sy0 = uint32_t(y * scale);
        const uint32_t sy1 = std::min(height, std::max(sy0 + 1, uint32_t(std::ceil((y + 1) * scale))));
        for (int x = 0; x < out_w; ++x) {
            const uint32_t sx0 = uint32_t(x * scale);
            const uint32_t sx1 = std::min(width, std::max(sx0 + 1, uint32_t(std::ceil((x + 1) * scale))));
            double sum = 0;
            for (uint32_t sy = sy0; sy < sy1; ++sy)
                for (uint32_t sx = sx0; sx < sx1; ++sx)
                    sum += pixels[size_t(sy) * width + sx];
            const double mean = sum / double((sy1 - sy0) * (sx1 - sx0));
            reflectance_[size_t(top + y) * width_ + size_t(left + x)] = float(mean / 65535.0);
        }
    }
    sensor_valid_ = false;
    view_frame_.reset();
}

bool SimImager::set_raw(std::span<const uint16_t> lit, std::span<const uint16_t> dark)
{
    const size_t n = size_t(width_) * height_;
    if (lit.size() != n || dark.size() != n)
        return false;
    scene_ = Scene::raw;
    raw_lit_.assign(lit.begin(), lit.end());
    raw_dark_.assign(dark.begin(), dark.end());
    sensor_valid_ = false;
    view_frame_.reset();
    return true;
}

void SimImager::set_noise(double sigma, uint32_t seed)
{
    noise_sigma_ = sigma > 0 ? sigma : 0;
    rng_.seed(seed);
    noise_.clear();
    if (noise_sigma_ == 0)
        return;
    std::normal_distribution<float> normal(0.0f, 1.0f);
    noise_.resize(kNoiseTable);
    for (float &v : noise_)
        v = normal(rng_);
}

double SimImager::dark_at(int x, int y) const
{
    const int span = (width_ - 1) + (height_ - 1);
    return kDarkLevel + (span > 0 ? kDarkGradient * double(x + y) / span : 0.0);
}

double SimImager::gain_at(int x, int y) const
{
    const double cx = (width_ - 1) / 2.0, cy = (height_ - 1) / 2.0;
    const double corner = cx * cx + cy * cy;
    const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return kExposureGain * (1.0 - (1.0 - kVignetting) * (corner > 0 ? r2 / corner : 0.0));
}

void SimImager::render_sensor(bool lights, uint16_t exposure)
{
    sensor_.resize(size_t(width_) * height_);
    if (scene_ == Scene::raw) {
        sensor_ = lights ? raw_lit_ : raw_dark_;
    } else {
        const double light = lights ? double(exposure) : 0.0;
        for (int y = 0; y < height_; ++y) {
            uint16_t *row = &sensor_[size_t(y) * width_];
            const float *s = scene_ == Scene::map ? &reflectance_[size_t(y) * width_] : nullptr;
            for (int x = 0; x < width_; ++x) {
                const double r = s != nullptr ? double(s[x]) : uniform_;
                row[x] = clamp_raw(dark_at(x, y) + light * gain_at(x, y) * r);
            }
        }
    }
    sensor_valid_ = true;
    sensor_lights_ = lights;
    sensor_exposure_ = exposure;
}

SimFrame SimImager::frame(bool lights, uint16_t exposure, const SimView &view)
{
    if (!sensor_valid_ || sensor_lights_ != lights || (scene_ != Scene::raw && sensor_exposure_ != exposure)) {
        render_sensor(lights, exposure);
        view_frame_.reset();
    }
    if (!view_frame_ || !(view_ == view)) {
        auto out = std::make_shared<std::vector<uint16_t>>(size_t(view.width) * view.height, uint16_t(0));
        const size_t step = std::max<uint16_t>(view.step, 1);
        for (size_t y = 0; y < view.height; ++y) {
            const size_t sy = std::min(step * (size_t(view.offset_y) + y), size_t(height_ - 1));
            for (size_t x = 0; x < view.width; ++x) {
                const size_t sx = std::min(step * (size_t(view.offset_x) + x), size_t(width_ - 1));
                (*out)[y * view.width + x] = sensor_[sy * width_ + sx];
            }
        }
        view_frame_ = std::move(out);
        view_ = view;
    }
    if (noise_sigma_ == 0)
        return view_frame_;
    auto noisy = std::make_shared<std::vector<uint16_t>>(*view_frame_);
    size_t at = rng_() % kNoiseTable;
    for (uint16_t &v : *noisy) {
        v = clamp_raw(v + noise_sigma_ * noise_[at]);
        at = (at + 1) % kNoiseTable;
    }
    return noisy;
}

double SimImager::target_mean(bool lights, uint16_t exposure, double reflectance, int x0, int y0, int x1, int y1) const
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += clamp_raw(dark_at(x, y) + (lights ? exposure * gain_at(x, y) * reflectance : 0.0));
    return sum / double(x1 - x0) / double(y1 - y0);
}

} // namespace hbx::reader

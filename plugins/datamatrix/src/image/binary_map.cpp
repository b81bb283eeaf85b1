#include "image/binary_map.h"

#include "core/dmx_status.h"
#include "image/grey_levels.h"

#include <hbx/interp.h>
#include <hbx/spectrum.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define HBX_DMX_PACK_SSE2 1
#else
#define HBX_DMX_PACK_SSE2 0
#endif

namespace hbx::dmx {

PackedStates::PackedStates(const uint16_t *pixels, int width, int height)
    : stride_((size_t(width) + 63) / 64), words_(stride_ * size_t(height), 0)
{
    const size_t w = size_t(width);
    for (size_t row = 0; row < size_t(height); ++row) {
        const uint16_t *p = pixels + row * w;
        uint64_t *out = words_.data() + row * stride_;
        size_t col = 0;
#if HBX_DMX_PACK_SSE2
        // Sixteen pixels at a time: compared with 0, narrowed to a byte each, one bit each.
        const __m128i zero = _mm_setzero_si128();
        const auto dark = [&](size_t at) {
            const __m128i lo = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at)), zero);
            const __m128i hi = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at + 8)), zero);
            return uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(lo, hi))));
        };
        for (; col + 64 <= w; col += 64)
            out[col / 64] = ~(dark(col) | dark(col + 16) << 16 | dark(col + 32) << 32 | dark(col + 48) << 48);
#endif
        // The rest a pixel at a time (bits past the row stay clear).
        for (; col < w; ++col)
            out[col / 64] |= uint64_t(p[col] != 0 ? 1 : 0) << (col % 64);
    }
}

VirtualBWMap::VirtualBWMap(const GreyArray &grey)
    : width_(grey.width()), height_(grey.height()), diagonal_(std::hypot(double(grey.width()), double(grey.height()))),
      grey_(grey), xEnd_(grey.width() - 0.5), yEnd_(grey.height() - 0.5)
{
    if (!canMap(grey))
        throw std::invalid_argument("a binary map needs a grey image");
}

bool VirtualBWMap::canMap(const GreyArray &grey)
{
    return grey.pixels() && grey.width() > 0 && grey.height() > 0;
}

VirtualBWMap::~VirtualBWMap() = default;

bool VirtualBWMap::contains(Point p) const
{
    const double x = roundHalfAway(p.x), y = roundHalfAway(p.y);
    return x >= 0 && x < width_ && y >= 0 && y < height_;
}

bool VirtualBWMap::containsInterior(Point p) const
{
    return p.x > 0 && p.x < width_ - 1 && p.y > 0 && p.y < height_ - 1;
}

namespace {

Result<int8_t> stateOf(const Result<bool> &light)
{
    if (!light.ok())
        return light.status();
    return *light ? int8_t(-1) : int8_t(0);
}

} // namespace

Result<int8_t> VirtualBWMap::stateAt(Point p) const
{
    if (!(p.x >= 0 && p.x <= width_ - 1 && p.y >= 0 && p.y <= height_ - 1))
        return StatusOutsideImage;
    return stateOf(pixelAt(p.x, p.y));
}

ThresholdBWMap::ThresholdBWMap(const GreyArray &grey, uint16_t threshold)
    : VirtualBWMap(grey), pixels_(grey.pixels()), threshold_(threshold)
{
    searchStates_ = {pixels_, width_, height_, threshold_, false};
    rawStates_ = searchStates_;
}

void ThresholdBWMap::invert()
{
    VirtualBWMap::invert();
    searchStates_.inverted = rawStates_.inverted = polarity_ != 0;
}

Result<bool> ThresholdBWMap::pixel(int col, int row) const
{
    if (!inImage(col, row))
        return StatusOutsideImage;
    const bool light = pixels_[size_t(col) + size_t(row) * size_t(width_)] >= threshold_;
    return light != (polarity_ != 0);
}

Result<bool> ThresholdBWMap::pixelAt(double x, double y) const
{
    const img im = grey_.image();
    const struct dpoint p{x, y};
    return (bilinear_interp(&im, &p) >= int(threshold_)) != (polarity_ != 0);
}

namespace {

bool flat(const img &im)
{
    const size_t n = size_t(im.width) * size_t(im.height);
    if (n == 0)
        return true;
    // Blocks without an exit inside vectorise; the first block holding another value stops the scan.
    constexpr size_t kBlock = 2048;
    const uint16_t first = im.data[0];
    for (size_t at = 0; at < n; at += kBlock) {
        const uint16_t *p = im.data + at;
        const size_t len = std::min(kBlock, n - at);
        uint16_t differs = 0;
        for (size_t i = 0; i < len; ++i)
            differs |= uint16_t(p[i] ^ first);
        if (differs != 0)
            return false;
    }
    return true;
}

} // namespace

BinaryBWMap::BinaryBWMap(const GreyArray &grey, int window, double k)
    : VirtualBWMap(grey), images_(sauvola_pair(grey.view(), window, k))
{
    makeStickImages();
    findFlat();
    selectImages();
}

BinaryBWMap::BinaryBWMap(const GreyArray &grey, uint16_t threshold)
    : VirtualBWMap(grey), images_(threshold_pair(grey.view(), threshold))
{
    noStick_ = grey.stickLength() < 0;
    makeStickImages();
    findFlat();
    selectImages();
}

void BinaryBWMap::findFlat()
{
    const BinaryPair &search = stick_ ? sticks_ : images_;
    flat_ = {flat(*search.normal.get()), flat(*search.inverted.get())};
}

void BinaryBWMap::makeStickImages()
{
    int len = grey_.stickLength();
    if (len < 0)
        return;
    if (len == 0) {
        // The dot pitch of a dot-peened mark is the image's dominant period.
        const img src = grey_.image();
        const double period = std::round(img_dom_period(&src));
        len = (period >= 0 && period < 1e6) ? int(period) : 0;
    }
    sticks_ = join_dots(images_, len);
    stick_ = true;
}

void BinaryBWMap::selectImages()
{
    const bool inverted = polarity_ != 0;
    raw_ = inverted ? images_.inverted.get() : images_.normal.get();
    if (stick_)
        search_ = inverted ? sticks_.inverted.get() : sticks_.normal.get();
    else
        search_ = raw_;
    twoLevel_ = true;
    searchStates_ = {search_->data, width_, height_};
    rawStates_ = {raw_->data, width_, height_};
    searchFlat_ = flat_[inverted ? 1 : 0];
}

const TransitionIndex *BinaryBWMap::searchTransitions() const
{
    if (walkEveryPixel_)
        return nullptr;
    std::unique_ptr<TransitionIndex> &index = transitions_[polarity_ != 0 ? 1 : 0];
    if (!index) {
        const PackedStates *states = packedStates();
        index = std::make_unique<TransitionIndex>(states->words(), states->stride(), width_, height_);
    }
    return index.get();
}

const PackedStates *BinaryBWMap::packedStates() const
{
    std::unique_ptr<PackedStates> &packed = packed_[polarity_ != 0 ? 1 : 0];
    if (!packed)
        packed = std::make_unique<PackedStates>(search_->data, width_, height_);
    return packed.get();
}

void BinaryBWMap::invert()
{
    VirtualBWMap::invert();
    selectImages();
}

Result<bool> BinaryBWMap::pixel(int col, int row) const
{
    if (!inImage(col, row))
        return StatusOutsideImage;
    return search_->data[size_t(col) + size_t(row) * size_t(width_)] != 0;
}

Result<bool> BinaryBWMap::pixelAt(double x, double y) const
{
    const double rx = roundHalfAway(x), ry = roundHalfAway(y);
    if (!(rx >= 0 && rx < width_ && ry >= 0 && ry < height_))
        return StatusOutsideImage;
    return pixel(int(rx), int(ry));
}

Result<bool> BinaryBWMap::rawPixel(int col, int row) const
{
    if (!inImage(col, row))
        return StatusOutsideImage;
    return raw_->data[size_t(col) + size_t(row) * size_t(width_)] != 0;
}

} // namespace hbx::dmx

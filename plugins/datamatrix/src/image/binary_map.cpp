/*
 * Answers whether a pixel is light or dark, either by comparing grey values on each request or
 * from images binarised in advance. The precomputed map keeps a normal and an inverted image,
 * optionally with a second pair whose dots are joined; searches read the joined pair when there is
 * one, and raw reads bypass it. Inverting switches between the stored images instead of making new
 * ones. Bit-packed rows and a transition index are built from the searched image on first use,
 * once for each polarity.
 */
#include "image/binary_map.h"

#include "core/dmx_status.h"
#include "image/grey_levels.h"

#include <hbx/interp.h>
#include <hbx/spectrum.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HBX_DMX_PACK_VECTORS 1
#else
#define HBX_DMX_PACK_VECTORS 0
#endif

namespace hbx::dmx {

namespace {

// Packs the pixels of a row from `from` (a multiple of 64) to its end w into words, bit set
// where the pixel is not 0, bits past the row clear: the rest that the vector loops below leave,
// or a whole row.
void packTail(const uint16_t *p, size_t from, size_t w, uint64_t *out)
{
    for (size_t col = from; col < w; col += 64) {
        uint64_t bits = 0;
        for (size_t i = 0; i < std::min<size_t>(64, w - col); ++i)
            bits |= uint64_t(p[col + i] != 0 ? 1 : 0) << i;
        // Pixel 70 of a row lands in word 1 as bit 6.
        out[col / 64] = bits;
    }
}

#if HBX_DMX_PACK_VECTORS
// Sixteen pixels at a time: compared with 0, narrowed to a byte each, one bit each.
void packRowNarrow(const uint16_t *p, size_t w, uint64_t *out)
{
    const __m128i zero = _mm_setzero_si128();
    const auto dark = [&](size_t at) {
        const __m128i lo = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at)), zero);
        const __m128i hi = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at + 8)), zero);
        // The comparison gives all ones for a zero pixel, which saturates to a byte of ones, so a
        // set bit here means dark. The loop below inverts the joined masks to get the light bits.
        return uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(lo, hi))));
    };
    size_t col = 0;
    for (; col + 64 <= w; col += 64)
        out[col / 64] = ~(dark(col) | dark(col + 16) << 16 | dark(col + 32) << 32 | dark(col + 48) << 48);
    // The loop stops at a multiple of 64, as packTail requires. With 200 pixels it writes three
    // words and leaves the last 8 pixels for word 3.
    packTail(p, col, w, out);
}

// Thirty-two pixels at a time; the pack works within 128-bit halves, so its quarters are put
// back in pixel order before the byte mask is taken.
__attribute__((target("avx2"))) void packRowWide(const uint16_t *p, size_t w, uint64_t *out)
{
    const __m256i zero = _mm256_setzero_si256();
    const auto dark = [&](size_t at) __attribute__((target("avx2"))) {
        const __m256i lo = _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + at)), zero);
        const __m256i hi =
            _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + at + 16)), zero);
        // The pack yields the quarters lo-low, hi-low, lo-high, hi-high; 0xD8 picks them as 0, 2,
        // 1, 3, which restores pixel order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(lo, hi), 0xD8);
        // The mask is a signed int, so without the step through uint32_t a set top bit would
        // spread into the upper half of the word.
        return uint64_t(uint32_t(_mm256_movemask_epi8(bytes)));
    };
    size_t col = 0;
    for (; col + 64 <= w; col += 64)
        out[col / 64] = ~(dark(col) | dark(col + 32) << 32);
    packTail(p, col, w, out);
}
#endif

using PackRow = void (*)(const uint16_t *, size_t, uint64_t *);

// Widest falls back to the narrow loop on a processor without AVX2, and builds without the vector
// code go pixel by pixel. The processor is asked once and the answer kept.
PackRow packRow(PackVectors vectors)
{
#if HBX_DMX_PACK_VECTORS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (vectors == PackVectors::Widest && avx2)
        return packRowWide;
    if (vectors != PackVectors::Pixels)
        return packRowNarrow;
#else
    (void)vectors;
#endif
    return [](const uint16_t *p, size_t w, uint64_t *out) { packTail(p, 0, w, out); };
}

} // namespace

// Each row starts on a fresh word: a width of 100 takes 2 words, with the upper 28 bits of the
// second clear.
PackedStates::PackedStates(const uint16_t *pixels, int width, int height, PackVectors vectors)
    : stride_((size_t(width) + 63) / 64), words_(stride_ * size_t(height))
{
    // Every word is written: each row's packing sets every bit of its words.
    const PackRow pack = packRow(vectors);
    for (size_t row = 0; row < size_t(height); ++row)
        pack(pixels + row * size_t(width), size_t(width), words_.data() + row * stride_);
}

// xEnd_ and yEnd_ are where rounding leaves the last column and row: 639.5 for a width of 640.
VirtualBWMap::VirtualBWMap(const GreyArray &grey)
    : width_(grey.width()), height_(grey.height()), diagonal_(std::hypot(double(grey.width()), double(grey.height()))),
      grey_(grey), xEnd_(grey.width() - 0.5), yEnd_(grey.height() - 0.5)
{
    // Constructors can only throw, so code that wants a status calls canMap before making a map.
    if (!canMap(grey))
        throw std::invalid_argument("a binary map needs a grey image");
}

bool VirtualBWMap::canMap(const GreyArray &grey)
{
    return grey.pixels() && grey.width() > 0 && grey.height() > 0;
}

VirtualBWMap::~VirtualBWMap() = default;

// Judges the rounded point: for a width of 640, x = -0.4 and 639.4 are inside and 639.5 is not.
// NaN is outside.
bool VirtualBWMap::contains(Point p) const
{
    const double x = roundHalfAway(p.x), y = roundHalfAway(p.y);
    return x >= 0 && x < width_ && y >= 0 && y < height_;
}

// Compares without rounding and leaves out the border: for a width of 640, x must lie strictly
// between 0 and 639.
bool VirtualBWMap::containsInterior(Point p) const
{
    return p.x > 0 && p.x < width_ - 1 && p.y > 0 && p.y < height_ - 1;
}

namespace {

// Uses the module states' values, -1 for light and 0 for dark, and passes a failed read on as its
// status.
Result<int8_t> stateOf(const Result<bool> &light)
{
    if (!light.ok())
        return light.status();
    return *light ? int8_t(-1) : int8_t(0);
}

} // namespace

Result<int8_t> VirtualBWMap::stateAt(Point p) const
{
    // Stricter than contains(): the point must lie between the centres of the outermost pixels, so
    // interpolation has neighbours to work with.
    if (!(p.x >= 0 && p.x <= width_ - 1 && p.y >= 0 && p.y <= height_ - 1))
        return StatusOutsideImage;
    return stateOf(pixelAt(p.x, p.y));
}

ThresholdBWMap::ThresholdBWMap(const GreyArray &grey, uint16_t threshold)
    : VirtualBWMap(grey), pixels_(grey.pixels()), threshold_(threshold)
{
    searchStates_ = {pixels_, width_, height_, threshold_, false};
    // This map joins no dots, so raw and searched states are the same view.
    rawStates_ = searchStates_;
}

void ThresholdBWMap::invert()
{
    VirtualBWMap::invert();
    // Follows the base call, because polarity_ must already be switched when both views copy it.
    searchStates_.inverted = rawStates_.inverted = polarity_ != 0;
}

Result<bool> ThresholdBWMap::pixel(int col, int row) const
{
    if (!inImage(col, row))
        return StatusOutsideImage;
    const bool light = pixels_[size_t(col) + size_t(row) * size_t(width_)] >= threshold_;
    // A value equal to the threshold is light: at 128, 128 is light and 127 dark, and inversion
    // swaps the two.
    return light != (polarity_ != 0);
}

// Interpolates the grey value first and thresholds the result, so a point between pixels can
// differ from its nearest pixel. It makes no range test of its own; stateAt does so before
// calling.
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
    const uint16_t first = im.data[0];
    // A sparse sample first: a map with any detail differs from its first pixel somewhere among
    // pixels spread over the whole image.
    for (size_t i = 0; i < n; i += 509)
        if (im.data[i] != first)
            return false;
    // Blocks without an exit inside vectorise; the first block holding another value stops the scan.
    constexpr size_t kBlock = 2048;
    for (size_t at = 0; at < n; at += kBlock) {
        const uint16_t *p = im.data + at;
        const size_t len = std::min(kBlock, n - at);
        uint16_t differs = 0;
        // XOR leaves a bit set for a differing value and OR keeps it, so one test after the block
        // covers all its pixels.
        for (size_t i = 0; i < len; ++i)
            differs |= uint16_t(p[i] ^ first);
        if (differs != 0)
            return false;
    }
    return true;
}

} // namespace

BinaryBWMap::BinaryBWMap(const GreyArray &grey, int window, double k)
    : BinaryBWMap(grey, sauvola_pair(grey.view(), window, k))
{
}

BinaryBWMap::BinaryBWMap(const GreyArray &grey, BinaryPair sauvola) : VirtualBWMap(grey), images_(std::move(sauvola))
{
    // The order matters: findFlat looks at the joined images if they exist, and selectImages then
    // picks from both pairs and the flat results.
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

// Slot 0 is the normal image and slot 1 the inverted one, the same indexing selectImages uses.
void BinaryBWMap::findFlat()
{
    const BinaryPair &search = stick_ ? sticks_ : images_;
    flat_ = {flat(*search.normal.get()), flat(*search.inverted.get())};
}

// A negative stick length means no joining, 0 means estimating the length from the image, and a
// positive one is used as given.
void BinaryBWMap::makeStickImages()
{
    int len = grey_.stickLength();
    if (len < 0)
        return;
    if (len == 0) {
        // The dot pitch of a dot-peened mark is the image's dominant period.
        const img src = grey_.image();
        const double period = std::round(img_dom_period(&src));
        // A NaN, negative or huge period becomes 0 before the cast; a period of 6.4 has been
        // rounded to 6.
        len = (period >= 0 && period < 1e6) ? int(period) : 0;
    }
    sticks_ = join_dots(images_, len);
    stick_ = true;
}

// Points the searched and raw views at the images of the current polarity. It must run again after
// each polarity change, or reads would go on using the previous images.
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
    // Each polarity has its own slot, so inverting back finds the earlier index again. The map
    // owns it and callers only borrow the pointer.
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
    // Packs the searched image, so joined dots are included where there are any.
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
    // Tested as doubles before the casts, which would be undefined for NaN or values beyond an
    // int.
    if (!(rx >= 0 && rx < width_ && ry >= 0 && ry < height_))
        return StatusOutsideImage;
    return pixel(int(rx), int(ry));
}

// Reads the image from before dot joining, where pixel() reads the joined one; without joining
// they agree.
Result<bool> BinaryBWMap::rawPixel(int col, int row) const
{
    if (!inImage(col, row))
        return StatusOutsideImage;
    return raw_->data[size_t(col) + size_t(row) * size_t(width_)] != 0;
}

} // namespace hbx::dmx

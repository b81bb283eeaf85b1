// Binary views of the decoder's grey image: every pixel reads light (true) or dark (false).
//
// Polarity 0 reads the image as it is; polarity 1 inverts every answer, so that a light-on-dark
// symbol reads like a dark-on-light one. States derived from a map are 0 dark and -1 light. Each
// decoder owns its own map; the map reads the decoder's grey levels, which must outlive it.
#pragma once

#include "geometry/point.h"
#include "image/transitions.h"

#include <hbx/image/dpm_binarise.hpp>
#include <hbx/img.h>
#include <hbx/unset_vector.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace hbx::dmx {

class GreyArray;

// Within a map's bounds (-0.5, size - 0.5) a coordinate rounds (halves away from zero) to its
// truncation, plus one where the fraction reaches a half: the pixel a state reads, without the
// general rounding's cases.
inline size_t nearestInBounds(double v)
{
    const int64_t whole = int64_t(v);
    return size_t(whole + (v - double(whole) >= 0.5 ? 1 : 0));
}

// The same for a coordinate of a half or more: adding a half and truncating rounds alike there
// (the sum rounds up to a whole number only below a half), without the fraction's test.
inline size_t nearestFromHalf(double v)
{
    return size_t(int64_t(v + 0.5));
}

// The pixels a map's states read, row by row, at rounded coordinates with the image's limits at
// hand: a pixel at or above `threshold` is light, the other way round when `inverted`. The one
// reading code of VirtualBWMap::state and of the edge walk, which keeps a copy in its locals.
struct PixelStates {
    const uint16_t *pixels = nullptr;
    int width = 0;
    int height = 0;
    uint16_t threshold = 1; // two-level images: any value but 0 is light
    bool inverted = false;

    // The rounded coordinates name a pixel of the image (NaN does not).
    bool contains(double col, double row) const { return col >= 0 && col < width && row >= 0 && row < height; }
    bool light(size_t index) const { return (pixels[index] >= threshold) != inverted; }
    // 0 dark or -1 light at a pixel of the image.
    int8_t at(int col, int row) const
    {
        return light(size_t(col) + size_t(row) * size_t(width)) ? int8_t(-1) : int8_t(0);
    }
};

// A two-level image one bit a pixel (set: light), each row in whole 64-bit words: a walk along a
// steep line reads a new row at every step, and the packed rows of a whole image stay in the
// cache where the 16-bit ones do not.
// How the pixels are packed: 256-bit vectors where the processor has them, 128-bit ones, or
// pixel by pixel. The states are the same whichever is used.
enum class PackVectors { Widest, Narrow, Pixels };

class PackedStates {
public:
    // Row-major pixels (0 dark), width x height, read only while packing.
    PackedStates(const uint16_t *pixels, int width, int height, PackVectors vectors = PackVectors::Widest);

    // Whether the pixel is light, read from packed words with `stride` words a row: the probes
    // keep the words and the stride in their locals.
    static bool light(const uint64_t *words, size_t stride, int col, int row)
    {
        return (words[size_t(row) * stride + size_t(col >> 6)] >> (col & 63)) & 1u;
    }
    // The words, row after row, `stride` to a row; bit (col % 64) of word (col / 64) is col.
    const uint64_t *words() const { return words_.data(); }
    size_t stride() const { return stride_; }

private:
    size_t stride_;
    UnsetVector<uint64_t> words_;
};

class VirtualBWMap {
public:
    virtual ~VirtualBWMap();
    VirtualBWMap(const VirtualBWMap &) = delete;
    VirtualBWMap &operator=(const VirtualBWMap &) = delete;

    virtual void invert() { polarity_ ^= 1u; }
    // A plain global threshold of the grey image without dot joining (searched in one polarity).
    virtual bool isGlobalThreshold() const = 0;
    // Pixel reads: light (true) or dark; StatusOutsideImage outside the image.
    virtual Result<bool> pixel(int col, int row) const = 0;
    virtual Result<bool> pixelAt(double x, double y) const = 0;
    // The pixel before dot joining.
    virtual Result<bool> rawPixel(int col, int row) const { return pixel(col, row); }

    int width() const { return width_; }
    int height() const { return height_; }
    double diagonal() const { return diagonal_; }
    const GreyArray &grey() const { return grey_; }
    uint8_t polarity() const { return polarity_; }

    // Every pixel the search reads in the current polarity has one state (a blank frame): no
    // scan line can cross a transition.
    bool searchFlat() const { return searchFlat_; }
    // Where the states the search reads change in the current polarity; none where the map
    // thresholds on the fly.
    virtual const TransitionIndex *searchTransitions() const { return nullptr; }
    // The states state() reads in the current polarity, packed (built on first use for each
    // polarity); none where the map thresholds on the fly.
    virtual const PackedStates *packedStates() const { return nullptr; }
    // Scan lines then read every pixel, as a map without an index does (for comparisons).
    void walkEveryPixel() { walkEveryPixel_ = true; }
    // The two-level pixels state() reads (0 dark), row by row; null where the map thresholds the
    // grey levels.
    const uint16_t *searchPixels() const { return twoLevel_ ? searchStates_.pixels : nullptr; }
    // The pixels state() reads, in the current polarity.
    const PixelStates &searchStates() const { return searchStates_; }
    // The rounded point lies in the image.
    bool contains(Point p) const;
    // The unrounded point lies strictly inside the image's outer pixel centres.
    bool containsInterior(Point p) const;
    // 0 dark or -1 light at the rounded point; StatusOutsideImage outside the image.
    Result<int8_t> state(Point p) const { return stateIn(p, searchStates_); }
    Result<int8_t> rawState(Point p) const { return stateIn(p, rawStates_); }
    // The same at the unrounded point (interpolated where the map interpolates).
    Result<int8_t> stateAt(Point p) const;

    // A map needs grey levels with an image (the builders check this first).
    static bool canMap(const GreyArray &grey);
    // Hands over the two-level images the map owns, for the next map of the same size to be made
    // into; the map reads nothing afterwards. None where the map thresholds on the fly.
    virtual BinaryPair releaseImages() { return {}; }

protected:
    // Throws std::invalid_argument unless canMap(grey).
    explicit VirtualBWMap(const GreyArray &grey);
    bool inImage(int col, int row) const
    {
        return unsigned(col) < unsigned(width_) && unsigned(row) < unsigned(height_);
    }

    int width_;
    int height_;
    double diagonal_;
    const GreyArray &grey_;
    // A coordinate lies in the image below these (and above -0.5).
    double xEnd_;
    double yEnd_;
    uint8_t polarity_ = 0;
    // What the states read; the maps set them up and keep them in the current polarity.
    PixelStates searchStates_;
    PixelStates rawStates_;
    bool twoLevel_ = false;
    bool searchFlat_ = false;
    bool walkEveryPixel_ = false;

private:
    friend class LineProbe;

    // The scan and the edge follower read a state at every step: no call per pixel.
    // A coordinate rounds (halves away from zero) into [0, size) exactly when it lies in
    // (-0.5, size - 0.5) (NaN fails the bounds).
    Result<int8_t> stateIn(Point p, const PixelStates &states) const
    {
        if (!(p.x > -0.5 && p.x < xEnd_ && p.y > -0.5 && p.y < yEnd_))
            return StatusOutsideImage;
        return states.at(int(nearestInBounds(p.x)), int(nearestInBounds(p.y)));
    }
};

// The states of a map in its current polarity at rounded points, as VirtualBWMap::state() reads
// them, with what a read needs held in the probe: a walk along a line reads one at every step.
// A probe is made for one walk; it no longer holds once the map is inverted.
class LineProbe {
public:
    explicit LineProbe(const VirtualBWMap &map)
        : map_(map), xEnd_(map.xEnd_), yEnd_(map.yEnd_)
    {
        if (const PackedStates *p = map.packedStates()) {
            words_ = p->words();
            stride_ = p->stride();
        }
    }

    // Whether the map's states are packed: then packedState() reads them without a call, so
    // that a walk's positions can stay in registers.
    bool packed() const { return words_ != nullptr; }
    Result<int8_t> packedState(Point p) const
    {
        if (!(p.x > -0.5 && p.x < xEnd_ && p.y > -0.5 && p.y < yEnd_))
            return StatusOutsideImage;
        return stateAt(int(nearestInBounds(p.x)), int(nearestInBounds(p.y)));
    }
    // The same at a point known to lie a pixel or more inside the map (both coordinates 1 or
    // more and at most the size less 2): no bounds check, and from 1/2 on, adding a half and
    // truncating rounds as state() does.
    int8_t packedStateInside(Point p) const
    {
        return stateAt(int(p.x + 0.5), int(p.y + 0.5));
    }
    Result<int8_t> state(Point p) const { return words_ ? packedState(p) : map_.state(p); }

private:
    int8_t stateAt(int col, int row) const
    {
        return PackedStates::light(words_, stride_, col, row) ? int8_t(-1) : int8_t(0);
    }

    const VirtualBWMap &map_;
    const uint64_t *words_ = nullptr;
    size_t stride_ = 0;
    double xEnd_;
    double yEnd_;
};

// A global threshold applied to the grey image on the fly.
class ThresholdBWMap final : public VirtualBWMap {
public:
    ThresholdBWMap(const GreyArray &grey, uint16_t threshold);

    void invert() override;
    bool isGlobalThreshold() const override { return true; }
    Result<bool> pixel(int col, int row) const override;
    // The bilinear grey value against the threshold.
    Result<bool> pixelAt(double x, double y) const override;
    uint16_t threshold() const { return threshold_; }

private:
    const uint16_t *pixels_;
    uint16_t threshold_;
};

// Precomputed binary images for both polarities (65535 light, 0 dark), with dot-joined copies
// for direct part marks when the grey levels give a stick length of 0 or more. The map owns its
// images.
class BinaryBWMap final : public VirtualBWMap {
public:
    // Sauvola local thresholds over a window of `window` pixels with factor k.
    BinaryBWMap(const GreyArray &grey, int window, double k);
    // The same from the Sauvola pair of the grey image made beforehand (in bands that a search
    // can give up between).
    BinaryBWMap(const GreyArray &grey, BinaryPair sauvola);
    // One global threshold.
    BinaryBWMap(const GreyArray &grey, uint16_t threshold);

    void invert() override;
    bool isGlobalThreshold() const override { return noStick_; }
    Result<bool> pixel(int col, int row) const override;
    // The pixel at the rounded coordinates (no interpolation).
    Result<bool> pixelAt(double x, double y) const override;
    Result<bool> rawPixel(int col, int row) const override;

    // Built on first use for each polarity, as only some searches need the inverted one.
    const TransitionIndex *searchTransitions() const override;
    const PackedStates *packedStates() const override;

    BinaryPair releaseImages() override { return std::move(images_); }

    const img &normalImage() const { return *images_.normal.get(); }
    const img &invertedImage() const { return *images_.inverted.get(); }
    bool hasStickImages() const { return stick_; }

private:
    void makeStickImages();
    void findFlat();
    void selectImages();

    BinaryPair images_;
    BinaryPair sticks_;
    // Whether the search image of each polarity is flat, found once when the map is made.
    std::array<bool, 2> flat_{false, false};
    mutable std::array<std::unique_ptr<TransitionIndex>, 2> transitions_;
    mutable std::array<std::unique_ptr<PackedStates>, 2> packed_;
    const img *search_ = images_.normal.get();
    const img *raw_ = images_.normal.get();
    bool noStick_ = false;
    bool stick_ = false; // stick images were made
};

} // namespace hbx::dmx

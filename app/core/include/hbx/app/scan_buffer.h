// Frames of the verifier engine and the small geometry helpers the main window and the calibration
// dialog share with it.
#pragma once

#include <hbx/img.h>
#include <hbx/reader.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace hbx::app {

// The outline of a located code: four points in cyclic order, image pixels.
using IQuad = iquad;

// One frame: Width x Height 16-bit pixels, row-major. Copies share the pixels, so a handler may keep
// a copy of a frame it was given; the engine never resizes pixels that a copy still holds (it takes
// fresh ones), only refills them in place while scanning into the buffer the handler returned.
class ScanBuffer {
public:
    uint16_t Width = 0;
    uint16_t Height = 0;

    std::span<uint16_t> Pixels() { return pixels_ ? std::span<uint16_t>(*pixels_) : std::span<uint16_t>(); }
    std::span<const uint16_t> Pixels() const
    {
        return pixels_ ? std::span<const uint16_t>(*pixels_) : std::span<const uint16_t>();
    }
    size_t Length() const { return pixels_ ? pixels_->size() : 0; }

    // Sized to width x height, pixels not kept.
    void Resize(uint16_t width, uint16_t height);
    // Sized from a reader record's current window.
    void Init(const hbxr_info& info) { Resize(info.width, info.height); }

private:
    std::shared_ptr<std::vector<uint16_t>> pixels_;
};

// TScanBuffers: the engine's two frame buffers, numbered 1 and 2.
class ScanBuffers {
public:
    ScanBuffer& operator[](int index) { return buffers_[size_t(index == 2 ? 1 : 0)]; }
    const ScanBuffer& operator[](int index) const { return buffers_[size_t(index == 2 ? 1 : 0)]; }

private:
    std::array<ScanBuffer, 2> buffers_;
};

using SerialNumberArray = std::vector<uint32_t>;

// A rectangle of pixels with exclusive Right and Bottom (width = Right - Left): the crop rectangle and
// the scan's region of interest. Empty when it has no width or no height.
struct Rect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

double PointDistance(double x1, double y1, double x2, double y2);
double IPointDistance(const ipoint& a, const ipoint& b);
double DPointDistance(const struct dpoint& a, const struct dpoint& b);
struct dpoint IPointToDPoint(const ipoint& p);
dline MakeDLine(const ipoint& a, const ipoint& b);
void ClearImageRecord(img& image);
// An image record over the buffer's pixels: nothing is copied, it lives as long as the buffer's pixels.
img ScanBufferToImage(ScanBuffer& buffer);
// The buffer sized to the image and its pixels copied; false, the buffer unchanged, when a side of
// the image is negative or does not fit 16 bits, or it has no pixels but a size.
bool ImageToScanBuffer(ScanBuffer& buffer, const img& image);
// (Left, Top), (Right, Top), (Right, Bottom), (Left, Bottom).
IQuad RectToIQuad(const Rect& r);
// The four coordinates as they are.
irect RectToIRect(const Rect& r);

} // namespace hbx::app

/*
 * Sizes scan buffers, converts between them and plain image records, and supplies small geometry
 * helpers. The conversions differ in ownership: a record made from a buffer borrows its pixels,
 * while a buffer filled from a record gets its own copy.
 */
#include "hbx/app/scan_buffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hbx::app {

void ScanBuffer::Resize(uint16_t width, uint16_t height)
{
    // Widened first, since 65535 * 65535 overflows int. Pixels reused in place keep their old
    // values up to the new size; a fresh vector starts zeroed.
    const size_t n = size_t(width) * height;
    // Pixels a handler still holds stay as they are: the buffer moves to fresh ones.
    if (pixels_ && pixels_.use_count() == 1)
        pixels_->resize(n);
    else
        pixels_ = std::make_shared<std::vector<uint16_t>>(n);
    Width = width;
    Height = height;
}

double PointDistance(double x1, double y1, double x2, double y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}

double IPointDistance(const ipoint& a, const ipoint& b)
{
    return PointDistance(a.x, a.y, b.x, b.y);
}

double DPointDistance(const struct dpoint& a, const struct dpoint& b)
{
    return PointDistance(a.x, a.y, b.x, b.y);
}

struct dpoint IPointToDPoint(const ipoint& p)
{
    return {double(p.x), double(p.y)};
}

dline MakeDLine(const ipoint& a, const ipoint& b)
{
    return {IPointToDPoint(a), IPointToDPoint(b)};
}

void ClearImageRecord(img& image)
{
    image = img{nullptr, 0, 0};
}

img ScanBufferToImage(ScanBuffer& buffer)
{
    // The record points into the buffer, so it must not be used after a Resize, which may move or
    // release the pixels.
    return img{buffer.Pixels().data(), buffer.Width, buffer.Height};
}

bool ImageToScanBuffer(ScanBuffer& buffer, const img& image)
{
    constexpr int32_t kMax = std::numeric_limits<uint16_t>::max();
    // A side beyond 16 bits would size the buffer smaller than the pixels copied into it.
    if (image.width < 0 || image.height < 0 || image.width > kMax || image.height > kMax)
        return false;
    // Converted only after the sign check, as a side of -1 would become a huge count. A null
    // pointer is accepted when the count is 0.
    const size_t n = size_t(image.width) * size_t(image.height);
    if (n > 0 && image.data == nullptr)
        return false;
    buffer.Resize(uint16_t(image.width), uint16_t(image.height));
    std::copy_n(image.data, n, buffer.Pixels().data());
    return true;
}

IQuad RectToIQuad(const Rect& r)
{
    // Corners go round the outline from the top left, so neighbours in the list share an edge.
    return IQuad{{{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}}};
}

irect RectToIRect(const Rect& r)
{
    return irect{r.Left, r.Top, r.Right, r.Bottom};
}

} // namespace hbx::app

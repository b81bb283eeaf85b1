#include <hbx/spectrum.h>

#include <hbx/c_boundary.h>
#include "peaks.hpp"
#include "pixel_access.hpp"

#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>

namespace hbx::img {
namespace {

// Centred log-magnitude spectrum of src at src's size, 16-bit, min-max normalised.
cv::Mat spectrum16(const ::img &src)
{
    const int w = src.width, h = src.height;
    if (w < 2 || h < 2)
        return cv::Mat::zeros(h, w, CV_16UC1);
    const cv::Mat pixels(h, w, CV_16UC1, const_cast<std::uint16_t *>(src.data));
    cv::Mat padded;
    cv::copyMakeBorder(pixels, padded, 0, cv::getOptimalDFTSize(h) - h, 0, cv::getOptimalDFTSize(w) - w,
                       cv::BORDER_CONSTANT, cv::Scalar::all(0));
    cv::Mat re;
    padded.convertTo(re, CV_32F);
    cv::Mat planes[] = {re, cv::Mat::zeros(re.size(), CV_32F)};
    cv::Mat complex;
    cv::merge(planes, 2, complex);
    cv::dft(complex, complex, 0);
    cv::split(complex, planes);
    cv::Mat mag;
    cv::magnitude(planes[0], planes[1], mag);
    mag += cv::Scalar::all(1);
    cv::log(mag, mag);

    // Even size, then the zero frequency to the centre by swapping diagonal quadrants.
    mag = mag(cv::Rect(0, 0, mag.cols & -2, mag.rows & -2));
    const int cx = mag.cols / 2, cy = mag.rows / 2;
    cv::Mat q0(mag, cv::Rect(0, 0, cx, cy)), q1(mag, cv::Rect(cx, 0, cx, cy));
    cv::Mat q2(mag, cv::Rect(0, cy, cx, cy)), q3(mag, cv::Rect(cx, cy, cx, cy));
    cv::Mat tmp;
    q0.copyTo(tmp);
    q3.copyTo(q0);
    tmp.copyTo(q3);
    q1.copyTo(tmp);
    q2.copyTo(q1);
    tmp.copyTo(q2);
    cv::normalize(mag, mag, 0, 65535, cv::NORM_MINMAX);

    // An odd optimal size lost a row or column to the crop: grow back by reflection.
    if (mag.cols < w || mag.rows < h) {
        const int bx = std::max(0L, std::lround((w - mag.cols) / 2.0));
        const int by = std::max(0L, std::lround((h - mag.rows) / 2.0));
        cv::copyMakeBorder(mag, mag, by, by, bx, bx, cv::BORDER_REFLECT_101);
    }
    cv::Mat out;
    mag(cv::Rect((mag.cols - w) / 2, (mag.rows - h) / 2, w, h)).convertTo(out, CV_16U);
    return out;
}

double dominant_period(const ::img &im)
{
    const int m = std::min(im.width, im.height);
    // The accepted range 4 .. m / 10 is empty below 40 pixels.
    if (is_empty(im) || m / 10.0 < 4.0)
        return 0.0;
    const cv::Mat s = spectrum16(im);
    const int W = s.cols, H = s.rows, c = m / 4;
    const PixelView crop{s.ptr<std::uint16_t>(c) + c, s.step1(), W - 2 * c, H - 2 * c};
    const auto peaks = window_peaks(crop, m / 20);
    const double hw = W / 2, hh = H / 2;
    for (std::size_t i = 0; i < peaks.size() && i < 20; ++i) {
        const double fx = (c + peaks[i].x - W / 2) / hw;
        const double fy = (c + peaks[i].y - H / 2) / hh;
        // fx, fy in cycles per two pixels; the centre (zero frequency) gives infinity and is skipped.
        const double period = 2.0 / std::hypot(fx, fy);
        if (period >= 4.0 && period <= m / 10.0)
            return period;
    }
    return 0.0;
}

} // namespace
} // namespace hbx::img

using namespace hbx::img;

extern "C" {

void dft_img(img *dst, const img *src)
{
    if (is_empty(*src)) {
        img_free(dst);
        return;
    }
    const bool ok = hbx::guarded(false, [&] {
        const cv::Mat s = spectrum16(*src);
        img_alloc(dst, src->width, src->height);
        for (int y = 0; y < s.rows; ++y)
            std::memcpy(dst->data + std::size_t(y) * std::size_t(src->width), s.ptr<std::uint16_t>(y),
                        std::size_t(src->width) * 2);
        return true;
    });
    if (!ok) {
        // The transform failed (memory): an all-zero spectrum says "no structure".
        img_alloc(dst, src->width, src->height);
        std::memset(dst->data, 0, std::size_t(img_data_size(dst)));
    }
}

double img_dom_period(const img *im)
{
    return hbx::guarded(0.0, [&] { return dominant_period(*im); });
}

} // extern "C"

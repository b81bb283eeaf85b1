// The search of one image: optional enlargement, edge map, probabilistic Hough segments, angle
// peaks and the decoding of each peak, then the resolution of overlapping results.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <hbx/fmt.h>
#include <hbx/image/owned_img.hpp>
#include <hbx/interp.h>
#include <hbx/threshold.h>

#include "finder.h"

namespace hbx::linear_finder {

namespace {

// 255 where the two-level image changes from its left or upper neighbour.
cv::Mat sauvola_edges(const img &image, int window, double k)
{
    hbx::OwnedImg b;
    sauvola(b.get(), &image, window, k);
    cv::Mat edges(image.height, image.width, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const uint16_t v = b.at(x, y);
            const bool left = x > 0 && b.at(x - 1, y) != v;
            const bool up = y > 0 && b.at(x, y - 1) != v;
            if (left || up)
                edges.at<uint8_t>(y, x) = 255;
        }
    return edges;
}

cv::Mat canny_edges(const img &image, const hbxl_settings &s)
{
    cv::Mat high(image.height, image.width, CV_8UC1);
    for (int y = 0; y < image.height; ++y) {
        const uint16_t *row = image.data + size_t(y) * size_t(image.width);
        auto *out = high.ptr<uint8_t>(y);
        for (int x = 0; x < image.width; ++x)
            out[x] = static_cast<uint8_t>(row[x] >> 8);
    }
    cv::Mat edges;
    cv::Canny(high, edges, s.canny_threshold1, s.canny_threshold2, s.canny_aperture_size, false);
    return edges;
}

} // namespace

std::vector<Segment> hough_segments(const img &image, const hbxl_settings &s, int scale)
{
    const int z = std::max(s.hough_zoom, 1);
    const double zs = double(z) * scale;
    hbx::OwnedImg enlarged;
    const img *src = &image;
    if (z > 1) {
        const irect all{0, 0, image.width - 1, image.height - 1};
        resample_area(enlarged.get(), &image, &all, image.width * z, image.height * z, bilinear_interp);
        src = enlarged.get();
    }
    const cv::Mat edges = s.sauvola_enable != 0 ? sauvola_edges(*src, int(s.sauvola_window * zs), s.sauvola_k)
                                                : canny_edges(*src, s);
    std::vector<cv::Vec4i> lines;
    cv::HoughLinesP(edges, lines, s.hough_rho, s.hough_theta, int(s.hough_quality_threshold * zs),
                    s.hough_minimal_length * zs, s.hough_max_gap * zs);
    std::vector<Segment> out;
    out.reserve(lines.size());
    for (const cv::Vec4i &l : lines) {
        Segment seg;
        seg.x0 = l[0] / z;
        seg.y0 = l[1] / z;
        seg.x1 = l[2] / z;
        seg.y1 = l[3] / z;
        out.push_back(seg);
    }
    return out;
}

int find_barcodes_run(std::span<hbx_linear_find_result> results, const hbxl_image_input &input,
                      const hbxl_settings &s, const hbx_visual_cbs *ops, ScanMemo &memo)
{
    const img &image = *input.image;
    const int scale = std::max(input.scale, 1);
    std::vector<Segment> segments;
    try {
        segments = hough_segments(image, s, scale);
    } catch (const cv::Exception &) {
        return 0; // settings OpenCV refuses find nothing
    }
    // The Hough transform of a large image is the longest step without a candidate: its host may
    // want to stop by now, and an image without candidates would otherwise never ask.
    if (s.continue_cb != nullptr && s.continue_user != nullptr && s.continue_cb(s.continue_user) == 0)
        return 0;
    std::vector<AnglePeak> peaks = find_angle_peaks(segments, s.angle.n_distances, s.angle);
    sort_by_strength(peaks);

    Search in;
    in.image = &image;
    in.pixel_size = input.pixel_size;
    in.bounds = iquad{{{0, 0}, {image.width, 0}, {image.width, image.height}, {0, image.height}}};
    in.ops = ops;
    in.memo = &memo;

    size_t found = 0;
    const int npeaks = int(peaks.size());
    for (int j = 0; j < npeaks && found < results.size(); ++j) {
        const AnglePeak &peak = peaks[size_t(j)];
        if (peak.members < uint32_t(std::max(s.angle.min_bars, 0)))
            continue;
        const int got = decode_angle_peak(results.subspan(found), peak, segments, in, s);
        if (got < 0)
            break;
        found += size_t(got);
        if (ops != nullptr && ops->message != nullptr && ops->update != nullptr) {
            char *text = afmt("done anglepeak %d of %d, %d codes", j, npeaks, got);
            const int answer = ops->message(text != nullptr ? text : "");
            std::free(text);
            if (answer < 0)
                break;
            if (answer > 0)
                ops->update();
        }
    }
    return int(found);
}

int find_barcodes(hbx_linear_find_result *results, int32_t max_results, const hbxl_image_input *input,
                  const hbx_visual_cbs *ops, ScanCounts *counts)
{
    const hbxl_settings &s = settings();
    if (results == nullptr || max_results < 1 || input == nullptr || input->image == nullptr)
        return 0;
    const img &image = *input->image;
    if (image.data == nullptr || image.width < 1 || image.height < 1)
        return 0;
    // Settings that cannot search: no angle bins would never end the binning, a zero Hough
    // resolution is refused by OpenCV, and micrometre settings are divided by the pixel size.
    if (s.angle.num_bins < 1 || !(s.hough_rho > 0) || !(s.hough_theta > 0) || !(input->pixel_size > 0) ||
        !std::isfinite(input->pixel_size))
        return 0;
    ScanMemo memo;
    const int found = find_barcodes_run(std::span(results, size_t(max_results)), *input, s, ops, memo);
    const int count = found > 0 ? resolve_overlaps(results, found) : 0;
    // After the resolution, which leaves the slots of dropped Laetus entries without a polyscan.
    memo.leave_spares(std::span(results, size_t(max_results)).subspan(size_t(count)));
    if (counts != nullptr)
        *counts = memo.counts;
    return count;
}

} // namespace hbx::linear_finder

#include "version_info.h"

#include "qr_geometry.h"
#include "qr_sampler.h"
#include "qr_tables.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace hbx::qr {

void match_version_code(VersionBlock &block)
{
    block.version = -1;
    block.error_bits.clear();
    int best = -1;
    int best_distance = kVersionMaxWrongBits + 1;
    for (int i = 0; i < int(kVersionCodes.size()); ++i) {
        const uint32_t diff = (uint32_t(block.code) ^ kVersionCodes[size_t(i)]) & 0x3FFFFu;
        if (uint32_t(block.code) == kVersionCodes[size_t(i)]) {
            block.version = i + 1;
            return;
        }
        const int d = std::popcount(diff);
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    if (best < 0)
        return;
    block.version = best + 1;
    const uint32_t diff = (uint32_t(block.code) ^ kVersionCodes[size_t(best)]) & 0x3FFFFu;
    for (int bit = 0; bit < 18; ++bit)
        if (diff & (1u << bit))
            block.error_bits.push_back(bit);
}

int decide_version(VersionBlock &ur, VersionBlock &dl)
{
    const int r = ur.version, t = dl.version;
    if (r <= 0 && t <= 0)
        return -1;
    if (r <= 0)
        return t;
    if (t <= 0 || t == r)
        return r;
    ur.version = dl.version = -1;
    return -1;
}

void read_version_blocks(const ModuleMatrix &m, VersionBlock &ur, VersionBlock &dl)
{
    for (VersionBlock *b : {&ur, &dl}) {
        b->code = 0;
        b->version = -1;
        b->points.clear();
        b->error_bits.clear();
    }
    if (m.empty() || version_of_size(m.size) < 7)
        return;
    const int s = m.size;
    for (int k = 0; k < 18; ++k) {
        const int c_ur = s - 11 + k % 3, r_ur = k / 3;
        ur.points.push_back({double(c_ur), double(r_ur)});
        if (m.dark(c_ur, r_ur))
            ur.code |= int32_t(1) << k;
        const int c_dl = k / 3, r_dl = s - 11 + k % 3;
        dl.points.push_back({double(c_dl), double(r_dl)});
        if (m.dark(c_dl, r_dl))
            dl.code |= int32_t(1) << k;
    }
    match_version_code(ur);
    match_version_code(dl);
}

namespace {

// Samples the 18 points in read order from the last to the first (bit k from point k) and matches the
// code; a point outside the image leaves the block unmatched.
void sample_block(VersionBlock &b, const GreyView &image, uint16_t threshold)
{
    b.code = 0;
    b.version = -1;
    for (size_t k = b.points.size(); k-- > 0;) {
        const Point p = b.points[k];
        if (!finite(p))
            return;
        const int x = round_coord(p.x), y = round_coord(p.y);
        if (!image.contains(x, y))
            return;
        b.code = 2 * b.code + (image.at(x, y) < threshold ? 1 : 0);
    }
    match_version_code(b);
}

} // namespace

void read_version(Symbol &s, const GreyView &image)
{
    if (s.status != HBXQR_SUCCESS)
        return;
    const int p = s.provisional_version;
    if (p <= 6) {
        if (p > 0)
            s.version = p;
        else
            s.status = HBXQR_VERSION_INFORMATION_ERROR;
        return;
    }
    const Geometry &g = s.geo;
    VersionBlock &ur = s.version_info_ur;
    VersionBlock &dl = s.version_info_dl;

    // Places a block's 18 points where six lines parallel to a0-a1, offset by (4 - i) module steps
    // a_step, cross three lines parallel to c0-c1 at c_from + (j - 8) module steps c_step; samples them.
    const auto place_and_sample = [&](VersionBlock &b, Point a0, Point a1, double a_step, Point c0, Point c1,
                                      double c_from, double c_step) {
        b.points.clear();
        b.error_bits.clear();
        for (int i = 1; i <= 6; ++i) {
            const Segment2 line = offset_line(a0, a1, (4 - i) * a_step);
            for (int j = 1; j <= 3; ++j)
                b.points.push_back(intersect(line, offset_line(c0, c1, c_from + (j - 8) * c_step)));
        }
        uint16_t threshold = s.binary_threshold;
        if (s.local_levels) {
            // The level of the block and the modules around it: its middle point lies between
            // points 7 and 10, four modules reach past its long sides.
            const Point middle = (b.points[7] + b.points[10]) * 0.5;
            if (finite(middle))
                threshold = threshold_around(image, middle, 4 * std::max(a_step, c_step));
        }
        sample_block(b, image, threshold);
    };
    // Upper-right block: rows 0 to 5 beside the upper-right finder, columns size-11 to size-9.
    place_and_sample(ur, g.ul, g.ur, g.mod_ur_dr, g.ul, g.dl, distance_to_line(g.ur, g.ul, g.dl), g.mod_ur_ul);
    // Lower-left block: columns 0 to 5 beside the lower-left finder, rows size-11 to size-9.
    place_and_sample(dl, g.dl, g.ul, g.mod_dl_dr, g.ur, g.ul, distance_to_line(g.dl, g.ul, g.ur), g.mod_dl_ul);

    const int v = decide_version(ur, dl);
    if (v < 0)
        s.status = HBXQR_VERSION_INFORMATION_ERROR;
    else
        s.version = v;
}

void read_version(const Handle &h, Symbol &s)
{
    read_version(s, h.search_view());
}

void mark_version_errors(const Handle &h, const Symbol &s)
{
    if (s.status == HBXQR_GLOBAL_THRESHOLD_ERROR || s.status == HBXQR_VERSION_INFORMATION_ERROR)
        return;
    if (!h.visual_cbs || !h.visual_cbs->point)
        return;
    for (const VersionBlock *b : {&s.version_info_ur, &s.version_info_dl})
        for (int32_t bit : b->error_bits)
            if (bit >= 0 && size_t(bit) < b->points.size() && finite(b->points[size_t(bit)]))
                h.visual_cbs->point(round_coord(b->points[size_t(bit)].x), round_coord(b->points[size_t(bit)].y), 1,
                                    0xFFFF);
}

} // namespace hbx::qr

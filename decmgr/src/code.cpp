#include "code.h"

#include <algorithm>
#include <cstddef>

namespace hbx::decmgr {

TDecMgrDecodeInfo decode_info(const Code &c)
{
    TDecMgrDecodeInfo d{};
    d.Kind = c.kind;
    d.Family = c.family;
    d.SubType = c.sub_type;
    d.QuadCount = int32_t(c.quads.size());
    d.Quads = c.quads.empty() ? nullptr : const_cast<iquad *>(c.quads.data());
    d.MessageLength = int32_t(c.message.size());
    d.ModuleSize = c.module_size;
    d.RecommendedAperture = c.recommended_aperture;
    d.DecodeTime = c.decode_time;
    d.DpmReference = c.dpm_reference;
    return d;
}

namespace {

struct Place {
    double x = 0, y = 0, height = 0;
    std::size_t index = 0;
};

Place place_of(const Code &c, std::size_t index)
{
    Place p;
    p.index = index;
    if (c.quads.empty())
        return p;
    const iquad box = bounds_of(c.quads);
    p.x = (double(box.p[0].x) + box.p[2].x) / 2;
    p.y = (double(box.p[0].y) + box.p[2].y) / 2;
    p.height = double(box.p[2].y) - box.p[0].y;
    return p;
}

} // namespace

iquad bounds_of(const std::vector<iquad> &quads)
{
    int32_t x0 = quads.front().p[0].x, x1 = x0, y0 = quads.front().p[0].y, y1 = y0;
    for (const iquad &q : quads)
        for (const ipoint &p : q.p) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
    return iquad{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

void order_by_place(std::vector<Code> &codes)
{
    // The plug-ins' own orders follow their searches, which the noise of each frame steers; a place
    // on the label does not change from scan to scan, and the codes' numbers name them on screen and
    // in file names.
    std::vector<Place> places;
    places.reserve(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i)
        places.push_back(place_of(codes[i], i));
    std::stable_sort(places.begin(), places.end(), [](const Place &a, const Place &b) { return a.y < b.y; });
    // Rows from the top: a code joins the row of the one above it in this order when their centres
    // lie within half the smaller height (a slightly turned label moves each row's centres a little).
    std::vector<int> row(places.size(), 0);
    for (std::size_t k = 1; k < places.size(); ++k) {
        const Place &a = places[k - 1], &b = places[k];
        row[k] = row[k - 1] + (b.y - a.y <= std::min(a.height, b.height) / 2 ? 0 : 1);
    }
    std::vector<std::size_t> order(places.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (row[a] != row[b])
            return row[a] < row[b];
        return places[a].x < places[b].x;
    });
    std::vector<Code> ordered;
    ordered.reserve(codes.size());
    for (const std::size_t k : order)
        ordered.push_back(std::move(codes[places[k].index]));
    codes = std::move(ordered);
}

TDecMgrVerificationInfo unverified()
{
    TDecMgrVerificationInfo v{};
    v.Graded = 0;
    v.Grade = -1;
    v.Aperture = 0;
    v.Wavelength = -1;
    v.PassGrade = -1;
    v.FailReason = 0;
    v.DpmReference = 0;
    return v;
}

} // namespace hbx::decmgr

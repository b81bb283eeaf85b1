// Test helper: a Data Matrix symbol made by zint, rendered, binarised, and its two open sides
// handed to the clock-track code from the true geometry (the L finder is not asked).
//
// Module coordinates (u across the columns, v down the rows, (0, 0) the top-left corner of the
// symbol as printed): the L is the left column and the bottom row; open side 1 is the top edge,
// open side 2 the right edge.
#pragma once

#include "grid/module.h"
#include "image/binarisation.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"
#include "stage_result.h"
#include "tracks/clock_track.h"
#include "tracks/clock_track_candidate.h"

#include <hbx/symbol_render.h>

#include <zint.h>

#include <map>
#include <memory>
#include <string>

namespace hbx::dmx::test {

struct SceneOptions {
    double ppm = 5;
    double angle = 0;
    bool inverted = false;
    double blur = 0.5;
    double noise = 300;
    bool sauvola = false;
    double growth = 0; // pixels each dark module grows by (negative: shrinks)
};

class TrackScene {
public:
    TrackScene(const hbx::test::Symbol &symbol, const SceneOptions &o) : symbol_(symbol), options_(o)
    {
        hbx::test::Placement p;
        p.ppm = o.ppm;
        p.angle_deg = o.angle;
        p.inverted = o.inverted;
        p.growth_px = o.growth;
        hbx::test::Scene scene;
        scene.blur_sigma = o.blur;
        scene.noise_sigma = o.noise;
        scene.seed = 11;
        scene.supersample = 4;
        rendered_ = hbx::test::render_single(symbol_, p, scene, 3 * o.ppm);
        // An aperture of 0.8 module at 10 um pixels: U = 1.25 x 0.8 x ppm = one module.
        aperturePx_ = 0.8 * o.ppm;
        Section ini;
        ini.values["sauvolaDecode"] = o.sauvola;
        settings_ = valueOf(readBinarisationSettings(ini, aperturePx_ * 10, 10));
        grey_.setDpmReference(0, 0, 0, 0, -1);
        grey_.setGradingFlags(settings_.continuousGrading);
        expectOk(makeBinaryMap(grey_, region_, map_, settings_, aperturePx_, uint16_t(rendered_.image.width()),
                               uint16_t(rendered_.image.height()), rendered_.image.get()->data));
        // Light-on-dark symbols are searched in the other polarity.
        if (o.inverted)
            map_->invert();
    }

    const hbx::test::Symbol &symbol() const { return symbol_; }
    int rows() const { return symbol_.rows; }
    int cols() const { return symbol_.cols; }
    double ppm() const { return options_.ppm; }
    const VirtualBWMap &map() const { return *map_; }
    // What the modules of a grid laid on the scene are sampled on.
    ModuleImage image() const { return {&grey_, map_.get()}; }
    TrackSampling sampling(bool fullSearch = false) const { return {map_.get(), 1.25 * aperturePx_, fullSearch}; }

    // Module coordinates to decoder pixels (pixel centres at whole numbers).
    Point at(double u, double v) const
    {
        const struct dpoint q = rendered_.geometry[0].to_image(u, v);
        return {q.x - 0.5, q.y - 0.5};
    }
    LineSegment2D line(double u0, double v0, double u1, double v1) const { return {at(u0, v0), at(u1, v1)}; }

    // The legs from the L corner: leg 1 up the left column, leg 2 along the bottom row.
    LineSegment2D leg1() const { return line(0, rows(), 0, 0); }
    LineSegment2D leg2() const { return line(0, rows(), cols(), rows()); }
    // The open sides as fitted lines, each from its leg to the far corner.
    LineSegment2D side1() const { return line(0, 0, cols(), 0); }
    LineSegment2D side2() const { return line(cols(), rows(), cols(), 0); }

    // Candidates on the true sides with the reference transitions a sweep would find: the inner
    // probe on the track (one transition fewer than its modules), the outer one in the quiet zone.
    ClockTrackCandidate candidate1() const
    {
        SideTransition inner{line(0, 0.5, cols(), 0.5), cols() - 1, double(rows()) * ppm(), 127};
        SideTransition outer{line(0, -0.6, cols(), -0.6), 0, (rows() + 0.6) * ppm(), 127};
        ClockTrackCandidate c(side1(), inner, outer, sampling());
        c.setBase(leg1());
        return c;
    }
    ClockTrackCandidate candidate2() const
    {
        SideTransition inner{line(cols() - 0.5, rows(), cols() - 0.5, 0), rows() - 1, double(cols()) * ppm(), 127};
        SideTransition outer{line(cols() + 0.6, rows(), cols() + 0.6, 0), 0, (cols() + 0.6) * ppm(), 127};
        ClockTrackCandidate c(side2(), inner, outer, sampling());
        c.setBase(leg2());
        return c;
    }

private:
    struct Section {
        std::map<std::string, double> values;
        bool get_bool(const char *k, bool d) const { return values.count(k) ? values.at(k) != 0 : d; }
        double get_double(const char *k, double d) const { return values.count(k) ? values.at(k) : d; }
        int get_int(const char *k, int d) const { return values.count(k) ? int(values.at(k)) : d; }
    };

    hbx::test::Symbol symbol_;
    SceneOptions options_;
    hbx::test::Rendered rendered_;
    double aperturePx_ = 0;
    BinarisationSettings settings_;
    GreyArray grey_{0, 65535};
    SearchRegion region_;
    std::unique_ptr<VirtualBWMap> map_;
};

// zint size options: 1..24 square, 25..30 rectangular, 31..48 DMRE.
inline hbx::test::Symbol dataMatrixOfSize(int option, const char *data = "Clock 42")
{
    return hbx::test::make_symbol(BARCODE_DATAMATRIX, data, {.option_2 = option});
}

} // namespace hbx::dmx::test

// Test support: what a hand-held camera does to a printed or displayed symbol. A flat "paper"
// image (from render()) is photographed: tilted in perspective, bent round a cylinder, lit unevenly,
// seen on a screen (moiré), blurred, noisy and saved as a JPEG. Seeded sets of such photographs by
// class serve the decoders' tests and benchmarks alike.
#pragma once

#include <hbx/symbol_render.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hbx::test {

// How the camera sees the paper. The paper's centre lands on the photograph's centre.
struct Photo {
    int width = 0, height = 0;  // of the photograph; 0: the paper's size
    double scale = 1;           // photograph pixels per paper pixel at the paper's centre
    double angle_deg = 0;       // paper turned counter-clockwise on the screen
    double far_scale = 1;       // perspective: the far side drawn this much smaller than the near side
    double tilt_deg = 0;        // direction from the near to the far side (0: far side up)
    double extent = 0;          // paper pixels from near to far side for far_scale; 0: the paper's diagonal
    double bend_deg = 0;        // cylinder: the arc the paper's width wraps round (0: flat)
    int surround = 20000;       // grey where no paper is seen
    double light_low = 1;       // lighting: illumination at the dark end of a linear ramp (1: even)
    double light_angle_deg = 0; // direction from the dark to the bright end
    double spot = 0;            // a bright spot (specular glare) of this strength, 0..1
    double moire = 0;           // screen moiré amplitude as a share of the grey value, 0..1
    double moire_period = 5;    // pixels between the stripes of the beat pattern
    double blur_sigma = 0, noise_sigma = 0;
    int jpeg_quality = 0;       // 1..100: a round trip through baseline JPEG's 8x8 DCT quantisation
    uint32_t seed = 1;
};

// The photograph of `paper`.
Image photograph(const Image &paper, const Photo &photo);

// One symbol drawn at `placement` on a paper of width x height, photographed. The geometry is the
// paper's: the photograph's too where the camera keeps the paper's size, scale and turn.
Rendered photograph_symbol(const Symbol &symbol, const Placement &placement, int width, int height, const Photo &photo);

// The loss of a JPEG round trip at `quality` (1..100) on the 8-bit grey levels, done in place:
// 8x8 DCT, quantisation with the standard luminance table, inverse DCT.
void jpeg_round_trip(Image &image, int quality);

// Dark marks printed around the symbols of a paper: text-like lines, boxes, bars and blots, none
// within the quiet zone of a drawn symbol (given by its geometry and quiet zone in modules).
void print_clutter(Image &paper, const std::vector<Geometry> &keep_clear, double quiet_zone, int marks,
                   uint32_t seed, uint16_t ink = 9000);

// The photograph classes of a seeded test set.
enum class PhotoClass { Clean, Slanted, Curved, UnevenLight, Inverted, BusyBackground, Several, Blank };
inline constexpr PhotoClass kPhotoClasses[] = {PhotoClass::Clean,          PhotoClass::Slanted,
                                               PhotoClass::Curved,         PhotoClass::UnevenLight,
                                               PhotoClass::Inverted,       PhotoClass::BusyBackground,
                                               PhotoClass::Several,        PhotoClass::Blank};
const char *photo_class_name(PhotoClass c);

struct PhotoCase {
    Image image;
    std::vector<std::string> messages; // the data of every symbol in the photograph
    double min_ppm = 0;                // the smallest module size in the photograph, pixels
};

// Case `index` of a class: symbols of `zint_barcode` made by `make_data`(index, k) for symbol k,
// `versions` (zint option_2) drawn from 1..max_version, modules of min_ppm..max_ppm photograph pixels
// (before perspective), on a photograph of width x height (the blank class: 1280 x 960).
struct PhotoSetOptions {
    int zint_barcode = 0;
    int max_version = 20;
    double min_ppm = 4.5, max_ppm = 8;
    int width = 1024, height = 768;
};
PhotoCase make_photo_case(PhotoClass c, int index, const PhotoSetOptions &options);

} // namespace hbx::test

// The record of one located symbol and the records it holds for the later steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <hbx/qr.h>

#include "qr_geometry.h"

namespace hbx::qr {

// The image a search ran on.
enum class WorkImage { Pixels, Inverted, Stick, StickInverted };

// What the finder search settles; copied into `located` when a decode finishes.
struct Geometry {
    Point ul, ur, dl; // finder centres
    double module_x = 0, module_y = 0;
    // Module sizes measured at each finder towards its neighbours and the virtual fourth corner.
    double mod_ul_ur = 0, mod_ul_dl = 0, mod_ur_ul = 0, mod_ur_dr = 0, mod_dl_dr = 0, mod_dl_ul = 0;
    iquad quad{};    // with quiet zone: UL, UR, DR, DL
    iquad outline{}; // without quiet zone
    uint16_t finder_threshold = 0;
    // Seen at a slant: the finders' module sizes differ along each side, so each side is measured
    // in the module sizes of its own two finders.
    bool slanted = false;

    // The finder distances ul-ur and ul-dl in modules.
    double modules_ul_ur() const;
    double modules_ul_dl() const;
};

// One of the two 18-bit version information blocks.
struct VersionBlock {
    int32_t code = 0;
    int32_t version = -1;
    std::vector<Point> points;         // sample positions in read order
    std::vector<Point> grid_positions; // filled by grading
    std::vector<int32_t> error_bits;
};

struct AlignPattern {
    int32_t found = 0;
    Point estimate, centre;
    std::vector<Point> contour;
};

struct QuietZone {
    int32_t valid = 0;
    std::vector<hbxqr_module> modules;
};

// Module pitch, print growth and the grid's shape.
struct Dims {
    double x_dim = -1, y_dim = -1;
    double x_gain = 0, y_gain = 0;
    int32_t x_gain_valid = 0, y_gain_valid = 0;
    int32_t grid_size = 0;
    int32_t align_count = 0;
    const int32_t *align_coords = nullptr;
};

struct FormatInfo {
    int32_t valid = 0;
    int32_t ec_level = 0;
    uint8_t mask = 0;
    uint16_t raw = 0;
    uint16_t code = 0;
    std::vector<hbxqr_module_pos> modules;
    std::vector<int32_t> wrong_bits;
};

// One Reed-Solomon block.
struct Block {
    std::vector<int32_t> data, ec; // indices into the codewords
    std::vector<int32_t> error_positions;
    std::vector<uint8_t> corrections;
    int32_t n = 0, k = 0, t = 0;
    int32_t failed = 0;
    double mod_grade = -1, rm_grade = -1, uec_grade = -1, uec = -1;
};

// Mode table indices of a data segment.
enum SegmentMode : int32_t {
    ModeNumeric = 0,
    ModeAlphanumeric = 1,
    ModeKanji = 2,
    ModeByte = 3,
    ModeFnc1First = 4,
    ModeFnc1Second = 5,
    ModeEci = 6,
    ModeTerminator = 7,
};

struct DataSegment {
    int32_t start = 0; // bit position of the mode indicator
    int32_t bits = 0;
    int32_t mode = ModeTerminator;
    std::string bytes; // decoded characters
    std::string text;  // characters with the message escapes, or the ECI designator
};

struct Symbol {
    Symbol();

    Geometry geo;
    Geometry located;
    int32_t decoded = 0; // hbxqr_decode ran and kept `located`
    int32_t provisional_version = 0;
    int32_t version = -1;
    VersionBlock version_info_ur, version_info_dl;
    Dims dims;
    std::vector<hbxqr_module> grid; // column + row x grid_size
    std::vector<AlignPattern> align;
    QuietZone qz_ul, qz_ur, qz_dl;
    Dims decoded_dims;
    std::vector<hbxqr_module> decoded_grid;
    std::vector<AlignPattern> decoded_align;
    QuietZone decoded_qz_ul, decoded_qz_ur, decoded_qz_dl;
    int32_t ec_level = -1; // 0 M, 1 L, 2 H, 3 Q
    uint8_t mask = 255;
    FormatInfo format_ul, format_urlb;
    std::vector<hbxqr_codeword> codewords;
    std::vector<Block> blocks;
    std::vector<uint8_t> bit_stream; // one byte 0 or 1 per bit
    std::string message;
    std::vector<DataSegment> segments;
    int32_t fnc1_first = 0;
    int32_t fnc1_second = 0; // application indicator; 0 none
    int32_t eci_present = 0;
    uint16_t dark_level = 0, light_level = 0, global_threshold = 0;
    uint16_t local_threshold = 0, binary_threshold = 0;
    int32_t threshold_accurate = 0;
    int32_t mirrored = 0;
    // The grid laid out by one projective map (a slanted symbol the cell trackers could not read).
    bool perspective_grid = false;
    // Decoded against levels local to each alignment pattern, version block and module: light falling
    // off across the symbol leaves no one threshold between all its dark and light parts.
    bool local_levels = false;
    int32_t inverted = 0;
    hbxqr_verification verification;
    int32_t status = HBXQR_SUCCESS;
    WorkImage source_image = WorkImage::Pixels;
};

} // namespace hbx::qr

// Makes the station's sample scenes: symbols encoded by zint, printed on paper by the test renderer
// and photographed as a hand-held camera sees them (a slant, uneven light, blur, noise, a 10-bit
// converter), each saved as the station's own scan file (a 16-bit grey PNG with the scan record,
// whose reader record is the program's simulated reader's) beside the message the station must
// transmit for it.
//
//   hbx_make_samples <folder>          writes every scene's <name>.png and <name>.txt into the folder
//   hbx_make_samples --check <folder>  exits 0 when the folder holds exactly the scenes this makes
//
// The scenes are fixed: fixed seeds, fixed times, fixed texts. Each renders within the simulated
// reader's sensor (1280 x 960 pixels of 15 um), so that the reader shows the scene at the size and
// pixel size its record gives.
#include "scan_png.h"
#include "scan_record.h"

#include <hbx/photo_render.h>
#include <hbx/reader.h>
#include <hbx/reader_sim.h>
#include <hbx/symbol_render.h>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ht = hbx::test;
using hbx::decmgr::ScanHeader;

// Reflectances as printed: black ink on white board.
constexpr uint16_t reflectance(double r) { return uint16_t(r * 65535 + 0.5); }
constexpr uint16_t kInk = reflectance(0.05);
constexpr uint16_t kBoard = reflectance(0.82);

// The repository keeps the scenes small.
constexpr uintmax_t kMaxTotalBytes = 1536 * 1024;

struct Item {
    int barcode = 0;
    const char *data = "";
    ht::SymbolOptions options{};
    ht::Placement placement{};
    double bar_height = 0; // one-row symbols: the bars' height in modules (0: zint's)
};

struct SceneDef {
    const char *name;
    int width, height;             // of the scene (the scan), pixels
    std::vector<Item> items;       // drawn on a paper a little larger than the scene, centred
    ht::Photo photo;               // how it is photographed; its size is the scene's
    std::vector<const char *> messages; // transmitted, with the station's escapes, one per symbol
    uint16_t ground = kBoard;      // the paper (or part) around the symbols
};

// A symbol printed in black on the board, centred at (cx, cy) pixels from the scene's centre.
ht::Placement at(double cx, double cy, double ppm, double angle_deg, double quiet_zone)
{
    ht::Placement p;
    p.cx = cx;
    p.cy = cy;
    p.ppm = ppm;
    p.angle_deg = angle_deg;
    p.quiet_zone = quiet_zone;
    p.dark = kInk;
    p.light = kBoard;
    return p;
}

// A camera held a little askew over the label: far side a few per cent smaller, light falling off
// to one side, the optics' blur and the sensor's noise.
ht::Photo camera(double far_scale, double tilt_deg, double light_low, double light_angle_deg, double blur,
                 double noise, uint32_t seed)
{
    ht::Photo ph;
    ph.far_scale = far_scale;
    ph.tilt_deg = tilt_deg;
    ph.light_low = light_low;
    ph.light_angle_deg = light_angle_deg;
    ph.blur_sigma = blur;
    ph.noise_sigma = noise;
    ph.seed = seed;
    return ph;
}

std::vector<SceneDef> scenes()
{
    // 2D modules of 8 pixels (120 um) and more, linear modules of 7 pixels (105 um) and more: the
    // sizes whose measuring apertures the station recommends.
    std::vector<SceneDef> s;
    {
        SceneDef d{"datamatrix-gs1", 300, 260, {}, camera(0.94, 20, 0.8, 30, 0.9, 60, 101), {}};
        d.items.push_back({BARCODE_DATAMATRIX, "[01]09506000134352[17]271231[10]A1B2C3",
                           {.input_mode = GS1_MODE}, at(0, 0, 8, 6, 4)});
        d.messages = {"\\101095060001343521727123110A1B2C3"};
        s.push_back(std::move(d));
    }
    {
        SceneDef d{"datamatrix", 300, 280, {}, camera(0.93, 200, 0.85, 120, 0.9, 60, 102), {}};
        d.items.push_back({BARCODE_DATAMATRIX, "HBX station sample: Data Matrix", {}, at(0, 0, 8, -9, 4)});
        d.messages = {"HBX station sample: Data Matrix"};
        s.push_back(std::move(d));
    }
    {
        // Dots peened into steel: dark pits on a grey, less even surface.
        SceneDef d{"dpm-datamatrix", 320, 320, {}, camera(0.95, 90, 0.8, 250, 1.0, 120, 103), {}};
        ht::Placement p = at(0, 0, 12, 4, 4);
        p.dots = true;
        p.dot_diameter = 0.82;
        p.dark = reflectance(0.18);
        p.light = d.ground = reflectance(0.58);
        d.items.push_back({BARCODE_DATAMATRIX, "DPM 4711-0815", {.option_3 = DM_SQUARE}, p});
        d.messages = {"DPM 4711-0815"};
        s.push_back(std::move(d));
    }
    {
        SceneDef d{"qr", 320, 320, {}, camera(0.93, 300, 0.8, 200, 0.8, 60, 104), {}};
        d.items.push_back({BARCODE_QRCODE, "HBX station sample: QR", {.option_1 = 2}, at(0, 0, 8, 8, 4)});
        d.messages = {"HBX station sample: QR"};
        s.push_back(std::move(d));
    }
    {
        SceneDef d{"ean13-addon", 1260, 170, {}, camera(0.97, 10, 0.85, 0, 0.8, 60, 105), {}};
        d.items.push_back({BARCODE_EANX, "950110153000+12", {}, at(0, 0, 8.5, 1, 12), 14});
        d.messages = {"9501101530003 12"};
        s.push_back(std::move(d));
    }
    {
        SceneDef d{"gs1-128", 1230, 170, {}, camera(0.97, 190, 0.8, 160, 0.8, 60, 106), {}};
        d.items.push_back({BARCODE_GS1_128, "[01]09506000134352", {}, at(0, 0, 7.5, -1, 12), 16});
        d.messages = {"\\10109506000134352"};
        s.push_back(std::move(d));
    }
    {
        SceneDef d{"pdf417", 960, 260, {}, camera(0.96, 0, 0.85, 90, 0.8, 60, 107), {}};
        d.items.push_back({BARCODE_PDF417, "HBX station sample: PDF417", {.option_1 = 2}, at(0, 0, 7, 2, 4)});
        d.messages = {"HBX station sample: PDF417"};
        s.push_back(std::move(d));
    }
    {
        // Two rows of two segment pairs, 17 modules tall.
        SceneDef d{"gs1-databar-expanded-stacked", 800, 320, {}, camera(0.96, 270, 0.85, 300, 0.8, 60, 108), {}};
        ht::Placement p = at(0, 0, 7, -2, 4);
        p.stretch_y = 0.5;
        d.items.push_back({BARCODE_DBAR_EXPSTK, "[01]09506000134352[3103]001250", {.option_2 = 2}, p});
        d.messages = {"01095060001343523103001250"};
        s.push_back(std::move(d));
    }
    {
        // A microcode pharmacode: 0.25 mm narrow bars, 3 mm tall, 3.2 mm of light either side.
        SceneDef d{"pharmacode", 880, 260, {}, camera(0.97, 0, 0.85, 45, 0.8, 60, 109), {}};
        d.items.push_back({BARCODE_PHARMA, "123", {}, at(0, 0, 250.0 / 15, 1, 3200.0 / 250), 12});
        d.messages = {"123"};
        s.push_back(std::move(d));
    }
    {
        // A label with three symbols: a QR Code, a Data Matrix and a Code 128.
        SceneDef d{"several-symbols", 780, 440, {}, camera(0.95, 30, 0.8, 210, 0.9, 60, 110), {}};
        d.items.push_back({BARCODE_QRCODE, "HBX label QR", {}, at(-200, -90, 8, 3, 4)});
        d.items.push_back({BARCODE_DATAMATRIX, "HBX label DM", {}, at(180, -90, 8, 3, 4)});
        d.items.push_back({BARCODE_CODE128, "20240601", {}, at(0, 130, 7, 3, 12), 12});
        d.messages = {"HBX label QR", "HBX label DM", "20240601"};
        s.push_back(std::move(d));
    }
    return s;
}

// The scene: its symbols drawn on a paper 15 % larger than the photograph (so that the slant shows
// paper to the edges), then photographed.
ht::Image render_scene(const SceneDef &d)
{
    std::vector<ht::Symbol> symbols;
    for (const Item &it : d.items) {
        symbols.push_back(ht::make_symbol(it.barcode, it.data, it.options));
        if (it.bar_height > 0 && symbols.back().rows == 1)
            symbols.back().row_height = {it.bar_height};
    }
    ht::Scene paper;
    paper.width = int(d.width * 1.15);
    paper.height = int(d.height * 1.15);
    paper.background = d.ground;
    paper.supersample = 4;
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
    for (size_t i = 0; i < d.items.size(); ++i) {
        ht::Placement p = d.items[i].placement;
        p.cx += paper.width / 2.0;
        p.cy += paper.height / 2.0;
        placed.emplace_back(&symbols[i], p);
    }
    const ht::Rendered r = ht::render(paper, placed);
    ht::Photo ph = d.photo;
    ph.width = d.width;
    ph.height = d.height;
    ph.surround = d.ground;
    ht::Image photo = ht::photograph(r.image, ph);
    // The camera's 10-bit converter: steps of 64.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.at(x, y) = uint16_t(std::min(65472, (photo.at(x, y) + 32) / 64 * 64));
    return photo;
}

// The program's simulated reader's record, as the reader driver gives it.
std::optional<hbxr_info> simulated_reader()
{
    setenv("HBX_READER", "sim", 1);
    hbxr_init(nullptr);
    uint32_t serials[10] = {};
    hbxr_info info{};
    const bool ok = hbxr_enum(serials, 10) >= 1 && hbxr_activate(HBXR_SIM_PROGRAM_SERIAL) == 0 &&
                    hbxr_get_info(&info) == 0;
    hbxr_deactivate();
    hbxr_exit();
    if (!ok)
        return std::nullopt;
    return info;
}

struct Made {
    std::string png, txt;
};

// The scan file and the message text of a scene: the image is the window of the scene's size in
// the middle of the sensor, where the simulated reader shows it.
Made make(const SceneDef &d, const hbxr_info &sensor)
{
    const ht::Image image = render_scene(d);
    ScanHeader h;
    h.major = 0;
    h.minor = 1;
    h.build = "samples";
    h.build_time = 1717243200; // 2024-06-01 12:00 UTC
    h.scan_time = 1717243200;
    h.user = "samples";
    h.computer = "hbx_make_samples";
    h.os = "rendered with zint and the test renderer";
    h.reader = sensor;
    h.reader.width = uint16_t(d.width);
    h.reader.height = uint16_t(d.height);
    h.reader.offset_x = uint16_t((sensor.max_width - d.width) / 2);
    h.reader.offset_y = uint16_t((sensor.max_height - d.height) / 2);
    const auto &px = image.view();
    Made m;
    m.png = hbx::decmgr::encode_scan_png(uint32_t(d.width), uint32_t(d.height), {px.data, px.size()},
                                         sensor.pixel_size, hbx::decmgr::encode_record(h, {}, {}));
    for (const char *msg : d.messages)
        m.txt += std::string(msg) + "\n";
    return m;
}

std::optional<std::string> read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The same scan: pixels, pixel size and scan record (compressed bytes may differ between zlib builds).
bool same_scan(const std::string &a, const std::string &b)
{
    try {
        const auto pa = hbx::decmgr::decode_scan_png({reinterpret_cast<const uint8_t *>(a.data()), a.size()}, 1 << 22);
        const auto pb = hbx::decmgr::decode_scan_png({reinterpret_cast<const uint8_t *>(b.data()), b.size()}, 1 << 22);
        return pa.width == pb.width && pa.height == pb.height && pa.pixels == pb.pixels && pa.grey16 && pb.grey16 &&
               pa.pixel_um == pb.pixel_um && pa.record == pb.record;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] <folder>\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[argc - 1];
    const std::optional<hbxr_info> sensor = simulated_reader();
    if (!sensor) {
        std::fprintf(stderr, "the simulated reader gave no record\n");
        return 1;
    }
    int faults = 0;
    uintmax_t total = 0;
    std::set<std::string> made;
    for (const SceneDef &d : scenes()) {
        const Made m = make(d, *sensor);
        const fs::path png = folder / (std::string(d.name) + ".png"), txt = folder / (std::string(d.name) + ".txt");
        made.insert(png.filename().string());
        made.insert(txt.filename().string());
        if (check) {
            const auto stored_png = read_file(png), stored_txt = read_file(txt);
            if (!stored_png || !same_scan(*stored_png, m.png) || stored_txt != m.txt) {
                std::fprintf(stderr, "%s is not the scene this tool makes: make the scenes again\n", d.name);
                ++faults;
            }
            total += stored_png ? stored_png->size() : 0;
        } else {
            std::ofstream(png, std::ios::binary) << m.png;
            std::ofstream(txt, std::ios::binary) << m.txt;
            total += m.png.size();
            std::printf("%-28s %7zu bytes\n", png.filename().c_str(), m.png.size());
        }
    }
    if (check) {
        // No other scene lies beside them: the simulated reader would show it, the main job would read it.
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(folder, ec))
            if (e.is_regular_file() && e.path().extension() == ".png" && !made.contains(e.path().filename().string())) {
                std::fprintf(stderr, "%s is no scene of this tool\n", e.path().filename().c_str());
                ++faults;
            }
    }
    if (total > kMaxTotalBytes) {
        std::fprintf(stderr, "the scenes take %ju bytes, more than %ju\n", total, kMaxTotalBytes);
        ++faults;
    }
    if (!check)
        std::printf("%ju bytes in all\n", total);
    return faults == 0 ? 0 : 1;
}

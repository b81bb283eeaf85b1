#include "scanline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "context.h"
#include "profile_utils.h"
#include "quiet_zones.h"
#include "scan_flags.h"
#include "size_measures.h"

namespace hbx::linear {

namespace {

// Options of the edge-method run from the caller's flags: GS1 rules, and PDF417 left out.
uint32_t run_options(uint32_t flags)
{
    return (flags & HBX_SCAN_GS1) | ((flags & HBX_SCAN_NO_PDF417) << 1);
}

// Makes room for one more scan: a full polyscan doubles (an empty one gets one slot). Every line
// decoded here is a scan of its own: a limit reached (grading a single scan leaves a limit of 1, in
// which the element pipeline would overwrite slot 0) is raised to the capacity.
bool room_for_scan(Polyscan &ps)
{
    if (ps.scan_count < ps.capacity) {
        if (ps.scan_limit <= ps.scan_count)
            ps.scan_limit = ps.capacity;
        return true;
    }
    const int capacity = std::min(std::max(2 * ps.capacity, 1), 0xFFFF);
    if (polyscan_grow(ps, capacity) != 0)
        return false;
    ps.scan_limit = ps.capacity;
    return true;
}

// An edge between the symbol and its quiet zone placed where the profile crosses the level midway
// between the quiet zone and the element next to it, within a module of where the edge method put
// it. The edge methods' first threshold is set from the quiet zone alone, which moves a blurred
// first edge towards the quiet zone. `outward` is -1 when the quiet zone lies before the edge.
double refine_edge(std::span<const uint16_t> s, double edge, double module, int outward)
{
    const int n = static_cast<int>(s.size());
    if (!(module >= 1) || n < 2)
        return edge;
    auto at = [&](double x) { return static_cast<double>(s[static_cast<std::size_t>(std::clamp(static_cast<int>(std::lround(x)), 0, n - 1))]); };
    const double quiet = (at(edge + outward * 1.5 * module) + at(edge + outward * 2 * module)) / 2;
    double inner = quiet;
    for (double x = edge; std::abs(x - edge) <= module; x -= outward)
        if (std::abs(at(x) - quiet) > std::abs(inner - quiet))
            inner = at(x);
    const double level = (quiet + inner) / 2;
    double best = edge;
    double best_distance = module;
    const int from = std::max(0, static_cast<int>(std::floor(edge - module)));
    const int to = std::min(n - 2, static_cast<int>(std::ceil(edge + module)));
    for (int i = from; i <= to; ++i) {
        const double a = s[static_cast<std::size_t>(i)], b = s[static_cast<std::size_t>(i) + 1];
        if ((a - level) * (b - level) > 0 || a == b)
            continue;
        const double x = i + (level - a) / (b - a);
        if (std::abs(x - edge) < best_distance) {
            best_distance = std::abs(x - edge);
            best = x;
        }
    }
    return best;
}

// Where the symbol lies along the line: its first edge and the distance to its last one. The quiet
// zone in front of the symbol (in line order) ended at the first edge, the symbol's last element
// at the last edge.
void locate_symbol(const Context &ctx, const ScanRecord &scan, std::span<const uint16_t> samples, double module,
                   hbx_scanline_result &out)
{
    out.symbol_start = 0;
    out.symbol_length = static_cast<int32_t>(samples.size());
    if (scan.first < 0 || scan.last < 0)
        return;
    const bool reversed = (scan.direction & HBX_DIRECTION_REVERSED) != 0;
    const int before = reversed ? scan.last : scan.first;
    const int after = reversed ? scan.first : scan.last;
    const double first = refine_edge(samples, ctx.ring.at(before).edge, module, -1);
    const double last = refine_edge(samples, ctx.ring.at(after - 1).edge, module, 1);
    out.symbol_start = static_cast<int32_t>(std::lround(first));
    out.symbol_length = static_cast<int32_t>(std::lround(last)) - out.symbol_start;
}

} // namespace

uint16_t sample_from_reflectance(double value)
{
    // Negative values (and NaN) would wrap to light samples: they are dark.
    if (!(value > 0))
        return 0;
    return static_cast<uint16_t>(std::min(value, 1.0) * 65535.0);
}

int decode_scanline(Context &ctx, Polyscan &ps, hbx_scanline_result &out, std::span<const double> samples,
                    double pitch_um, uint32_t flags, int symbology, int methods)
{
    const int n = static_cast<int>(std::min<std::size_t>(samples.size(), kMaxLineSamples));
    std::vector<uint16_t> converted(static_cast<std::size_t>(n));
    std::transform(samples.begin(), samples.begin() + n, converted.begin(), sample_from_reflectance);
    ctx.samples.load(converted);
    ctx.settings[kGenspec] = static_cast<int32_t>(flags & HBX_SCAN_GS1);
    ctx.current = &ps;
    const bool keep = (flags & HBX_SCAN_KEEP_UNDECODED) != 0;
    ctx.keep_undecoded = keep;
    uint32_t mask = keep ? static_cast<uint32_t>(methods) : static_cast<uint32_t>(ctx.settings[kDflags]);
    if (!room_for_scan(ps))
        return -1;

    const int index = ps.scan_count;
    ScanSlot &slot = ps.slots[static_cast<std::size_t>(index)];
    ScanRecord &scan = *slot.scan;
    scan.first = scan.last = -1;
    scan.element_count = 0;
    scan.flags = 0;
    // A slot used by an earlier candidate must not lend its symbology to a line kept undecoded.
    scan.symbology = kNoSymbology;

    run_edge_methods(ctx, mask, 0, 0, -1, -1);
    const int r = run_edge_methods(ctx, mask, 1, run_options(flags), symbology, -1);
    const bool decoded = r == 0;
    if (!keep && (!decoded || scan.first < 0 || scan.last < 0))
        return -1;

    out.direction = scan.direction;
    if (((scan.direction >> 2) & 1u) != (scan.element_count & 1u))
        out.direction |= HBX_DIRECTION_PARITY;
    copy_scan_widths(scan, ctx.ring);

    const double nm = pitch_um * 1000;
    const bool pitch_known = std::isfinite(nm) && nm >= 0 && nm <= 2e9;
    ps.reader.pitch_nm = pitch_known ? static_cast<int32_t>(nm) : 0;
    LinearResult &result = *slot.result;
    result.pitch = pitch_known ? static_cast<float>(nm / 32) : 0.0f;

    if (decoded) {
        measure_characters(ctx, slot, result.pitch);
    } else {
        result.size = SizeRecord{0, 0, 0, 0, -1, 0, 1};
        slot.geometry->count = 0;
        scan.chars.items.clear();
        scan.data.bytes.clear();
    }
    quiet_zone_requirements(slot);
    out.left_quiet_zone = slot.geometry->left.required;
    out.right_quiet_zone = slot.geometry->right.required;
    out.symbology = scan.symbology;
    out.x_dimension = result.size.x_dimension;
    result.aperture = static_cast<uint16_t>(desired_aperture(result, run_options(flags)));
    const int32_t td = ctx.settings[kTimerdiv];
    const double module = decoded && td > 0 ? result.size.module_width / td : 0;
    locate_symbol(ctx, scan, converted, module, out);

    const int frac = ctx.settings[kFracgrades];
    ps.flags = static_cast<uint16_t>(ps.flags & ~(kPolyscanFracGrades1 | kPolyscanFracGrades2));
    if (frac >= 1)
        ps.flags |= kPolyscanFracGrades1;
    if (frac >= 2)
        ps.flags |= kPolyscanFracGrades2;

    const std::array<double, 4> edges =
        decoded ? reference_bar_positions(scan, result.size.module_width, ctx.settings[kTimerdiv])
                : std::array<double, 4>{};
    std::copy(edges.begin(), edges.end(), out.edge_position);
    ++ps.scan_count;
    return decoded ? 0 : -1;
}

} // namespace hbx::linear

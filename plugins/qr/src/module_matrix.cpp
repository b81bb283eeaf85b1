/*
 * Builds module matrices from bare dark bits or from sampled module records. Bare bits get their
 * function modules computed from the version that the size implies, while records bring their own
 * function bits, which are copied and not recomputed. A size or count that does not fit yields an
 * empty matrix.
 */
#include "module_matrix.h"

#include "qr_tables.h"

namespace hbx::qr {

void mark_function_modules(std::vector<uint8_t> &flags, int version)
{
    const int size = grid_size_of(version);
    // The marks below index without a range check, so a vector of another size is left untouched.
    if (version < kMinVersion || version > kMaxVersion || flags.size() != size_t(size) * size_t(size))
        return;
    auto mark = [&](int c, int r) { flags[size_t(c) + size_t(r) * size_t(size)] |= HBXQR_MODULE_FUNCTION; };
    auto marked = [&](int c, int r) { return (flags[size_t(c) + size_t(r) * size_t(size)] & HBXQR_MODULE_FUNCTION) != 0; };
    // Finders with their separators: 8 x 8 at three corners.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            mark(c, r);
            mark(size - 1 - c, r);
            mark(c, size - 1 - r);
        }
    // Format information beside the finders, with the dark module at column 8, row size - 8.
    for (int i = 0; i <= 8; ++i) {
        mark(i, 8);
        mark(8, i);
    }
    for (int i = 0; i < 8; ++i) {
        mark(size - 1 - i, 8);
        mark(8, size - 1 - i);
    }
    // Alignment patterns, except where they would overlap a finder.
    const int32_t *coords = alignment_coords(version);
    const int n = alignment_count(version);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            const int c = coords[a], r = coords[b];
            // Only finder and format modules are marked at the first centre, and patterns do not
            // overlap each other. Drawing the timing lines earlier would make this test drop the
            // patterns centred on row or column 6, such as (6, 22) in version 7.
            if (marked(c, r))
                continue;
            for (int dr = -2; dr <= 2; ++dr)
                for (int dc = -2; dc <= 2; ++dc)
                    mark(c + dc, r + dr);
        }
    // Timing patterns, after the alignment patterns whose centres lie on them.
    for (int i = 8; i < size - 8; ++i) {
        mark(i, 6);
        mark(6, i);
    }
    // Version information: 6 x 3 blocks beside the upper-right and lower-left finders.
    if (version >= 7)
        for (int i = 0; i < 6; ++i)
            for (int j = size - 11; j <= size - 9; ++j) {
                mark(j, i);
                mark(i, j);
            }
}

namespace {

// Takes an accessor because a vector of bool is bit-packed and cannot be viewed as a span of
// bytes.
template <class Dark>
ModuleMatrix build(int size, size_t count, Dark dark)
{
    const int version = version_of_size(size);
    if (version == 0 || count != size_t(size) * size_t(size))
        return {};
    ModuleMatrix m;
    m.size = size;
    m.flags.resize(count);
    for (size_t i = 0; i < count; ++i)
        m.flags[i] = dark(i) ? HBXQR_MODULE_DARK : 0;
    mark_function_modules(m.flags, version);
    return m;
}

} // namespace

ModuleMatrix matrix_from_modules(int size, std::span<const uint8_t> dark)
{
    return build(size, dark.size(), [&](size_t i) { return dark[i] != 0; });
}

ModuleMatrix matrix_from_modules(int size, const std::vector<bool> &dark)
{
    return build(size, dark.size(), [&](size_t i) { return bool(dark[i]); });
}

ModuleMatrix matrix_from_grid(int size, std::span<const hbxqr_module> grid)
{
    if (version_of_size(size) == 0 || grid.size() != size_t(size) * size_t(size))
        return {};
    ModuleMatrix m;
    m.size = size;
    m.flags.resize(grid.size());
    // Other flag bits of the record are dropped.
    for (size_t i = 0; i < grid.size(); ++i)
        m.flags[i] = grid[i].flags & (HBXQR_MODULE_DARK | HBXQR_MODULE_FUNCTION);
    return m;
}

} // namespace hbx::qr

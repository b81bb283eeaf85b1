// Arbitrary bytes as a stored scan: the reader must answer a code or 0 for anything, never write
// past a record (also while grading the scans it read again), and leave a polyscan whose tree can
// still be built.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "context.h"
#include "params.h"
#include "stored_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace hbx::linear;
    static Context ctx;
    static const int init = linear_init_ex(ctx, nullptr, {});
    (void)init;
    // Recombined only, graded again from the stored values, and graded again from the samples.
    for (int recalc : {1, 2, 3}) {
        auto ps = polyscan_for_caller(2);
        std::vector<uint8_t> extra(64);
        std::size_t count = 0;
        const int rc = read_stored_scan_text(std::span<const char>(reinterpret_cast<const char *>(data), size), *ps,
                                             extra, count, ctx, recalc);
        if (rc > 0 || count > extra.size() || ps->scan_count > ps->capacity)
            std::abort();
        std::vector<hbx_param_line> lines(ps->scan_count, hbx_param_line{0, 0, 100, 0});
        hbx_param root{};
        build_params(root, *ps, lines, ParamOptions{});
        hbx_param_free(&root);
    }
    return 0;
}

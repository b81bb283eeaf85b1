// Everything the library keeps between calls: settings, sample buffer, element ring, edge-method
// and decoder state, the current polyscan and the host hooks. The exports use one context per
// calling thread, whose settings are the last initialisation's; tests make their own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "edge_methods.h"
#include "element_decoder.h"
#include "element_ring.h"
#include "polyscan.h"
#include "sample_buffer.h"
#include "settings.h"
#include "symbology.h"

namespace hbx::linear {

// What a host may install: reader information for grading a decoded scan, a version stamp, a say
// on each combination, and whether a line without a decode is kept.
struct Hooks {
    std::function<const ReaderInfo *(const ScanRecord &)> reader_info;
    std::function<int(char *version, Polyscan &)> stamp;
    std::function<int(int combination)> combined;
    std::function<int(const ScanRecord &)> keep_undecoded;
};

class Context {
public:
    explicit Context(const SymbologyTable &table = symbology_table()) : table_(&table) {}
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    Settings settings;
    SampleBuffer samples;
    ElementRing ring;
    EdgeState edge;
    DecoderState decoder;

    std::unique_ptr<Polyscan> own_polyscan; // created by the first initialisation
    Polyscan *current = nullptr;            // the polyscan the pipeline fills
    Hooks hooks;
    bool keep_undecoded = false;            // the exported scan-line decode's flags bit 1
    unsigned generation = 0;                // the published settings this context holds

    // The device the older interface was told of: mode 0 none, 1 named, 2 named with its flag set.
    struct {
        int mode = 0;
        std::string name, path;
    } legacy_device;

    // Test entry point: receives every element instead of the pipeline when set.
    std::function<int(int32_t width, int sample, int kind, EdgeContext &)> element_recorder;

    const SymbologyTable &table() const { return *table_; }
    const SymbologyDescriptor &row(int symbology) const { return (*table_)[static_cast<std::size_t>(symbology)]; }
    void set_table(const SymbologyTable &table) { table_ = &table; }

    // Rows whose tables were set up by the initialisation; their release runs with the context's end.
    std::array<bool, kSymbologyCount> tables_ready{};

private:
    const SymbologyTable *table_;
};

// The calling thread's context behind the exports, created on its first use and kept to the
// thread's end; it takes up the settings of an initialisation on any thread before it is returned.
Context &caller_context();

// hbx_linear_init on the calling thread's context; its settings become every thread's. 0, -2 or -3
// as linear_init_ex.
int init_caller_context(const char *ini_path);

// The initialisation behind hbx_linear_init: the 30 defaults (every call), the library's own
// polyscan (the first call), the parameter file when a path is given, the symbology tables and
// the hooks. 0; -2 when the file cannot be read or has another format (all else is still set up,
// so the library works with the defaults); -3 when a symbology's tables cannot be set up.
int linear_init_ex(Context &ctx, const char *ini_path, Hooks hooks);

} // namespace hbx::linear

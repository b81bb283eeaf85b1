// Everything the library keeps between calls: settings, sample buffer and the symbology table it
// decodes with. The exports use one process-wide context (the library is driven from one thread at
// a time); tests make their own.
#pragma once

#include "sample_buffer.h"
#include "settings.h"
#include "symbology.h"

namespace hbx::linear {

class Context {
public:
    explicit Context(const SymbologyTable &table = symbology_table()) : table_(&table) {}

    Settings settings;
    SampleBuffer samples;

    const SymbologyTable &table() const { return *table_; }
    const SymbologyDescriptor &row(int symbology) const { return (*table_)[static_cast<std::size_t>(symbology)]; }

private:
    const SymbologyTable *table_;
};

// The context behind the exports, created on first use.
Context &process_context();

} // namespace hbx::linear

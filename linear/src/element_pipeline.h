// The per-element step: each element an edge method finds goes into the element ring (after the
// small-element filter) and on to the element-stream decoder, which decodes into the next free
// scan slot of the current polyscan; at the end of the last pass a line without a decode can be
// kept as an undecoded scan.
#pragma once

#include <cstdint>

#include "polyscan.h"

namespace hbx::linear {

class Context;
struct EdgeContext;

// Result 5: the element was merged or dropped by the small-element filter. Otherwise the result of
// the element-stream decoder (DecodeResult), or -1 without a polyscan or for a line not kept.
// `edge` is the position (in samples) of the edge that ended the element; negative: at `sample`.
int process_element(Context &ctx, int32_t width, int sample, int kind, EdgeContext &ec, double edge = -1);

enum : int { kElementFiltered = 5 };

// Copies the decode the last combination chose into slot `slot` when the chosen scan lies before it.
void copy_chosen_decode(Polyscan &ps, int slot);

// The scan slot the pipeline fills: 0 with a scan limit of 1, else the next free one.
int pipeline_slot(const Polyscan &ps);

} // namespace hbx::linear

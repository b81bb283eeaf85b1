// The stand-alone diagnostic run: locate, decode and grade every symbol of an image and write a
// plain-text report of each, marking the interesting modules through the point drawing callback.
#pragma once

#include <hbx/grading/grade.hpp>

#include <cstddef>
#include <cstdio>

#include "qr_handle.h"

namespace hbx::qr {

// Name of a symbol status as the report prints it ("success", "global threshold error", ...).
const char *status_name(int status);

// Grade letters come from the shared scale (A from 3.5, B from 2.5, C from 1.5, D from 0.5).
using hbx::grading::grade_letter;

// Writes the report block of symbol `index` (after its decode and grading) and draws its marks.
void report_symbol(std::FILE *out, const Handle &h, const Symbol &s, std::ptrdiff_t index);

// Sets the image, searches it in both polarities, decodes and grades every symbol and writes the
// report to `out`: a header line, one block per symbol, the elapsed time. Returns the symbol count.
int decode_all(Handle &h, const uint16_t *pixels, const hbxr_info &info, std::FILE *out);

} // namespace hbx::qr

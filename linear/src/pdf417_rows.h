// What the rest of the library asks of a PDF417 row scan before the PDF417 decoder reads it.
#pragma once

#include "char_vectors.h"

namespace hbx::linear {

// Items of a PDF417 row: a row address pattern read as such has bit 13 (left or right RAP) or bit
// 14 (centre RAP) set; bit 31 marks an item that was not read.
constexpr bool is_read_rap(int32_t item)
{
    return item >= 0 && (item & 0x6000) != 0;
}

// A MicroPDF417 (or CC-A) row: 3, 4, 6 or 7 items beginning with a read RAP, or 5 items whose
// second is one.
bool pdf417_is_micro_row(const IntVector &items);

} // namespace hbx::linear

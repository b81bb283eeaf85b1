// Texts of an element's problems: the problem's message, with the AIs it concerns or the check digit.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ai_table.h"
#include "element.h"
#include "messages.h"
#include "text.h"

namespace hbx::gs1 {

// "(310n)" for an element of AI table row 310, "(10)" for AI 10.
std::string ai_label(int ai_index);

// The text behind an error or warning of element i, e.g. "Should precede AI: (10), (21)".
Text problem_text(std::span<const Element> elements, int i, uint32_t bit, MessageCatalog &messages);

} // namespace hbx::gs1

/*
 * Composes the message for one problem bit of one element. The catalog supplies the head text, and
 * for ordering and exclusion problems the whole element list is scanned to name the other AIs
 * involved. A check-digit problem appends the expected character or pair instead. Results are
 * malloc-backed Text objects, so their owner releases them with free.
 */
#include "problem_text.h"

#include <cstdio>
#include <cstring>

#include <hbx/fmt.h>
#include <hbx/gsrules.h>

namespace hbx::gs1 {

// Uses malloc because Text releases with free. Callers need no null check: failure ends the
// process, and an empty view still yields a one-byte empty string.
Text copy_text(std::string_view s)
{
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (p == nullptr) {
        std::perror("strdup");
        std::exit(1);
    }
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return Text(p);
}

// An index without a table row gives "()"; the "n" stands for the extra digit that the row's AI
// leaves out.
std::string ai_label(int ai_index)
{
    const AiDef *d = ai_row(ai_index);
    if (d == nullptr)
        return "()";
    return std::string("(") + d->ai + (d->extra_digit ? "n" : "") + ")";
}

// The bit is compared for equality, so pass exactly one; i must be a valid index, as it is not
// checked.
Text problem_text(std::span<const Element> elements, int i, uint32_t bit, MessageCatalog &messages)
{
    const char *head = messages.text(problem_message_id(bit));
    const Element &self = elements[size_t(i)];
    auto known = [](const Element &e) { return e.ai_index >= 0; };
    // Reads the AI table row without a null check, so known must be tested first, as the loops
    // below do.
    auto predefined = [](const Element &e) { return predefined_length(ai_row(e.ai_index)->ai) > 0; };

    std::string list;
    // Repeated AIs are listed once per element, in input order.
    auto add = [&](const Element &e) {
        if (!list.empty())
            list += ", ";
        list += ai_label(e.ai_index);
    };
    // The element should have come before those earlier ones whose AI has no predefined length.
    // For (10)(21)(01), the list for (01) is "(10), (21)".
    if (bit == AICW_P_PRECEDE) {
        for (int k = 0; k < i; ++k)
            if (known(elements[size_t(k)]) && !predefined(elements[size_t(k)]))
                add(elements[size_t(k)]);
    } else if (bit == AICW_P_FOLLOW) {
        // The mirror case: later elements with a predefined length should have come first.
        for (size_t k = size_t(i) + 1; k < elements.size(); ++k)
            if (known(elements[k]) && predefined(elements[k]))
                add(elements[k]);
    } else if (bit == AICW_P_EXCLUDED && known(self)) {
        // Exclusion does not depend on order, so both sides are searched and only the element
        // itself is skipped.
        for (size_t k = 0; k < elements.size(); ++k)
            if (k != size_t(i) && known(elements[k]) &&
                ai_excluded(ai_row(self.ai_index)->ai, ai_row(elements[k].ai_index)->ai))
                add(elements[k]);
    } else if (bit == AICW_P_CHECK_DIGIT) {
        // A check-character pair shows both of its characters.
        char expected[3] = {self.check_expected ? self.check_expected : '?', self.check_expected2, 0};
        // A zero second character ends the string early, so a single check digit prints alone; the
        // '?' keeps the first position from doing the same.
        return Text(afmt("%s: %s", head, expected));
    }
    // Reached with an empty list when no element matched or the bit has no list of its own; the
    // message then stands alone.
    if (list.empty())
        return copy_text(head);
    return Text(afmt("%s: %s", head, list.c_str()));
}

} // namespace hbx::gs1

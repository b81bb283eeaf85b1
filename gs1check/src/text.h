// Heap texts handed to C callers: composed with afmt, released with free.
#pragma once

#include <cstdlib>
#include <memory>
#include <string_view>

namespace hbx::gs1 {

struct FreeText {
    void operator()(char *p) const { std::free(p); }
};
using Text = std::unique_ptr<char, FreeText>;

// A copy of the text; ends the process when memory is exhausted.
Text copy_text(std::string_view s);

} // namespace hbx::gs1

// The floating-point mode of the program: every exception masked, so that computations give
// infinities and NaNs instead of raising a signal.
#pragma once

namespace hbx::platform {

// Masks invalid operation, division by zero, overflow, underflow and precision, and on x86 the
// denormal operand too, for the calling thread (threads started later inherit it). True when the
// mode reads back with every exception masked.
bool maskFloatingPointExceptions();

} // namespace hbx::platform

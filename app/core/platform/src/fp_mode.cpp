#include "hbx/platform/fp_mode.h"

#include <cfenv>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace hbx::platform {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The x87 control word's six mask bits (denormal operand among them, which FE_ALL_EXCEPT leaves out).
constexpr unsigned short kX87Masks = 0x3F;

unsigned short x87ControlWord()
{
    unsigned short cw = 0;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
#endif

} // namespace

bool maskFloatingPointExceptions()
{
    ::fedisableexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
    unsigned short cw = x87ControlWord() | kX87Masks;
    asm volatile("fldcw %0" : : "m"(cw));
    _mm_setcsr(_mm_getcsr() | _MM_MASK_MASK);
    if ((x87ControlWord() & kX87Masks) != kX87Masks || (_mm_getcsr() & _MM_MASK_MASK) != _MM_MASK_MASK)
        return false;
#endif
    return ::fegetexcept() == 0;
}

} // namespace hbx::platform

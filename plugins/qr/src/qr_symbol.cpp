#include "qr_symbol.h"

#include <cstring>

namespace hbx::qr {

namespace {

// Every slot unmeasured; slot 22 is a 32-bit flag whose other four bytes no step writes, so the whole
// record starts zeroed to hand out no uninitialised bytes.
hbxqr_verification fresh_verification()
{
    hbxqr_verification v;
    std::memset(&v, 0, sizeof v);
    for (int i = 0; i < HBXQR_VERIFICATION_SLOTS; ++i)
        if (i != HBXQR_SLOT_THRESHOLD_ACCURATE)
            v.slot[i].value = -1;
    return v;
}

} // namespace

Symbol::Symbol() : verification(fresh_verification()) {}

} // namespace hbx::qr

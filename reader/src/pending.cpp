// Calls whose reader procedures are not in this driver yet: they answer as for a missing reader or
// fail plainly, and never touch the reader.
#include "driver.h"

namespace hbx::reader {

int Driver::calib_field(double) { return active() ? HBXR_EFAILED : HBXR_ENOTACTIVE; }
int Driver::start_user_calib(double, double, const iquad &) { return active() ? HBXR_EFAILED : HBXR_ENOTACTIVE; }
int Driver::end_user_calib(double, double, double, double) { return HBXR_EFAILED; }

void Driver::remove_user_calib()
{
    calib_.clear_user();
    rebuild_table();
}

void Driver::remove_calib()
{
    calib_.clear_grid();
    calib_.clear_user();
    table_.clear();
}

} // namespace hbx::reader

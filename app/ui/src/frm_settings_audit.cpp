// The dialog's side of the settings change audit: the snapshot on show and the differences on OK.
#include "hbx/ui/frm_settings.h"

namespace hbx::ui {

void FrmSettings::takeSnapshot() {}

void FrmSettings::auditChanges() {}

} // namespace hbx::ui

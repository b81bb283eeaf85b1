// The main window's update and about commands and the program's version text.
#include "hbx/ui/frm_main.h"

#include "frm_about.h"
#include "frm_update.h"

#include "hbx/app/hbx_verifier.h"

namespace hbx::ui {

QString FrmMain::GetVersionString() const
{
    return QStringLiteral("%1.%2").arg(Verifier->DecMgrVersion(), QString::number(Verifier->DecMgrBuildTime()));
}

bool FrmMain::NewVersionKnown() const
{
    return SoftwareUpdateWindow != nullptr && SoftwareUpdateWindow->NewVersionAvailable();
}

void FrmMain::ActCheckforUpdatesExecute()
{
    if (SoftwareUpdateWindow == nullptr)
        return;
    SoftwareUpdateWindow->show();
    SoftwareUpdateWindow->raise();
    SoftwareUpdateWindow->activateWindow();
}

void FrmMain::ActHelpAboutExecute()
{
    if (AboutBox == nullptr)
        return;
    AboutBox->SetVersionInfo(Verifier->DecMgrVersion(), app::HbxVerifier::UnixTimeToText(Verifier->DecMgrBuildTime(), false));
    AboutBox->show();
    AboutBox->raise();
    AboutBox->activateWindow();
}

} // namespace hbx::ui

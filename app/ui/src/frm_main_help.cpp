// The main window's update and about commands and the program's version text.
#include "hbx/ui/frm_main.h"

#include "frm_about.h"
#include "frm_update.h"

#include "hbx/app/hbx_verifier.h"
#include "hbx/update/software_version.h"

namespace hbx::ui {

QString FrmMain::GetVersionString() const
{
    // The update check's dotted form, which it parses and compares; readers see DecMgrVersion.
    update::TSoftwareVersion v;
    v.Major = Verifier->DecMgrMajor();
    v.Minor = Verifier->DecMgrMinor();
    v.BuildID = Verifier->DecMgrBuild();
    v.BuildTime = Verifier->DecMgrBuildTime();
    return update::VersionText(v);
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

// The main window's side of the user data: the user-data command and its icon, the user-data window's
// entries handed to the engine, the window cleared for each new scan, and the user data stored with
// the scan the engine holds, which the settings' User Data tab imports.
#include "hbx/ui/frm_main.h"

#include "frm_main_text.h"
#include "frm_user_data.h"

#include "hbx/app/hbx_verifier.h"
#include "hbx/ui/dialogs.h"

#include <QAction>

namespace hbx::ui {

void FrmMain::JoinUserDataWindow(FrmUserData& form)
{
    // Once, when the windows are made.
    UserDataForm = &form;
    connect(ActShowUserData, &QAction::triggered, this, [this] { ActShowUserDataExecute(); });
    UpdateUserDataAction();
}

void FrmMain::ActShowUserDataExecute()
{
    if (UserDataForm == nullptr || dialogs_.form(*UserDataForm) != QDialog::Accepted)
        return;
    HandUserDataToEngine(true);
    UpdateUserDataAction();
}

bool FrmMain::HandUserDataToEngine(bool report)
{
    Verifier->ResetUserData();
    bool all = true;
    for (int i = 0; UserDataForm != nullptr && i < UserDataForm->Count(); ++i) {
        const app::UserDatumTemplate& t = *UserDataForm->GetDatum(i);
        if (Verifier->AddUserDatum(t))
            continue;
        all = false;
        if (report)
            dialogs_.message(this, QMessageBox::Warning, windowTitle(),
                             trMain("Error adding user datum %1 [%2]").arg(t.Title, t.Id), QMessageBox::Ok);
    }
    return all;
}

void FrmMain::ResetUserDataForNewScan()
{
    if (UserDataForm != nullptr) {
        UserDataForm->RemoveScanEntries();
        UserDataForm->ApplyDefaultsOnNew();
    }
    UserDataAsked = false;
    UpdateUserDataAction();
}

int FrmMain::ScanUserDatumCount()
{
    return Verifier->UserDataCount();
}

std::unique_ptr<app::UserDatumTemplate> FrmMain::GetScanUserDatum(int index)
{
    return Verifier->GetUserDatumTemplate(index);
}

std::vector<app::UserDatumTemplate> FrmMain::ScanUserData()
{
    std::vector<app::UserDatumTemplate> out;
    for (int i = 0, n = ScanUserDatumCount(); i < n; ++i)
        if (const auto t = GetScanUserDatum(i))
            out.push_back(*t);
    return out;
}

} // namespace hbx::ui

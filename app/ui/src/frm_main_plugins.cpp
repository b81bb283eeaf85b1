// The main window's plug-in information for the settings' Plugins tab and its reflectance profile
// command: the profile window at the scan its selector holds, or at the scan whose profile row was
// double-clicked in a parameter tree.
#include "hbx/ui/frm_main.h"

#include "frm_profile.h"
#include "param_tree.h"
#include "result_frames.h"

#include "hbx/app/decode_info.h"
#include "hbx/app/hbx_verifier.h"

#include <QAction>
#include <QSpinBox>

namespace hbx::ui {

void FrmMain::GetPluginInfo(app::TPluginInfo& info, const QString& name)
{
    Verifier->GetPluginInfo(info, name);
}

void FrmMain::ConnectProfileWindow()
{
    connect(ActShowProfile, &QAction::triggered, this, [this] { ActShowProfileExecute(); });
    for (const ParamFrame* frame : std::initializer_list<const ParamFrame*>{FrameGeneral, FrameISO, FrameDetails})
        if (frame != nullptr)
            ConnectProfileRequests(frame->Tree());
}

void FrmMain::ActShowProfileExecute()
{
    if (ProfileWindow != nullptr)
        ShowProfileScan(ProfileWindow->SEScanNumber->value());
}

void FrmMain::ShowProfileScan(int scan)
{
    if (ProfileWindow == nullptr)
        return;
    ProfileWindow->ShowScan(scan);
    ProfileWindow->show();
    ProfileWindow->raise();
    ProfileWindow->activateWindow();
}

void FrmMain::ConnectProfileRequests(ParamTree& tree)
{
    connect(&tree, &ParamTree::ProfileRequested, this, [this](int scan) { ShowProfileScan(scan); });
}

} // namespace hbx::ui

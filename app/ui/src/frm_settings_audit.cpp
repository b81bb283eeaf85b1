// The dialog's side of the settings change audit: the audited set and the labels, rebuilt on every
// show, the snapshot taken on show and again after OK has saved, and the differences written.
#include "hbx/ui/frm_settings.h"

#include "settings_audit.h"

namespace hbx::ui {

void FrmSettings::InitAuditedControls()
{
    AuditedControls = hbx::ui::AuditedControls(StoredProperties());
    auditReady_ = true;
}

void FrmSettings::InitControlLabels()
{
    ControlLabels = hbx::ui::ControlLabels(this);
}

QHash<QString, QString> FrmSettings::TakeSettingsSnapshot() const
{
    if (!auditReady_)
        return {};
    hbx::ui::SettingsSnapshot snapshot = hbx::ui::TakeSettingsSnapshot(this, AuditedControls, ControlLabels);
    for (const auto& e : extensions_)
        e->addToSnapshot(snapshot);
    return snapshot;
}

void FrmSettings::AuditSettingChanges(const QHash<QString, QString>& older, const QHash<QString, QString>& newer) const
{
    hbx::ui::AuditSettingChanges(conf_, older, newer);
}

} // namespace hbx::ui

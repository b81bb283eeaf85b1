// The settings dialog's translatable texts, in one translation context for all its source files.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace hbx::ui {

inline QString trSettings(const char* s)
{
    return QCoreApplication::translate("FrmSettings", s);
}

} // namespace hbx::ui

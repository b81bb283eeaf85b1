// The main window's translatable texts and design measures, shared by its source files.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace hbx::ui {

inline QString trMain(const char* s)
{
    return QCoreApplication::translate("FrmMain", s);
}

// Sizes in the window's design are given at this resolution and scaled to the screen's.
constexpr int kDesignPixelsPerInch = 96;

} // namespace hbx::ui

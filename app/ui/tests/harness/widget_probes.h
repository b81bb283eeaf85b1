// What the user-interface tests read off common widgets.
#pragma once

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStringList>

namespace hbx::ui::test {

// The texts a combo box offers, in order.
inline QStringList comboItems(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

inline bool okEnabled(const QDialogButtonBox* buttons)
{
    return buttons->button(QDialogButtonBox::Ok)->isEnabled();
}

} // namespace hbx::ui::test

// What the user-interface tests read off common widgets.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>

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

// Runs answer on the next modal window once it is up (checked from the modal loop), as an operator
// answers a dialog of Qt's own.
inline void answerNextModal(const std::function<void(QWidget*)>& answer)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        }
    });
    timer->start(5);
}

} // namespace hbx::ui::test

/*
 * Steps the number in a line edit from two stacked arrow buttons, keeping no value besides the
 * edit's text.
 */
#include "up_down.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace hbx::ui {

UpDown::UpDown(QLineEdit* associate, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), associate_(associate), min_(minimum), max_(maximum)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto arrow = [&](Qt::ArrowType type, int count) {
        auto* b = new QToolButton(this);
        b->setArrowType(type);
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        // Clicking an arrow leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, count] { step(count); });
        layout->addWidget(b);
    };
    arrow(Qt::UpArrow, 1);
    arrow(Qt::DownArrow, -1);
}

void UpDown::step(int count)
{
    bool ok = false;
    const int now = associate_->text().toInt(&ok);
    // With 1..10 and increment 5, up from 8 gives 13, clamped to 10; an empty text gives 1,
    // whichever arrow is clicked.
    const int next = ok ? std::clamp(now + count * increment_, min_, max_) : min_;
    associate_->setText(QString::number(next));
}

} // namespace hbx::ui

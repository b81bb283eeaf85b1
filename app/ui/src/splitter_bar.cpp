/*
 * Turns mouse drags on a bar into positions in its parent's coordinates and hands them to the
 * layout's callbacks, never moving the widget itself.
 */
#include "splitter_bar.h"

#include <QMouseEvent>

namespace hbx::ui {

SplitterBar::SplitterBar(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation)
{
    setCursor(orientation == Qt::Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
}

int SplitterBar::Left() const
{
    // Off its axis, or before a layout is attached, the bar answers with its plain widget
    // coordinate.
    return orientation_ == Qt::Vertical && position ? position() : x();
}

void SplitterBar::SetLeft(int left)
{
    if (orientation_ == Qt::Vertical && setPosition)
        setPosition(left);
}

int SplitterBar::Top() const
{
    return orientation_ == Qt::Horizontal && position ? position() : y();
}

void SplitterBar::SetTop(int top)
{
    if (orientation_ == Qt::Horizontal && setPosition)
        setPosition(top);
}

int SplitterBar::along(const QPoint& parentPoint) const
{
    return orientation_ == Qt::Vertical ? parentPoint.x() : parentPoint.y();
}

void SplitterBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    grab_ = orientation_ == Qt::Vertical ? event->position().toPoint().x() : event->position().toPoint().y();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event)
{
    if (grab_ < 0 || !dragTo)
        return QWidget::mouseMoveEvent(event);
    // Mapped to the parent because the bar moves under the mouse: with the bar at 200, grabbed at
    // 2, a mouse at 12 inside it gives 212 - 2 = 210.
    dragTo(along(mapToParent(event->position().toPoint())) - grab_);
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event)
{
    grab_ = -1;
    QWidget::mouseReleaseEvent(event);
}

} // namespace hbx::ui

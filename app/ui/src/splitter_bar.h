// A splitter bar as the settings file knows it: a thin bar between two panels whose stored position
// ("Left" of a vertical bar, "Top" of a horizontal one) is its place in its parent's coordinates.
// The bar only reports drags; the panel layout that owns it keeps the sizes and places it.
#pragma once

#include <QWidget>

#include <functional>

namespace hbx::ui {

class SplitterBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)

public:
    static constexpr int kThickness = 5;

    // vertical: the bar stands upright and moves left and right.
    SplitterBar(Qt::Orientation orientation, QWidget* parent);

    // The position along the bar's axis of movement, read and set through its layout.
    std::function<int()> position;
    std::function<void(int)> setPosition;
    // A drag to pos; the layout keeps the panels at their minimum sizes.
    std::function<void(int)> dragTo;

    Qt::Orientation orientation() const { return orientation_; }
    int Left() const;
    void SetLeft(int left);
    int Top() const;
    void SetTop(int top);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int along(const QPoint& parentPoint) const;

    Qt::Orientation orientation_;
    int grab_ = -1; // offset of the mouse inside the bar while dragging
};

} // namespace hbx::ui

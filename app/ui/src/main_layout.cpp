/*
 * Places the children of the client area and of its right column by hand, from a few stored sizes.
 * setParts takes over the children and gives each splitter three callbacks: position works out the
 * bar's place from the stored size, setPosition turns a place back into that size and lays out
 * again, and dragTo limits a dragged place before handing it to setPosition. A resize only runs
 * relayout, which reads the stored sizes without changing them. Until setParts has run, relayout
 * does nothing.
 */
#include "main_layout.h"

#include <QEvent>

#include <algorithm>

namespace hbx::ui {

namespace {

constexpr int kBar = SplitterBar::kThickness;

// pos kept inside [lo, hi]; nothing when the range is empty (the window is too small to drag in).
bool clampDrag(int& pos, int lo, int hi)
{
    // std::clamp is undefined when lo is above hi, so this test must come first.
    if (lo > hi)
        return false;
    pos = std::clamp(pos, lo, hi);
    return true;
}

} // namespace

RightPanel::RightPanel(QWidget* parent) : QWidget(parent) {}

void RightPanel::setParts(QWidget* isoGrade, QWidget* appRequirements, QWidget* top, SplitterBar* splitter,
                          QWidget* bottom)
{
    iso_ = isoGrade;
    app_ = appRequirements;
    top_ = top;
    splitter_ = splitter;
    bottom_ = bottom;
    splitter_->position = [this] { return splitterTop(); };
    // The inverse of splitterTop: at a height of 600, y = 300 stores 300 - kBar, and splitterTop
    // gives 600 - (300 - kBar) - kBar = 300 again.
    splitter_->setPosition = [this](int y) {
        bottomHeight_ = height() - y - kBar;
        relayout();
    };
    splitter_->dragTo = [this](int y) {
        if (clampDrag(y, headerHeight() + kMinPageHeight, height() - kMinPageHeight - kBar))
            splitter_->setPosition(y);
    };
}

int RightPanel::headerHeight() const
{
    return (iso_ != nullptr ? iso_->height() : 0) + (app_ != nullptr ? app_->height() : 0);
}

void RightPanel::relayout()
{
    if (splitter_ == nullptr)
        return;
    const int w = width();
    iso_->setGeometry(0, 0, w, iso_->height());
    app_->setGeometry(0, iso_->height(), w, app_->height());
    const int header = headerHeight();
    const int y = splitterTop();
    // The stored bottom height can exceed the panel, which puts y above the header or even below
    // zero; the height is then cut to 0.
    top_->setGeometry(0, header, w, std::max(0, y - header));
    splitter_->setGeometry(0, y, w, kBar);
    bottom_->setGeometry(0, y + kBar, w, std::max(0, height() - y - kBar));
}

void RightPanel::resizeEvent(QResizeEvent*)
{
    relayout();
}

ClientArea::ClientArea(QWidget* parent) : QWidget(parent) {}

void ClientArea::setParts(QWidget* toolBar, QWidget* camera, SplitterBar* horiz, QWidget* plugins, SplitterBar* vert,
                          QWidget* right, QWidget* statusBar)
{
    toolBar_ = toolBar;
    camera_ = camera;
    horiz_ = horiz;
    plugins_ = plugins;
    vert_ = vert;
    right_ = right;
    statusBar_ = statusBar;
    vert_->position = [this] { return vertLeft(); };
    vert_->setPosition = [this](int x) {
        rightWidth_ = width() - x - kBar;
        relayout();
    };
    vert_->dragTo = [this](int x) {
        if (clampDrag(x, kMinCameraWidth, width() - kMinRightWidth - kBar))
            vert_->setPosition(x);
    };
    horiz_->position = [this] { return horizTop(); };
    horiz_->setPosition = [this](int y) {
        cameraHeight_ = y - toolBarHeight();
        relayout();
    };
    horiz_->dragTo = [this](int y) {
        if (clampDrag(y, toolBarHeight() + kMinCameraHeight, height() - statusBarHeight() - kMinPluginsHeight - kBar))
            horiz_->setPosition(y);
    };
}

int ClientArea::toolBarHeight() const
{
    // isVisibleTo asks whether the bar would show once this area does, so the height is right even
    // before the window is first shown. A hidden bar takes no room.
    return toolBar_ != nullptr && toolBar_->isVisibleTo(this) ? toolBar_->sizeHint().height() : 0;
}

int ClientArea::statusBarHeight() const
{
    return statusBar_ != nullptr && statusBar_->isVisibleTo(this) ? statusBar_->sizeHint().height() : 0;
}

void ClientArea::relayout()
{
    if (camera_ == nullptr)
        return;
    const int w = width();
    const int tb = toolBarHeight();
    const int sb = statusBarHeight();
    const int bottom = height() - sb;
    const int middle = std::max(0, bottom - tb);
    toolBar_->setGeometry(0, 0, w, tb);
    statusBar_->setGeometry(0, bottom, w, sb);

    const int x = vertLeft();
    const int leftWidth = std::max(0, x);
    right_->setGeometry(x + kBar, tb, std::max(0, w - x - kBar), middle);
    vert_->setGeometry(x, tb, kBar, middle);
    const int y = horizTop();
    // Only the drawn height is cut: with 340 pixels between the bars a cameraHeight_ of 480 draws
    // 340, and the 480 returns when the window grows.
    camera_->setGeometry(0, tb, leftWidth, std::clamp(y - tb, 0, middle));
    horiz_->setGeometry(0, y, leftWidth, kBar);
    plugins_->setGeometry(0, y + kBar, leftWidth, std::max(0, bottom - y - kBar));
    constrainWindow();
}

void ClientArea::constrainWindow()
{
    // Runs last in relayout because it reads the camera's new size. What surrounds the camera is
    // fixed: a window 1000 wide with a camera of 560 has 440 around it, so its minimum is 440 +
    // 320 = 760.
    QWidget* form = window();
    if (form == nullptr || form == this)
        return;
    // Never above the present size: that would make the window grow by itself.
    const int minW = std::clamp(form->width() - camera_->width() + kMinCameraWidth, kMinCameraWidth, form->width());
    const int minH = std::clamp(form->height() - camera_->height() + kMinCameraHeight, kMinCameraHeight, form->height());
    form->setMinimumSize(minW, minH);
}

bool ClientArea::event(QEvent* event)
{
    // A part's size hint changed (the tool bar's height after Show Text or a new icon size): the
    // parts are placed by hand, so no layout of ours would follow it.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void ClientArea::resizeEvent(QResizeEvent*)
{
    relayout();
}

} // namespace hbx::ui

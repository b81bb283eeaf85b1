// The main window's panel layout, as the splitter keys of the settings file describe it: the tool
// bar on top and the status line at the bottom of the client area; between them the camera panel
// over the plug-in panel on the left and the right column, split by SplitterMainHoriz and
// SplitterMainVert. The right column keeps its width and the camera panel its height when the window
// is resized; the plug-in panel takes what is left. Inside the right column the grade and the
// application-validation panels sit on top, and SplitterRightHoriz parts the two page controls (the
// bottom one keeps its height).
//
// Splitter positions are kept as set, even beyond the window (the window's own correction at first
// show moves such a position back in); only the drawn panels are cut to the window.
#pragma once

#include "splitter_bar.h"

#include <QWidget>

namespace hbx::ui {

class RightPanel : public QWidget {
public:
    static constexpr int kMinPageHeight = 30;

    explicit RightPanel(QWidget* parent);
    // Children to place, all made by the caller with this panel as parent.
    void setParts(QWidget* isoGrade, QWidget* appRequirements, QWidget* top, SplitterBar* splitter, QWidget* bottom);
    // Height of the two panels above the page controls.
    int headerHeight() const;
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int splitterTop() const { return height() - bottomHeight_ - SplitterBar::kThickness; }

    QWidget* iso_ = nullptr;
    QWidget* app_ = nullptr;
    QWidget* top_ = nullptr;
    SplitterBar* splitter_ = nullptr;
    QWidget* bottom_ = nullptr;
    int bottomHeight_ = 260;
};

class ClientArea : public QWidget {
public:
    static constexpr int kMinCameraWidth = 320;
    static constexpr int kMinCameraHeight = 200;
    static constexpr int kMinPluginsHeight = 30;
    static constexpr int kMinRightWidth = 30;

    explicit ClientArea(QWidget* parent);
    void setParts(QWidget* toolBar, QWidget* camera, SplitterBar* horiz, QWidget* plugins, SplitterBar* vert,
                  QWidget* right, QWidget* statusBar);
    void relayout();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int toolBarHeight() const;
    int statusBarHeight() const;
    int vertLeft() const { return width() - rightWidth_ - SplitterBar::kThickness; }
    int horizTop() const { return toolBarHeight() + cameraHeight_; }
    // The window may shrink only as far as the camera panel can.
    void constrainWindow();

    QWidget* toolBar_ = nullptr;
    QWidget* camera_ = nullptr;
    SplitterBar* horiz_ = nullptr;
    QWidget* plugins_ = nullptr;
    SplitterBar* vert_ = nullptr;
    QWidget* right_ = nullptr;
    QWidget* statusBar_ = nullptr;
    int rightWidth_ = 420;
    int cameraHeight_ = 480;
};

} // namespace hbx::ui

// The decoded message on the general page: one item per character of the message walk (the
// character itself; a control character's abbreviation, a byte above 126 in hexadecimal, a function
// or bad character, each on its colour with its hint), flowed left to right and wrapped where the
// width runs out.
//
// The items are drawn by this one widget. A label per item made a message of 100 KB take 21 s to
// show; the longest message a symbol holds (7089 characters) is laid out and drawn here in a few
// milliseconds. Main thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

namespace hbx::ui {

class MessagePanel : public QWidget {
public:
    struct Item {
        QString text;
        QColor background; // invalid: transparent, in the widget's own text colour
        QColor font;
        QString hint;      // shown on hover; only items with a background have one
    };

    explicit MessagePanel(QWidget* parent = nullptr);

    // The items of msg (escaped as the decode manager hands it over); plainSpaces shows a blank
    // as a blank, else as "SP".
    void ShowMessage(const QByteArray& msg, bool plainSpaces);
    void Clear();

    const std::vector<Item>& Items() const { return items_; }
    // Where item i is drawn at the widget's present width.
    QRect ItemRect(int i) const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Measure();
    // Places the items in a width (rects only when given); the height they take.
    int Arrange(int width, std::vector<QRect>* rects) const;
    void Place() const;
    int ItemAt(const QPoint& p) const;

    std::vector<Item> items_;
    std::vector<QSize> sizes_;
    QSize largest_;
    mutable std::vector<QRect> rects_; // at placedWidth_, made when first needed
    mutable int placedWidth_ = -1;
};

} // namespace hbx::ui

// Arrow buttons beside a number edit: each click steps the edit's number by Increment within
// Minimum..Maximum (a text that is no number starts from Minimum). The edit keeps the text the
// settings file stores; the bounds are what other windows read.
#pragma once

#include <QWidget>

class QLineEdit;

namespace hbx::ui {

class UpDown : public QWidget {
public:
    UpDown(QLineEdit* associate, int minimum, int maximum, QWidget* parent);

    int minimum() const { return min_; }
    int maximum() const { return max_; }
    void setIncrement(int increment) { increment_ = increment; }
    // Steps by count increments (negative: down).
    void step(int count);

private:
    QLineEdit* associate_;
    int min_;
    int max_;
    int increment_ = 1;
};

} // namespace hbx::ui

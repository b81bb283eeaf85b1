#include "message_panel.h"

#include "hbx/app/display_message.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace hbx::ui {

namespace {

// As the character labels were laid out: one pixel round each text, two between items.
constexpr int kMargin = 1;
constexpr int kSpacing = 2;

QString translated(const char* s)
{
    return QCoreApplication::translate("GeneralInfoFrame", s);
}

QString hexByte(unsigned char b)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(int(b), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

MessagePanel::MessagePanel(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MessagePanel::ShowMessage(const QByteArray& msg, bool plainSpaces)
{
    std::vector<Item> items;
    const QColor grey(0x80, 0x80, 0x80), navy(0, 0, 0x80), maroon(0x80, 0, 0), white(Qt::white);
    const QString fncHint = translated("Function character: %1");
    const QString controlHint = translated("Control character: %1");
    const QString badHint = translated("Bad character");
    const auto onChar = [&](char c) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 33 && b <= 126)
            items.push_back({QString(QLatin1Char(c)), {}, {}, {}});
        else if (b <= 32)
            items.push_back({app::DisplayMsg::ControlAbbreviation(b), grey, white,
                             controlHint.arg(QStringLiteral("%1 (%2)").arg(app::DisplayMsg::ControlName(b), hexByte(b)))});
        else
            items.push_back({hexByte(b), grey, white, {}});
    };
    const auto onFnc = [&](char digit) {
        items.push_back({QStringLiteral("FNC") + QLatin1Char(digit), navy, white, fncHint.arg(QLatin1Char(digit))});
    };
    const auto onBad = [&](char) { items.push_back({QStringLiteral("BAD"), maroon, white, badHint}); };
    const auto onSpace = [&](char) { items.push_back({QStringLiteral(" "), {}, {}, {}}); };
    app::DisplayMsg::Walk(msg, onChar, onFnc, onBad, onSpace, plainSpaces);
    items_ = std::move(items);
    Measure();
}

void MessagePanel::Clear()
{
    items_.clear();
    Measure();
}

void MessagePanel::Measure()
{
    const QFontMetrics fm(font());
    sizes_.clear();
    sizes_.reserve(items_.size());
    largest_ = QSize();
    for (const Item& item : items_) {
        const QSize size(fm.horizontalAdvance(item.text) + 2 * kMargin, fm.height() + 2 * kMargin);
        sizes_.push_back(size);
        largest_ = largest_.expandedTo(size);
    }
    rects_.clear();
    placedWidth_ = -1;
    updateGeometry();
    update();
}

int MessagePanel::Arrange(int width, std::vector<QRect>* rects) const
{
    int x = 0, y = 0, lineHeight = 0;
    for (const QSize& size : sizes_) {
        // A new line when the item would pass the right edge, unless it is the first of its line.
        if (x + size.width() > width && lineHeight > 0) {
            x = 0;
            y += lineHeight + kSpacing;
            lineHeight = 0;
        }
        if (rects)
            rects->emplace_back(QPoint(x, y), size);
        x += size.width() + kSpacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight;
}

void MessagePanel::Place() const
{
    if (placedWidth_ == width())
        return;
    rects_.clear();
    rects_.reserve(sizes_.size());
    Arrange(width(), &rects_);
    placedWidth_ = width();
}

QRect MessagePanel::ItemRect(int i) const
{
    Place();
    return i >= 0 && size_t(i) < rects_.size() ? rects_[size_t(i)] : QRect();
}

int MessagePanel::ItemAt(const QPoint& p) const
{
    Place();
    for (size_t i = 0; i < rects_.size(); ++i)
        if (rects_[i].contains(p))
            return int(i);
    return -1;
}

bool MessagePanel::hasHeightForWidth() const
{
    return true;
}

int MessagePanel::heightForWidth(int width) const
{
    return Arrange(width, nullptr);
}

QSize MessagePanel::sizeHint() const
{
    return largest_.isValid() ? largest_ : QSize(0, 0);
}

QSize MessagePanel::minimumSizeHint() const
{
    return sizeHint();
}

bool MessagePanel::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        const int i = ItemAt(help->pos());
        if (i >= 0 && !items_[size_t(i)].hint.isEmpty()) {
            QToolTip::showText(help->globalPos(), items_[size_t(i)].hint, this, rects_[size_t(i)]);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}

void MessagePanel::paintEvent(QPaintEvent* e)
{
    Place();
    QPainter painter(this);
    const QColor text = palette().color(QPalette::WindowText);
    const QRect area = e->rect();
    // Rows come in order: start at the first item not above the area.
    auto first = std::lower_bound(rects_.begin(), rects_.end(), area.top(),
                                  [](const QRect& r, int top) { return r.bottom() < top; });
    for (auto r = first; r != rects_.end() && r->top() <= area.bottom(); ++r) {
        if (!r->intersects(area))
            continue;
        const Item& item = items_[size_t(r - rects_.begin())];
        if (item.background.isValid())
            painter.fillRect(*r, item.background);
        painter.setPen(item.background.isValid() ? item.font : text);
        painter.drawText(r->adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::AlignLeft | Qt::AlignVCenter, item.text);
    }
}

void MessagePanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placedWidth_ = -1;
}

void MessagePanel::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        Measure();
}

} // namespace hbx::ui

/*
 * Turns a decoded message into coloured text items and draws them in wrapped rows. ShowMessage
 * fills items_ from the message walk, and Measure then sizes each one, so items_, sizes_ and, once
 * placed, rects_ share the same indexes. Rectangles are made late: Place computes them when
 * painting, hit-testing or ItemRect needs them, and placedWidth_ = -1 marks them stale.
 * heightForWidth and Place both use Arrange, so the height promised to a layout agrees with what
 * is drawn.
 */
#include "message_panel.h"

#include "hbx/app/display_message.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <optional>

namespace hbx::ui {

namespace {

// As the character labels were laid out: one pixel round each text, two between items.
constexpr int kMargin = 1;
constexpr int kSpacing = 2;

QString translated(const char* s)
{
    // The context is part of the lookup key: under another name the existing translations would
    // not be found.
    return QCoreApplication::translate("GeneralInfoFrame", s);
}

QString hexByte(unsigned char b)
{
    // Only the digits are put in capitals, so the prefix keeps its small x: 10 gives 0x0A.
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
    // Each byte value's item made once: the texts are shared by every item of that byte.
    const QColor grey(0x80, 0x80, 0x80), navy(0, 0, 0x80), maroon(0x80, 0, 0), white(Qt::white);
    std::array<std::optional<Item>, 256> byByte;
    const auto itemOf = [&](unsigned char b) -> const Item& {
        std::optional<Item>& item = byByte[b];
        if (!item) {
            // A blank (32) that arrives through onChar falls in the control branch below and gets
            // an abbreviation on grey; one that arrives through onSpace is drawn as an empty gap.
            // 127 is in neither range and shows as 0x7F.
            if (b >= 33 && b <= 126)
                item = Item{QString(QLatin1Char(char(b))), {}, {}, {}};
            else if (b <= 32)
                item = Item{app::DisplayMsg::ControlAbbreviation(b), grey, white,
                            translated("Control character: %1")
                                .arg(QStringLiteral("%1 (%2)").arg(app::DisplayMsg::ControlName(b), hexByte(b)))};
            else
                item = Item{hexByte(b), grey, white, {}};
        }
        return *item;
    };
    std::array<std::optional<Item>, 4> fnc;
    std::optional<Item> bad, space;
    std::vector<Item> items;
    items.reserve(size_t(msg.size()));
    // The cast keeps bytes from 128 up positive where char is signed; they index byByte.
    const auto onChar = [&](char c) { items.push_back(itemOf(static_cast<unsigned char>(c))); };
    const auto onFnc = [&](char digit) {
        // The digit must be '1' to '4', which map to the slots 0 to 3.
        std::optional<Item>& item = fnc[size_t(digit - '1')];
        if (!item)
            item = Item{QStringLiteral("FNC") + QLatin1Char(digit), navy, white,
                        translated("Function character: %1").arg(QLatin1Char(digit))};
        items.push_back(*item);
    };
    const auto onBad = [&](char) {
        if (!bad)
            bad = Item{QStringLiteral("BAD"), maroon, white, translated("Bad character")};
        items.push_back(*bad);
    };
    const auto onSpace = [&](char) {
        if (!space)
            space = Item{QStringLiteral(" "), {}, {}, {}};
        items.push_back(*space);
    };
    app::DisplayMsg::Walk(msg, onChar, onFnc, onBad, onSpace, plainSpaces);
    // Measure has to follow each change of items_, or sizes_ and the rectangles would belong to
    // the old message.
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
    QHash<QString, int> widths; // a message has few distinct item texts
    sizes_.clear();
    sizes_.reserve(items_.size());
    largest_ = QSize();
    for (const Item& item : items_) {
        auto w = widths.find(item.text);
        if (w == widths.end())
            w = widths.insert(item.text, fm.horizontalAdvance(item.text));
        const QSize size(*w + 2 * kMargin, fm.height() + 2 * kMargin);
        sizes_.push_back(size);
        largest_ = largest_.expandedTo(size);
    }
    rects_.clear();
    placedWidth_ = -1;
    // The size hint and the height for a width may both have changed, so the layout must ask
    // again; update repaints even if the geometry stays the same.
    updateGeometry();
    update();
}

// For items 10 wide and 18 high in a width of 30, the first two start at x = 0 and 12. The third
// would end at 24 + 10 = 34, so it wraps to y = 18 + 2 = 20 and the height returned is 38. No
// items give 0.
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
    // Leaves the cached rectangles alone, since a layout may ask about widths the widget does not
    // have.
    return Arrange(width, nullptr);
}

QSize MessagePanel::sizeHint() const
{
    // With no items largest_ is invalid, which Qt would read as having no preferred size; 0 by 0
    // asks for no room instead.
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
        // ItemAt has just called Place, so rects_ is current here. Gaps between items give -1 and
        // so no hint.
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
    // The sizes were measured in the old font.
    if (e->type() == QEvent::FontChange)
        Measure();
}

} // namespace hbx::ui

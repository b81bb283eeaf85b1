/*
 * Shows a list of parameters as a two-column tree, name and value, and marks the focused one
 * through the caller's callbacks. AddParams copies each parameter with its children into branches
 * held by the model; arrays of doubles become chart rows, which the delegate paints. The model and
 * the delegate read PassGrade and the chart height from the owning ParamTree. When the current row
 * changes or the tree gains focus, MarkParam clears the old marks and draws those of the row, or
 * colours the modules when the row has no location.
 */
#include "param_tree.h"

#include "colours.h"

#include "hbx/app/param_model.h"
#include "hbx/ui/frm_settings.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>

#include <cmath>
#include <span>
#include <vector>

namespace hbx::ui {

namespace {

constexpr int kChartHeightAt96Dpi = 50;
const QColor kChartBackground(0xFF, 0xFB, 0xF0); // cream
const QColor kChartLine(0x80, 0x80, 0x80);
// Marks of a parameter without a status of its own.
const QColor kMarkDefault(0, 0, 255);

// A parameter's children; a NULL array or a count below 1 reads as none.
std::span<const hbx_param> ChildrenOf(const hbx_param& param)
{
    if (param.children == nullptr || param.child_count < 1)
        return {};
    return {param.children, size_t(param.child_count)};
}

} // namespace

// One row: a copy of its parameter and, for a chart row, a copy of the array's values.
struct ParamTreeBranch {
    hbx_param Param{};
    bool HasChart = false;
    std::vector<double> Values;
    double Low = 0.0;
    double High = 0.0;
    // Not owned: the parent holds this branch in its Children, while a top-level branch has none
    // and sits in the model's roots_.
    ParamTreeBranch* Parent = nullptr;
    // Position in the parent's list (or in roots_), kept so that the model's parent() needs no
    // search. It stays right because rows are only appended or all cleared together.
    int Row = 0;
    std::vector<std::unique_ptr<ParamTreeBranch>> Children;
};

// Each index carries a raw pointer to its branch. The branches are held by unique_ptr, so their
// addresses survive when a list grows; only Clear deletes them.
class ParamTreeModel : public QAbstractItemModel {
public:
    ParamTreeModel(const ParamTree& owner, const FrmSettings& settings) : owner_(owner), settings_(settings) {}

    static ParamTreeBranch* BranchOf(const QModelIndex& index)
    {
        return index.isValid() ? static_cast<ParamTreeBranch*>(index.internalPointer()) : nullptr;
    }

    void Clear()
    {
        // The reset must enclose the deletion: it makes the views drop indexes whose pointers are
        // about to dangle.
        beginResetModel();
        roots_.clear();
        endResetModel();
    }

    void AddTopLevel(const hbx_param& param)
    {
        // An array is shown only as the child of another parameter, never as a row at the top.
        if (param.kind == hbx_kind_double_array)
            return;
        // The whole subtree is built before the insertion is announced, so a view that asks for
        // the children at once finds them.
        auto branch = MakeBranch(param, nullptr, int(roots_.size()));
        beginInsertRows(QModelIndex(), branch->Row, branch->Row);
        roots_.push_back(std::move(branch));
        endInsertRows();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        const auto& list = parent.isValid() ? BranchOf(parent)->Children : roots_;
        if (row < 0 || size_t(row) >= list.size() || column < 0 || column > 1)
            return {};
        return createIndex(row, column, list[size_t(row)].get());
    }

    QModelIndex parent(const QModelIndex& child) const override
    {
        const ParamTreeBranch* b = BranchOf(child);
        // An invalid index stands for the root, which is the parent of the top-level rows.
        if (b == nullptr || b->Parent == nullptr)
            return {};
        // Children hang from column 0 only, in step with rowCount, which reports none for column
        // 1.
        return createIndex(b->Parent->Row, 0, b->Parent);
    }

    int rowCount(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return int(roots_.size());
        return parent.column() == 0 ? int(BranchOf(parent)->Children.size()) : 0;
    }

    int columnCount(const QModelIndex&) const override { return 2; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const ParamTreeBranch* b = BranchOf(index);
        if (b == nullptr)
            return {};
        if (role == Qt::DisplayRole) {
            if (index.column() == 0)
                return app::ParamDisplayName(b->Param);
            // The text is made anew on each call, so a changed PassGrade or unit shows at the next
            // repaint. The empty text of a chart row also keeps HintAt from giving a hint there.
            return b->HasChart ? QString() : app::ParamValueText(b->Param, owner_.PassGrade, settings_.IsMetric());
        }
        // Only the value cell is coloured by status; the name keeps the tree's colours, and chart
        // cells have their own.
        if (index.column() != 1 || b->HasChart || (role != Qt::BackgroundRole && role != Qt::ForegroundRole))
            return {};
        // A status without a colour of its own keeps the tree's default colours.
        const QColor colour = GetStatusColour(settings_, app::ParamStatus(b->Param, owner_.PassGrade), QColor());
        if (!colour.isValid())
            return {};
        return role == Qt::BackgroundRole ? QBrush(colour) : QBrush(GetContrastTextColour(colour));
    }

private:
    std::unique_ptr<ParamTreeBranch> MakeBranch(const hbx_param& param, ParamTreeBranch* parent, int row)
    {
        auto b = std::make_unique<ParamTreeBranch>();
        b->Param = param;
        b->Parent = parent;
        b->Row = row;
        if (param.kind == hbx_kind_double_array) {
            // A chart row and nothing more: its values are copied so that painting never reads the list.
            b->HasChart = true;
            // A NULL or empty array leaves Values empty, and the chart is then just its
            // background.
            if (param.p.double_array.values != nullptr && param.p.double_array.count > 0)
                b->Values.assign(param.p.double_array.values, param.p.double_array.values + param.p.double_array.count);
            b->Low = param.p.double_array.low;
            b->High = param.p.double_array.high;
            return b;
        }
        // The size before each push_back is the new child's row: 0, 1, 2 and so on.
        for (const hbx_param& child : ChildrenOf(param))
            b->Children.push_back(MakeBranch(child, b.get(), int(b->Children.size())));
        return b;
    }

    const ParamTree& owner_;
    const FrmSettings& settings_;
    std::vector<std::unique_ptr<ParamTreeBranch>> roots_;
};

namespace {

// Paints chart rows, sizes them, and gives hints only for cut-off texts.
class ParamTreeDelegate : public QStyledItemDelegate {
public:
    ParamTreeDelegate(const ParamTree& owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ParamTreeBranch* b = ParamTreeModel::BranchOf(index);
        // The name cell of a chart row is still painted the normal way.
        if (b == nullptr || !b->HasChart || index.column() != 1) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        PaintChart(*painter, option.rect, *b);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const ParamTreeBranch* b = ParamTreeModel::BranchOf(index);
        // Applies to both columns, because a tree row is as high as its highest cell.
        if (b != nullptr && b->HasChart)
            size.setHeight(owner_.ChartRowHeight());
        return size;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // Replaces the default hint, which would come from the model's tool-tip role; data returns
        // nothing for that role.
        const QString hint = owner_.HintAt(index);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), hint, view);
        return true;
    }

private:
    // A grey polyline on cream, x running over the elements, y over the array's own display range.
    static void PaintChart(QPainter& painter, const QRect& rect, const ParamTreeBranch& b)
    {
        painter.save();
        // Values outside Low to High land above or below the cell; without the clip the line would
        // run into the neighbouring rows.
        painter.setClipRect(rect);
        painter.fillRect(rect, kChartBackground);
        const size_t n = b.Values.size();
        const double span = b.High - b.Low;
        // A NaN or infinite limit gives no usable scale, so only the background is drawn.
        if (n > 0 && std::isfinite(span)) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(kChartLine, 1.0));
            QPainterPath path;
            bool drawing = false;
            for (size_t i = 0; i < n; ++i) {
                const double v = b.Values[i];
                if (!std::isfinite(v)) {
                    drawing = false; // a gap rather than a spike
                    continue;
                }
                // Spreads the values from edge to edge: five values in a width of 101 are 25
                // pixels apart. A lone value goes to the centre, which also avoids dividing by n -
                // 1 = 0.
                const double x = n == 1 ? rect.center().x() : rect.left() + double(i) * (rect.width() - 1) / double(n - 1);
                // With Low 0 and High 10, a value of 2.5 gives t = 0.25, and in a cell 50 high it
                // lies 0.25 * 49 = 12.25 pixels above the bottom. An empty or reversed range puts
                // every value at half height.
                const double t = span > 0.0 ? (v - b.Low) / span : 0.5;
                const QPointF p(x, rect.bottom() - t * (rect.height() - 1));
                if (drawing)
                    path.lineTo(p);
                else
                    path.moveTo(p);
                drawing = true;
            }
            painter.drawPath(path);
        }
        painter.restore();
    }

    const ParamTree& owner_;
};

} // namespace

ParamTree::ParamTree(QTreeView& tree, const FrmSettings& settings, ParamTreeCallbacks callbacks)
    : tree_(tree), settings_(settings), callbacks_(std::move(callbacks)),
      model_(std::make_unique<ParamTreeModel>(*this, settings))
{
    tree_.setModel(model_.get());
    tree_.setItemDelegate(new ParamTreeDelegate(*this, &tree_));
    // Uniform heights would give every row the height of the first, and chart rows are higher than
    // text rows.
    tree_.setUniformRowHeights(false);
    tree_.setHeaderHidden(true);
    tree_.installEventFilter(this);
    // The client area's own resize: when the tree's comes, the client area has its old size yet.
    tree_.viewport()->installEventFilter(this);
    // Must come after setModel, which creates the selection model connected here.
    connect(tree_.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { MarkParam(current); });
    connect(&tree_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const ParamTreeBranch* b = ParamTreeModel::BranchOf(index);
        // Only the chart cell itself asks for a profile, and only when its parameter has a
        // positive instance.
        if (b != nullptr && b->HasChart && index.column() == 1 && b->Param.instance > 0)
            emit ProfileRequested(b->Param.instance);
    });
    Clear();
}

ParamTree::~ParamTree()
{
    tree_.removeEventFilter(this);
    tree_.viewport()->removeEventFilter(this);
    // The view may outlive the model it shows; letting it go marks nothing.
    disconnect(tree_.selectionModel(), nullptr, this, nullptr);
    // The model is destroyed together with this object, so the view has to let go of it first.
    tree_.setModel(nullptr);
}

void ParamTree::Clear()
{
    // Besides the rows this resets ModulesParam, PassGrade and MarkSize, so a caller sets them
    // after Clear, not before.
    model_->Clear();
    ModulesParam.reset();
    PassGrade = -1.0;
    MarkSize = -1.0;
}

void ParamTree::AddParams(const hbx_param& param)
{
    model_->AddTopLevel(param);
}

void ParamTree::BeginUpdate()
{
    // Stops painting only; rows are still added to the model. Without a matching EndUpdate the
    // tree stays frozen.
    tree_.setUpdatesEnabled(false);
}

void ParamTree::EndUpdate()
{
    tree_.setUpdatesEnabled(true);
}

QAbstractItemModel& ParamTree::Model() const
{
    return *model_;
}

bool ParamTree::IsChartRow(const QModelIndex& index) const
{
    const ParamTreeBranch* b = ParamTreeModel::BranchOf(index);
    return b != nullptr && b->HasChart;
}

int ParamTree::ChartRowHeight() const
{
    // 50 pixels at 96 dpi, 75 at 144.
    return qRound(kChartHeightAt96Dpi * tree_.logicalDpiY() / 96.0);
}

QString ParamTree::HintAt(const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return {};
    const QRect cell = tree_.visualRect(index);
    // A row inside a collapsed branch has no place in the view and so an empty rectangle.
    if (cell.isEmpty())
        return {};
    // The text starts after the item's margin (and, in the first column, after the indentation the
    // view already left out of the cell).
    const int margin = tree_.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree_) + 1;
    // The right end of the text with a margin on both sides: a cell at 200 with a margin of 3 and
    // a text of 90 ends at 296, so a column ending at 290 cuts it off.
    const int textRight = cell.left() + margin + tree_.fontMetrics().horizontalAdvance(text) + margin;
    const int columnRight = tree_.header()->sectionViewportPosition(index.column()) +
                            tree_.header()->sectionSize(index.column());
    // A row partly scrolled out at the top or bottom counts as cut off too, even when its text
    // fits the column.
    const bool cutOff = cell.top() < 0 || cell.bottom() >= tree_.viewport()->height() || textRight > columnRight;
    return cutOff ? text : QString();
}

bool ParamTree::eventFilter(QObject* watched, QEvent* event)
{
    // Resizing gives the name column half of the viewport. The focus case marks the current row
    // again, since currentChanged is silent when the row stays the same.
    if (watched == tree_.viewport() && event->type() == QEvent::Resize)
        tree_.setColumnWidth(0, static_cast<QResizeEvent*>(event)->size().width() / 2);
    else if (watched == &tree_ && event->type() == QEvent::FocusIn && tree_.currentIndex().isValid())
        MarkParam(tree_.currentIndex());
    // The events are only watched: the tree and its viewport still handle them.
    return QObject::eventFilter(watched, event);
}

void ParamTree::MarkParam(const QModelIndex& index)
{
    // Cleared before any test below, so that the old marks go even when the new row has nothing to
    // mark.
    if (callbacks_.ClearMarks)
        callbacks_.ClearMarks();
    if (!callbacks_.MarkQuad && !callbacks_.MarkLine && !callbacks_.MarkCircle)
        return;
    const ParamTreeBranch* b = ParamTreeModel::BranchOf(index);
    // MarkBranch returns true once it finds a location in the row or its children; the modules are
    // coloured only when there is none.
    if (b == nullptr || MarkBranch(*b))
        return;
    // A parameter without a location of its own (a modulation grade, say) colours every module by
    // that module's own value of it.
    if (ModulesParam)
        for (const hbx_param& module : ChildrenOf(*ModulesParam))
            MarkModule(module, b->Param.id);
}

bool ParamTree::MarkLocation(const hbx_param& param, const QColor& colour) const
{
    // The result says whether the parameter has a location, not whether it was drawn. A missing
    // callback still gives true, which keeps MarkParam from colouring the modules instead.
    switch (param.location_type) {
    case hbx_location_area:
        if (callbacks_.MarkQuad) {
            QPolygon quad;
            for (const hbx_param_ipoint& corner : param.location.area)
                quad << QPoint(corner.x, corner.y);
            callbacks_.MarkQuad(quad, colour);
        }
        return true;
    case hbx_location_point:
        if (callbacks_.MarkCircle)
            callbacks_.MarkCircle(QPointF(param.location.point.x, param.location.point.y), MarkSize / 2, colour);
        return true;
    case hbx_location_line:
        if (callbacks_.MarkLine) {
            const hbx_param_line& l = param.location.line;
            callbacks_.MarkLine(QLineF(l.x0, l.y0, l.x1, l.y1), MarkSize, colour);
        }
        return true;
    default:
        return false;
    }
}

bool ParamTree::MarkBranch(const ParamTreeBranch& branch) const
{
    // Marks the parameter itself, then its children at every depth, except below a plain list. In
    // the loop the call stands before || marked, so a location already found does not stop the
    // remaining children from being marked.
    bool marked = MarkLocation(branch.Param, GetStatusColour(settings_, app::ParamStatus(branch.Param, PassGrade), kMarkDefault));
    // The items of a plain list are not marked with it: each is its own row to focus.
    if (branch.Param.kind != hbx_kind_param_array)
        for (const auto& child : branch.Children)
            marked = MarkBranch(*child) || marked;
    return marked;
}

void ParamTree::MarkModule(const hbx_param& module, int32_t id) const
{
    // The module supplies the place and its child with this id the colour. An id of -1 in the
    // result means the module has no such child, and it gets the default blue.
    const hbx_param own = app::FindChildParam(module, id);
    const QColor colour = own.id == -1 ? kMarkDefault
                                       : GetStatusColour(settings_, app::ParamStatus(own, PassGrade), kMarkDefault);
    MarkLocation(module, colour);
}

} // namespace hbx::ui

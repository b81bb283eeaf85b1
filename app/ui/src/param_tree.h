// The parameter tree of the result pages: one row per parameter with its children nested below, the
// name in the first column and the value text, coloured by its status against the pass grade, in the
// second; arrays of doubles below a parameter are small line charts. Focusing a row asks the main
// window, through callbacks, to mark the parameter's location on the camera image.
//
// The rows hold copies of the parameter records; their child pointers still lead into the code's
// parameter list, which the owner must keep alive until it clears the tree or adds another code.
// Main thread only.
#pragma once

#include <hbx/param_tree.h>

#include <QColor>
#include <QLineF>
#include <QModelIndex>
#include <QObject>
#include <QPointF>
#include <QPolygon>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemModel;
class QTreeView;

namespace hbx::ui {

class FrmSettings;

// Filled by the main window; any may be left empty. Locations are image pixels.
struct ParamTreeCallbacks {
    // Removes earlier marks and redraws the code outlines.
    std::function<void()> ClearMarks;
    std::function<void(const QPolygon& quad, const QColor& colour)> MarkQuad;
    std::function<void(const QPointF& centre, double radius, const QColor& colour)> MarkCircle;
    std::function<void(const QLineF& line, double width, const QColor& colour)> MarkLine;
};

class ParamTreeModel;
struct ParamTreeBranch;

class ParamTree : public QObject {
    Q_OBJECT

public:
    // Binds to tree (not owned, outlives this object): sets its model and delegate, and empties it.
    // The settings give the status colours and the measurement system at the moment a row is shown.
    ParamTree(QTreeView& tree, const FrmSettings& settings, ParamTreeCallbacks callbacks = {});
    ~ParamTree() override;
    ParamTree(const ParamTree&) = delete;
    ParamTree& operator=(const ParamTree&) = delete;

    // Empties the tree; ModulesParam goes, PassGrade and MarkSize return to -1.
    void Clear();
    // Adds param with all its descendants at the top level (an array of doubles there is not shown).
    void AddParams(const hbx_param& param);
    // Suspend and resume painting around a batch of AddParams.
    void BeginUpdate();
    void EndUpdate();
    // The marks of a row: clears earlier marks, marks the row's location and its children's, or,
    // when none of them has a location, every module for the row's identifier.
    void MarkParam(const QModelIndex& index);

    // The hint of a cell: its text when the text does not fit the cell, else empty.
    QString HintAt(const QModelIndex& index) const;
    bool IsChartRow(const QModelIndex& index) const;
    // The height of a chart row: 50 pixels at 96 dots per inch, scaled to the tree's.
    int ChartRowHeight() const;
    QAbstractItemModel& Model() const;

    // The code's modules list (its children one per module, each with the module's own parameters);
    // its pointers lead into the code's parameter list.
    std::optional<hbx_param> ModulesParam;
    double PassGrade = -1.0;
    // The aperture diameter in image pixels, -1 when the code is not graded: circles are marked with
    // half of it as radius, lines with it as width.
    double MarkSize = -1.0;

signals:
    // A chart row of a scan (instance above 0) was double-clicked on its value.
    void ProfileRequested(int scan);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool MarkBranch(const ParamTreeBranch& branch) const;
    void MarkModule(const hbx_param& module, int32_t id) const;
    bool MarkLocation(const hbx_param& param, const QColor& colour) const;

    QTreeView& tree_;
    const FrmSettings& settings_;
    ParamTreeCallbacks callbacks_;
    std::unique_ptr<ParamTreeModel> model_;
};

} // namespace hbx::ui

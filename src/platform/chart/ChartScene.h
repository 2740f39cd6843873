#pragma once
// The scene: everything a paint draws, worked out before any pixel is
// touched, and how two scenes differ. Two equal scenes paint the same
// pixels, so a change that leaves the scene as it was needs no repaint.
// Equality is defaulted on every part: a field added is compared without
// anyone having to remember it.
#include "ChartLayout.h"
#include "CurvePath.h"

#include "platform/rtl/Graphics.h"

#include <QColor>
#include <QFont>
#include <QRegion>
#include <QString>

#include <optional>
#include <span>
#include <vector>

class QWidget;

namespace vcl::chart {

class ChartText;

struct Colours {
    QColor background, ink, grid, frame, axis, legendBase, legendText;
    QColor greyed, legendTrack; // a hidden curve's entry; the legend's scroll bar behind its thumb
    bool operator==(const Colours&) const = default;
};

// A curve as its legend entry shows it.
struct CurveLook {
    QColor color;
    QString title; // only for entries in view, elided to fit
    bool shown = true;
    bool operator==(const CurveLook&) const = default;
};

// The readout under the pointer: a thin line down its pixel column and a
// label beside it, one line a curve in that curve's colour. On screen only.
struct ReadoutLook {
    struct Line {
        QString text;
        QColor color;
        bool operator==(const Line&) const = default;
    };
    QRect line;  // one pixel wide, down the back wall
    QRect label; // its box, text inside by a gap
    std::vector<Line> lines;
    bool operator==(const ReadoutLook&) const = default;
};

// A statistics entry as the line under the plot shows it.
struct StatisticsLook {
    QPoint at;
    QColor color;
    QString text;
    bool operator==(const StatisticsLook&) const = default;
};

struct Scene {
    // Everything but where the ticks fall and the curves' shapes: a change
    // here repaints the whole chart. The axis maps are left out: the ranges
    // move with every point added, the pixels they give mostly do not.
    struct Around {
        QRect bounds;
        double scale = 1;
        QFont font; // the widget's
        Boxes box;
        std::vector<QString> xLabels, yLabels; // one a tick, so they count the ticks too
        std::vector<QString> title;            // empty when hidden
        Colours colours;
        std::optional<QColor> wall; // none when the wall is clear
        std::vector<CurveLook> curves;
        int legendFocus = -1; // the entry the keyboard acts on, marked while the chart has the focus
        bool operator==(const Around&) const = default;
    };
    // What moves as points arrive: a change here repaints only the pixels
    // it can have changed.
    struct Moving {
        std::vector<int> xTickAt, yTickAt; // device pixel of each tick
        std::vector<CurveShapes> curves;   // as Around::curves; empty for a hidden one
        // Their values change with every point; their line's box is Around's.
        std::vector<StatisticsLook> statistics;
        bool operator==(const Moving&) const = default;
    };
    Around around;
    Moving moving;
    // Moved by the pointer, not by points: a change repaints its old and
    // new rectangles alone.
    std::optional<ReadoutLook> readout;
    bool operator==(const Scene&) const = default;

    // The device pixels where a paint of this scene can differ from one of
    // `before`, in a few rectangles (empty when none); none when it differs
    // around the moving parts, or over most of the chart, and is best
    // painted whole.
    std::optional<QRegion> ChangedFrom(const Scene& before, ChartText& text) const;
};

// What a scene is made from besides the layout's input.
struct SceneInput {
    LayoutInput layout;
    const QWidget* context = nullptr; // its palette and system colours; the application's when null
    std::span<TChartSeries* const> series;
    std::vector<QString> title; // lines shown
    TColor background = clBtnFace;
    std::optional<TColor> wall; // none when clear
    PathMode mode = PathMode::Decimated;
    int legendFocus = -1; // the keyboard's entry to mark, -1 for none
    std::optional<QPoint> readoutAt; // the readout's device pixel; shown only on the back wall
};

// With memos (one per series, kept by the caller from one scene to the
// next), the curves cost what changed since the last scene.
Scene BuildScene(const SceneInput& in, ChartText& text, std::vector<ColumnMemo>* memos = nullptr);

// What the rooms that show the chart are handed of it: its scene for given
// bounds, and the texts they are measured and drawn with.
class SceneSource {
public:
    // On screen the scene holds the keyboard's mark in the legend as well.
    virtual Scene MakeScene(const QRect& bounds, double scale, PathMode mode, std::vector<ColumnMemo>* memos,
                            bool screen) const = 0;
    virtual ChartText& Text() const = 0;

protected:
    ~SceneSource() = default;
};

} // namespace vcl::chart

#pragma once
// TChart: a flat line chart painted with QPainter. It scales its axes from
// the data on every paint, draws each series as a 1-pixel aliased polyline,
// and lets the user zoom (left drag), scroll (right drag) and undo the zoom
// (left drag towards the upper left).
//
// Long curves cost the same to paint as short ones: per pixel column only the
// first, lowest, highest and last point are drawn, found through the series'
// min/max pyramid. For a 1-pixel aliased line that is exactly the picture of
// every point.
#include "AxisScale.h"
#include "ChartScene.h"
#include "ChartView.h"

#include "platform/forms/Controls.h"
#include "platform/series/Series.h"

#include <QImage>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace vcl {

namespace chart {
class ChartLook;
class ChartText;
class ChartWidget;
}

enum class TBrushStyle { bsSolid, bsClear };

// The chart's settings are plain values, read and set whole through the
// chart (SetTitle, SetLeftAxis, ...), whose setters repaint.
struct TChartBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
    friend bool operator==(const TChartBrush&, const TChartBrush&) = default;
};

// The plot area's background; bsClear leaves the chart's own colour showing.
struct TChartWall {
    TChartBrush Brush;
    friend bool operator==(const TChartWall&, const TChartWall&) = default;
};

struct TChartTitle {
    StringList Text; // one line each
    bool Visible = true;
    friend bool operator==(const TChartTitle&, const TChartTitle&) = default;
};

struct TChartLegend {
    bool Visible = true;
    friend bool operator==(const TChartLegend&, const TChartLegend&) = default;
};

// A command the form adds to the chart's menu, after the chart's own; the
// chart knows nothing of what it does.
struct TChartMenuItem {
    String Text;
    String Hint; // what it does, for assistive tools
    bool Enabled = true;
    std::function<void()> OnClick;
    String Shortcut; // a key sequence ("End") that runs it while the chart has the focus; empty: none
    // A mark beside it, on or off: one choice of several, or a setting. None when empty.
    std::optional<bool> Checked = {};
    // When set, choosing it asks for a whole number from 1 (AskFrom shown
    // first) with this prompt, and gives it to OnNumber instead of OnClick.
    String Ask = {};
    long AskFrom = 1;
    std::function<void(long)> OnNumber = {};
    // Shown in a submenu of this title, which items naming it share in the
    // order they come; assistive tools name the item "<Submenu>: <text>"
    // ("Vertical axis: logarithmic").
    // Empty: in the menu itself.
    String Submenu = {};
    // Items of one submenu naming the same group are one choice of several:
    // radio items, one marked at most.
    String Group = {};
};

// The component: its settings (what the form sets), its series, zoom and
// scroll, and what assistive tools hear. It lays itself out and makes its
// scene from these; the look (ChartLook) shows and repaints that scene,
// painting (ChartPaint) draws it, and export (ChartExport) keeps it.
class TChart : public TWinControl, private chart::SceneSource {
    VCL_CLASS(TChart, TWinControl)

    explicit TChart(TOwner owner);
    ~TChart() override;

    // Each setter repaints once the turn is over, if the picture changed;
    // SetTitle also gives assistive tools the new name.
    const TChartTitle& Title() const { return title_; }
    void SetTitle(const TChartTitle& title);
    const TChartWall& BackWall() const { return backWall_; }
    void SetBackWall(const TChartWall& wall);
    const TChartAxis& LeftAxis() const { return view_.Left; }
    void SetLeftAxis(const TChartAxis& axis);
    const TChartAxis& BottomAxis() const { return view_.Bottom; }
    void SetBottomAxis(const TChartAxis& axis);
    const TChartLegend& Legend() const { return legend_; }
    void SetLegend(const TChartLegend& legend);
    bool View3D() const { return view3D_; }
    void SetView3D(bool on);
    TColor Color() const { return color_; } // the chart's background
    void SetColor(TColor color);
    // A line under the plot with each shown curve's minimum, maximum, mean
    // and last value over the bottom axis' range, in its colour; screen
    // readers hear the same in the description.
    bool Statistics() const { return statistics_; }
    void SetStatistics(bool on);

    int SeriesCount() const { return static_cast<int>(series_.size()); }
    TChartSeries* Series(int index) const { return series_.at(static_cast<std::size_t>(index)); }

    // The ranges the next paint draws: from the axis settings and the data,
    // widened to a non-empty span when the data alone would give none.
    AxisRange LeftRange() const;
    AxisRange BottomRange() const;

    // Zoom and scroll in axis units. The first of them since the last undo
    // remembers both axes' settings; UndoZoom puts them back as they were.
    // A scroll moves a logarithmic axis by `dy` decades.
    void ZoomTo(AxisRange bottom, AxisRange left);
    void ScrollBy(double dx, double dy);
    void UndoZoom();
    bool Zoomed() const { return view_.Zoomed(); }
    // Run after a zoom, a scroll or its undo changed the view.
    void SetOnViewChanged(std::function<void()> hook) { viewChanged_ = std::move(hook); }

    // Everything zooming and scrolling change, as a value.
    using TView = TChartView;
    TView View() const { return view_; }
    void SetView(const TView& view);

    // The same, in device pixels of a chart painted into `bounds` at `scale`
    // (what the mouse does). A zoom takes the part of `area` on the plot,
    // which ZoomArea tells; nothing when none of it is, or when either span
    // would be narrower than a billionth of its values.
    QRect ZoomArea(const QRect& bounds, double scale, const QRect& area) const;
    void ZoomToPixels(const QRect& bounds, double scale, const QRect& area);
    void ScrollByPixels(const QRect& bounds, double scale, int dx, int dy);

    // Tells the chart something it draws may have changed. Once the event
    // loop's turn is over it repaints, if the picture differs from the one
    // on screen; any number of changes before share that one look.
    void Invalidate();
    // Looks now at what the turn changed instead of at its end: for a
    // handler whose changes are the turn's last, a pass of the event loop
    // sooner on screen.
    void LookNow();
    // At most this many looks a second (0: one a turn), for a chart fed
    // faster than a screen shows frames.
    void SetMostFramesASecond(int frames);

    enum class TDrawMode {
        Decimated,  // per pixel column first/min/max/last: what the screen uses
        EveryPoint, // a segment between every pair of points: the reference
    };
    // Paints the whole chart into `bounds` with one unit per device pixel;
    // `scale` (the device pixel ratio) enlarges text, margins and ticks.
    // Into an image of the widget's size times its device pixel ratio, at
    // that ratio, it gives exactly the picture on screen.
    void PaintTo(QPainter& painter, const QRect& bounds, double scale = 1,
                 TDrawMode mode = TDrawMode::Decimated) const;
    // Exactly what the chart shows on screen, in device pixels: its size
    // times the screen's scale, painted as the window paints it; what only
    // the screen shows (the keyboard's mark in the legend, the readout) left out.
    QImage Picture() const;
    // The chart's own menu and shortcuts act through these. Saving writes a
    // temporary file beside the target and renames it over, so a failed save
    // leaves no partial file and the old one as it was; it raises
    // EFCreateError naming the file and the system's reason.
    void CopyPicture() const;
    void SavePicture(const String& path) const; // PNG
    void SaveData(const String& path) const;    // CSV: "x,y" (or "time,y"), then every point, read back the same

    // The form's own commands, shown after the chart's in its menu and run
    // as those are, by assistive tools too; set whole, as the form's state changes.
    const std::vector<TChartMenuItem>& MenuItems() const { return menuItems_; }
    void SetMenuItems(std::vector<TChartMenuItem> items);
    // What the form says of its input (a connection refused, reading
    // paused), which screen readers hear at the end of the description;
    // empty for none. Drawn nowhere: the form puts it in the title too.
    const String& SpokenNote() const { return spokenNote_; }
    void SetSpokenNote(const String& note);

    // The plot area (axis lines on its left and bottom edge) PaintTo uses.
    QRect PlotRect(const QRect& bounds, double scale = 1) const;
    // The back wall the curves are drawn on: the plot, shifted in 3D.
    QRect WallRect(const QRect& bounds, double scale = 1) const;

    // The readout: a line down the pixel column at `at` (device pixels of
    // the widget) and a label with what that column holds of each shown
    // curve, shown while `at` lies on the back wall (a point off it is taken
    // as none); none hides it. On screen only: the picture and saved data
    // leave it out. Screen readers hear it at the end of the description.
    std::optional<QPoint> ReadoutAt() const { return readoutAt_; }
    void SetReadoutAt(std::optional<QPoint> at);

    // The legend: one entry per series, hidden ones greyed, never over a
    // third of the chart's width nor below the plot. Entries past what fits
    // (a few dozen at the usual size; nothing is ever dropped, however many)
    // scroll: with the mouse wheel over it, and to keep the focused one in
    // view. The entry of series `index` in a chart painted into `bounds`, or
    // empty when the legend is hidden or has it scrolled out of view.
    QRect LegendItemRect(const QRect& bounds, double scale, int index) const;
    // The series whose entry holds `at`; -1 for none.
    int LegendItemAt(const QRect& bounds, double scale, QPoint at) const;
    // The legend's box, empty when it is hidden.
    QRect LegendRect(const QRect& bounds, double scale) const;
    // The statistics' lines under the plot, empty when they are hidden.
    QRect StatisticsRect(const QRect& bounds, double scale) const;
    // Shows or hides series `index`, as a click on its entry does.
    void ToggleSeries(int index);
    // The entry the keyboard acts on (Up, Down, Space on the focused chart);
    // -1 with no series.
    int FocusedLegendItem() const;
    // Makes entry `index` the keyboard's and scrolls it into view.
    void FocusLegendItem(int index, const QRect& bounds, double scale);
    // Scrolls the legend by whole rows, as far as it goes.
    void ScrollLegend(int rows, const QRect& bounds, double scale);

    // For screen readers: how many points, the last value, the vertical range;
    // the legend's entries are its children, check boxes named by the titles.
    QAccessible::Role AccessibleRole() const override { return QAccessible::Chart; }
    String AccessibleDescription() const override;
    int AccessibleChildCount() const override;
    QAccessibleInterface* AccessibleChild(int index) const override;
    // The menu's items, run as the menu runs them.
    QList<QAction*> AccessibleActions() const override;

    // Tab reaches the chart, at its TabOrder, exactly while the legend shows
    // entries: there Up, Down and Space work it. Otherwise only a TabStop
    // set on it puts it there.
    bool InTabChain() const override;

    // A series placed on the chart, or taken off or freed.
    void Notification(TComponent& component, TOperation operation) override;

protected:
    // The title's lines, for assistive tools.
    String ShownName() const override;

private:
    chart::LayoutInput LayoutInputOf(const QRect& bounds, double scale) const;
    chart::Layout Layout(const QRect& bounds, double scale) const;
    // What the look and export are handed.
    chart::Scene MakeScene(const QRect& bounds, double scale, chart::PathMode mode,
                           std::vector<chart::ColumnMemo>* memos, bool screen) const override;
    chart::ChartText& Text() const override;
    const chart::SceneSource& AsSource() const { return *this; }
    void SeriesChanged();
    void Settle(); // at each look: what screen readers must hear of the turn
    // The left axis as drawn: its values, or on a logarithmic axis their logarithms.
    AxisRange DrawnLeftRange() const { return view_.DrawnLeftRange(series_); }
    void MoveView(const TView& to); // a zoom, a scroll or its undo
    void SyncLogarithmic(); // the series keep logarithms exactly while the left axis is logarithmic
    void ViewMoved(); // after a zoom, a scroll or its undo
    void AnnounceVisibility();
    QString SpokenReadout() const; // empty while none shows

    TChartTitle title_;
    TChartWall backWall_;
    TView view_;
    TChartLegend legend_;
    bool view3D_ = true;
    TColor color_ = clBtnFace;
    bool statistics_ = false;

    std::vector<TChartSeries*> series_;
    std::vector<TChartMenuItem> menuItems_;
    String spokenNote_;
    std::function<void()> viewChanged_;
    int legendFirst_ = 0; // the legend's first entry in view
    int legendFocus_ = 0; // the entry the keyboard acts on
    std::vector<bool> announced_; // each series shown, as assistive tools last heard
    bool pointsChanged_ = false;  // the next look has news for screen readers: points or the view changed
    std::optional<QPoint> readoutAt_;
    bool readoutMoved_ = false;                              // screen readers hear of it with the next look
    mutable std::unique_ptr<chart::ChartText> text_;          // fonts and laid-out texts, made on first paint
    std::unique_ptr<chart::ChartLook> look_;
    QPointer<chart::ChartWidget> screen_; // the widget, as the chart made it
};

// Makes TChart and TLineSeries known to the form loader.
void RegisterChartClasses();

} // namespace vcl

// Several curves on one chart: each in its own colour, shown or hidden from
// the legend by mouse, keyboard or assistive tools, the axes spanning what
// shows, and the legend kept to its share of the chart however many there are.
#include "ChartTestSupport.h"

#include "platform/chart/CurveColors.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QBackingStore>
#include <QKeyEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace vcl {
namespace {

using test::Difference;
using test::EndTurn;
using test::ShownChart;

TEST(CurveColors, FirstIsTheRedOfOneCurveAndTheRestDifferUntilTheyRepeat)
{
    EXPECT_EQ(CurveColor(0), clRed);
    std::set<TColor> seen;
    for (std::size_t i = 0; i < CurvePalette.size(); ++i) {
        EXPECT_FALSE(IsSystemColor(CurveColor(i)));
        EXPECT_TRUE(seen.insert(CurveColor(i)).second) << "entry " << i << " repeats an earlier one";
    }
    EXPECT_GE(seen.size(), 6u);
    EXPECT_EQ(CurveColor(CurvePalette.size()), CurveColor(0));
    EXPECT_EQ(CurveColor(2 * CurvePalette.size() + 3), CurveColor(3));
}

QRgb Rgb(TColor c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }

int CountOf(const QImage& image, const QRect& area, QRgb colour)
{
    int n = 0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// The darkest pixel's lightness in `area`: the ink of a text drawn there.
int Darkest(const QImage& image, const QRect& area)
{
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// The stored chart on screen with its legend shown and curves added beside
// its own, each in the next palette colour.
class LegendTest : public ::testing::Test, public ShownChart {
protected:
    LegendTest() { chart.SetLegend({.Visible = true}); }

    // n curves in all, each a flat line at its own height.
    void MakeCurves(int n)
    {
        for (int i = chart.SeriesCount(); i < n; ++i)
            AddCurve(std::vector<double>(25, 100 + i), "curve " + std::to_string(i));
    }

    static QRect Bounds() { return {0, 0, 400, 250}; }
    QRect Item(int i) const { return chart.LegendItemRect(Bounds(), 1, i); }
    QRect Legend() const
    {
        QRect all;
        for (int i = 0; i < chart.SeriesCount(); ++i)
            all |= Item(i);
        return all;
    }

    // What the window's backing store holds where the chart is.
    QImage OnScreen() const
    {
        QWidget* w = chart.Widget();
        const auto* store = static_cast<const QImage*>(w->backingStore()->paintDevice());
        return store->copy(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size())).convertToFormat(QImage::Format_RGB32);
    }

    void Focus()
    {
        QApplication::setActiveWindow(&form);
        chart.Widget()->setFocus();
        EndTurn();
        ASSERT_TRUE(chart.Widget()->hasFocus());
    }

    void Key(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(chart.Widget(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(chart.Widget(), &release);
    }

    void Wheel(QPoint at, int notches)
    {
        QWheelEvent e(QPointF(at), QPointF(chart.Widget()->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart.Widget(), &e);
    }
};

// A falling line over a rising one: both in their colours, and where they
// cross the later one's pixels lie on top.
TEST_F(LegendTest, CrossingCurvesEachShowInTheirColourTheLaterOnTop)
{
    series.Clear();
    std::vector<double> rising, falling;
    for (int i = 0; i < 25; ++i) {
        rising.push_back(10 * i);
        falling.push_back(240 - 10 * i);
    }
    series.AddValues(rising.data(), rising.size());
    TLineSeries& later = AddCurve(falling, "falling");
    const QRgb first = Rgb(CurveColor(0)), second = Rgb(CurveColor(1));
    const QRect plot = chart.PlotRect(Bounds());

    later.SetVisible(false);
    const QImage alone = Render();
    later.SetVisible(true);
    series.SetVisible(false);
    const QImage laterAlone = Render();
    series.SetVisible(true);
    const QImage both = Render();

    EXPECT_GT(CountOf(both, plot, first), 50);
    EXPECT_GT(CountOf(both, plot, second), 50);
    int shared = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int x = plot.left(); x <= plot.right(); ++x)
            if (alone.pixel(x, y) == first && laterAlone.pixel(x, y) == second) {
                ++shared;
                EXPECT_EQ(both.pixel(x, y), second) << "at " << x << "," << y;
            }
    EXPECT_GT(shared, 0);
}

TEST_F(LegendTest, AHiddenCurveIsNotDrawnAndTheAxesSpanWhatShows)
{
    TLineSeries& high = AddCurve(std::vector<double>(40, 1000), "high");
    const QRgb colour = Rgb(high.SeriesColor());
    const QRect plot = chart.PlotRect(Bounds());
    EXPECT_GE(chart.LeftRange().Max, 1000);
    EXPECT_GE(chart.BottomRange().Max, 39);

    high.SetVisible(false);
    EXPECT_LT(chart.LeftRange().Max, 200); // the stored samples reach 145
    EXPECT_LE(chart.BottomRange().Max, 24);
    EXPECT_EQ(CountOf(Render(), chart.PlotRect(Bounds()), colour), 0);

    // All hidden: the axes as with no data, and nothing drawn.
    series.SetVisible(false);
    EXPECT_EQ(chart.LeftRange().Min, 0);
    EXPECT_EQ(CountOf(Render(), plot, Rgb(series.SeriesColor())), 0);
}

// A shown entry has its curve's colour as a swatch and dark text; a hidden
// one keeps its place, without the colour, its text greyed.
TEST_F(LegendTest, EntriesShowTheirColourAndAHiddenOneIsGreyed)
{
    AddCurve({5, 6, 7}, "second");
    TLineSeries& third = AddCurve({5, 6, 7}, "third");
    third.SetVisible(false);
    const QImage image = Render();
    const QRect plot = chart.PlotRect(Bounds());
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(Item(i).isEmpty()) << i;
        EXPECT_GT(Item(i).left(), plot.right()) << i;
    }
    EXPECT_GT(CountOf(image, Item(0), Rgb(CurveColor(0))), 10);
    EXPECT_GT(CountOf(image, Item(1), Rgb(CurveColor(1))), 10);
    EXPECT_EQ(CountOf(image, Item(2), Rgb(CurveColor(2))), 0);
    EXPECT_LT(Darkest(image, Item(1)), 60);
    EXPECT_GT(Darkest(image, Item(2)), 80);

    // A long title is cut: the legend keeps to a third of the width.
    third.SetTitle(std::string(300, 'w'));
    EXPECT_LE(Legend().width(), 400 / 3);
    EXPECT_GT(chart.PlotRect(Bounds()).width(), 400 / 2);
}

struct ManyCase {
    int curves;
};

void PrintTo(const ManyCase& c, std::ostream* os) { *os << c.curves; }

class ManyCurves : public LegendTest, public ::testing::WithParamInterface<ManyCase> {};

// Past what fits the legend scrolls: bounded, the plot still drawn, and
// every entry reachable by the wheel and the keyboard.
TEST_P(ManyCurves, LegendStaysBoundedScrollsAndDropsNothing)
{
    const int n = GetParam().curves;
    MakeCurves(n);
    const QRect plot = chart.PlotRect(Bounds());
    const QRect legend = Legend();
    EXPECT_LE(legend.width(), 400 / 3 + 2);
    EXPECT_GE(legend.top(), plot.top());
    EXPECT_LE(legend.bottom(), plot.bottom());
    EXPECT_GT(plot.width(), 400 / 2);
    EXPECT_GT(plot.height(), 100);
    const QImage image = Render();
    int coloured = 0;
    for (std::size_t i = 0; i < CurvePalette.size(); ++i)
        coloured += CountOf(image, plot.adjusted(1, 0, 0, -1), Rgb(CurveColor(i)));
    EXPECT_GT(coloured, 200) << "the plot shows its curves";

    EXPECT_FALSE(Item(0).isEmpty());
    EXPECT_TRUE(Item(n - 1).isEmpty());
    Wheel(legend.center(), -n); // down, far past the end
    EXPECT_TRUE(Item(0).isEmpty());
    EXPECT_FALSE(Item(n - 1).isEmpty());
    Wheel(plot.center(), 3 * n); // over the plot the wheel leaves the legend
    EXPECT_FALSE(Item(n - 1).isEmpty());
    Wheel(legend.center(), n);
    EXPECT_FALSE(Item(0).isEmpty());

    Focus();
    for (int i = 0; i < n + 3; ++i)
        Key(Qt::Key_Down);
    EXPECT_FALSE(Item(n - 1).isEmpty()) << "the focused entry is kept in view";
    Key(Qt::Key_Space);
    EXPECT_FALSE(chart.Series(n - 1)->Visible());
}

INSTANTIATE_TEST_SUITE_P(Counts, ManyCurves, ::testing::Values(ManyCase{65}, ManyCase{300}),
                         [](const auto& info) { return std::to_string(info.param.curves); });

// A click on an entry toggles its curve, and the screen follows; a drag
// from the legend neither toggles nor zooms nor undoes a zoom.
TEST_F(LegendTest, AClickTogglesADragFromTheLegendDoesNothing)
{
    TLineSeries& second = AddCurve({90, 150, 120}, "second");
    EndTurn();
    const QPoint entry = Item(1).center();
    Click(Qt::LeftButton, entry);
    EXPECT_FALSE(second.Visible());
    EXPECT_TRUE(series.Visible());
    EXPECT_TRUE(chart.Widget()->hasFocus() || !form.isActiveWindow());
    chart.Widget()->clearFocus();
    EndTurn();
    EXPECT_EQ(Difference(OnScreen(), chart.Picture()), "");
    Click(Qt::LeftButton, entry);
    EXPECT_TRUE(second.Visible());

    const TChart::TView before = chart.View();
    Drag(Qt::LeftButton, entry, entry + QPoint(60, 40));
    Drag(Qt::LeftButton, entry, entry + QPoint(-200, -40));
    Drag(Qt::LeftButton, entry, Item(0).center()); // ends on another entry
    EXPECT_TRUE(second.Visible());
    EXPECT_TRUE(series.Visible());
    EXPECT_EQ(chart.View(), before);

    // Zoomed, a drag towards the upper left from the legend leaves the zoom.
    Drag(Qt::LeftButton, {100, 60}, {200, 150});
    ASSERT_TRUE(chart.Zoomed());
    const TChart::TView zoomed = chart.View();
    Drag(Qt::LeftButton, entry, entry - QPoint(100, 30));
    EXPECT_EQ(chart.View(), zoomed);
    chart.Widget()->clearFocus(); // the legend's mark is the screen's alone
    EndTurn();
    EXPECT_EQ(Difference(Shown(), Render()), "") << "no band left";
}

// Up and Down move a mark through the entries, Space toggles the marked
// curve; Left and Right are not the legend's but the readout's.
TEST_F(LegendTest, KeysStepThroughTheEntriesAndSpaceToggles)
{
    TLineSeries& second = AddCurve({1, 2}, "second");
    TLineSeries& third = AddCurve({1, 2}, "third");
    Focus();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Left);
    Key(Qt::Key_Right);
    EXPECT_TRUE(chart.ReadoutAt());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(chart.ReadoutAt());
    Key(Qt::Key_Space);
    EXPECT_FALSE(third.Visible());
    Key(Qt::Key_Up);
    Key(Qt::Key_Space);
    EXPECT_FALSE(second.Visible());
    Key(Qt::Key_Up);
    Key(Qt::Key_Up); // stays on the first
    Key(Qt::Key_Space);
    EXPECT_FALSE(series.Visible());
    Key(Qt::Key_Space);
    EXPECT_TRUE(series.Visible());

    // The mark shows on screen only, round the focused entry.
    EndTurn();
    const QImage screen = OnScreen();
    const QImage picture = chart.Picture();
    QRect marked;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (screen.pixel(x, y) != picture.pixel(x, y))
                marked |= QRect(x, y, 1, 1);
    EXPECT_FALSE(marked.isEmpty());
    EXPECT_TRUE(Item(0).contains(marked)) << "marked " << marked.x() << "," << marked.y();
    chart.Widget()->clearFocus();
    EndTurn();
    EXPECT_EQ(Difference(OnScreen(), chart.Picture()), "");

    // Without a legend the keys are not the chart's.
    chart.SetLegend({.Visible = false});
    Focus();
    Key(Qt::Key_Space);
    EXPECT_TRUE(series.Visible());
}

// Tab reaches the chart only while the legend lists curves, and a click
// elsewhere on the chart never takes the focus from the entry box.
TEST_F(LegendTest, TabReachesTheChartExactlyWhileTheLegendShowsEntries)
{
    const struct {
        const char* what;
        bool legend;
        bool curves;
        Qt::FocusPolicy policy;
    } cases[] = {
        {"legend with curves", true, true, Qt::TabFocus},
        {"curves without legend", false, true, Qt::NoFocus},
        {"legend without curves", true, false, Qt::NoFocus}, // the curve taken off for good
    };
    for (const auto& c : cases) {
        chart.SetLegend({.Visible = c.legend});
        if (!c.curves)
            series.SetParentChart(nullptr);
        EXPECT_EQ(chart.Widget()->focusPolicy(), c.policy) << c.what;
        EXPECT_EQ(chart.InTabChain(), c.policy != Qt::NoFocus) << c.what;
    }
    AddCurve({1}, "back");
    EXPECT_EQ(chart.Widget()->focusPolicy(), Qt::TabFocus) << "a curve added to a shown legend";
}

// The legend going while the chart has the focus takes the focus with it:
// the keys left would do nothing and nothing would show where they went.
TEST_F(LegendTest, AFocusedChartWhoseLegendGoesGivesUpTheFocus)
{
    Focus();
    chart.SetLegend({.Visible = false});
    EndTurn();
    EXPECT_FALSE(chart.Widget()->hasFocus());
}

// Focused by Tab, the mark shows round the keyboard's entry, brought into
// view however far the wheel scrolled the legend away from it.
TEST_F(LegendTest, FocusMarksTheKeyboardsEntryInView)
{
    MakeCurves(60);
    Focus();
    chart.Widget()->clearFocus();
    Wheel(Item(0).center(), -10);
    ASSERT_TRUE(Item(0).isEmpty()) << "scrolled out of view";
    QApplication::setActiveWindow(&form);
    chart.Widget()->setFocus(Qt::TabFocusReason);
    EndTurn();
    EXPECT_FALSE(Item(0).isEmpty());
    EXPECT_NE(Difference(OnScreen(), chart.Picture()), "") << "the mark shows";
}

// As in the program, assistive tools are served before any window shows.
class AccessibleLegend : public LegendTest {
protected:
    static void SetUpTestSuite() { InstallAccessibility(); }
};

TEST_F(AccessibleLegend, EntriesAreCheckBoxesForAssistiveTools)
{
    TLineSeries& second = AddCurve({1, 2}, "second");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chart.Widget());
    ASSERT_TRUE(a);
    ASSERT_EQ(a->role(), QAccessible::Chart);
    ASSERT_EQ(a->childCount(), 2);
    const char* titles[] = {"LineSeries1", "second"};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface* e = a->child(i);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->text(QAccessible::Name).toStdString(), titles[i]);
        EXPECT_EQ(e->role(), QAccessible::CheckBox);
        EXPECT_TRUE(e->state().checkable);
        EXPECT_TRUE(e->state().checked);
        EXPECT_EQ(a->indexOfChild(e), i);
        EXPECT_EQ(e->parent(), a);
        const QRect onScreen = e->rect();
        EXPECT_TRUE(QRect(chart.Widget()->mapToGlobal(QPoint(0, 0)), chart.Widget()->size()).contains(onScreen));
        EXPECT_EQ(a->childAt(onScreen.center().x(), onScreen.center().y()), e);
    }
    QAccessibleActionInterface* action = a->child(1)->actionInterface();
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    action->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(second.Visible());
    EXPECT_FALSE(a->child(1)->state().checked);
    second.SetVisible(true);
    EXPECT_TRUE(a->child(1)->state().checked);

    chart.SetLegend({.Visible = false});
    EXPECT_EQ(a->childCount(), 0);
}

// Copy and Save picture paint the legend too: the picture is the screen.
TEST_F(LegendTest, ThePictureHoldsTheLegend)
{
    TLineSeries& second = AddCurve({90, 150, 120}, "second");
    second.SetVisible(false);
    EndTurn();
    chart.Widget()->clearFocus(); // the window gave its only Tab stop the focus; the mark is the screen's alone
    EndTurn();
    const QImage picture = chart.Picture();
    EXPECT_EQ(Difference(OnScreen(), picture), "");
    EXPECT_GT(CountOf(picture, Item(0), Rgb(CurveColor(0))), 10);
}

} // namespace
} // namespace vcl

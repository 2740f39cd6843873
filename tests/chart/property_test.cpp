// Every stored setting of the chart and its series, written through its
// entry in the registered tables, which is the class's own setter: a write
// that changes the picture repaints, one that does not costs no paint.
#include "ChartTestSupport.h"

#include "platform/rtl/ClassTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace vcl {
namespace {

using test::Difference;
using test::EndTurn;
using test::PaintCounter;
using test::ShownChart;

class PropertyScreen : public ShownChart {
public:
    PropertyScreen() { chart.Widget()->installEventFilter(&counter); }

    // Writes `path` on the series when it is the series' own, else on the
    // chart (whose inherited Visible is the control's, not the series').
    void Write(const std::string& path, const PropValue& value)
    {
        const std::vector<String> own = PropertyPaths(TChartSeries::Class().properties);
        if (auto set = TChart::Class().FindProperty(path); set && std::find(own.begin(), own.end(), path) == own.end())
            return set(chart, value);
        auto set = TLineSeries::Class().FindProperty(path);
        ASSERT_TRUE(set) << "no property " << path;
        set(series, value);
    }

    PaintCounter counter;
};

struct Row {
    const char* path;
    PropValue value;
    bool alters;                                  // the picture changes
    std::function<void(PropertyScreen&)> prepare = {}; // from the stored chart
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.path; }

void Solid(PropertyScreen& t) { t.Write("BackWall.Brush.Style", Ident{"bsSolid"}); }
void LegendShown(PropertyScreen& t) { t.Write("Legend.Visible", Ident{"True"}); }
void FixedLeftMaximum(PropertyScreen& t) { t.Write("LeftAxis.AutomaticMaximum", Ident{"False"}); }
// The bottom axis taken off the data step by step: each flag alone frees only
// its end, and the whole axis flag overrides both.
void BothEndsFixed(PropertyScreen& t)
{
    t.Write("BottomAxis.AutomaticMinimum", Ident{"False"});
    t.Write("BottomAxis.AutomaticMaximum", Ident{"False"});
}
void ManualBottom(PropertyScreen& t) { t.Write("BottomAxis.Automatic", Ident{"False"}); }
void ManualBottomFrom5(PropertyScreen& t)
{
    ManualBottom(t);
    t.Write("BottomAxis.Minimum", std::int64_t{5});
}
void ManualBottomFixedEnds(PropertyScreen& t)
{
    ManualBottom(t);
    BothEndsFixed(t);
}

// The stored chart: a white wall left clear, left axis fixed at 0 below and
// automatic above, bottom axis automatic, no legend, flat, the title shown.
const Row rows[] = {
    {"Color", Ident{"clWhite"}, true},
    {"View3D", Ident{"True"}, true},
    {"Statistics", Ident{"True"}, true},
    {"Title.Text.Strings", StringList{"Another"}, true},
    {"Title.Visible", Ident{"False"}, true},
    {"BackWall.Brush.Color", Ident{"clBlue"}, true, Solid},
    {"BackWall.Brush.Style", Ident{"bsSolid"}, true},
    {"LeftAxis.Automatic", Ident{"True"}, true},
    {"LeftAxis.AutomaticMinimum", Ident{"True"}, true},
    {"LeftAxis.AutomaticMaximum", Ident{"False"}, true},
    {"LeftAxis.Minimum", std::int64_t{50}, true},
    {"LeftAxis.Maximum", std::int64_t{300}, true, FixedLeftMaximum},
    {"BottomAxis.Automatic", Ident{"False"}, true, BothEndsFixed},
    {"BottomAxis.AutomaticMinimum", Ident{"False"}, true, ManualBottomFrom5},
    {"BottomAxis.AutomaticMaximum", Ident{"False"}, true, ManualBottom},
    {"BottomAxis.Minimum", 2.5, true, ManualBottomFixedEnds},
    {"BottomAxis.Maximum", std::int64_t{40}, true, ManualBottomFixedEnds},
    {"Legend.Visible", Ident{"True"}, true},
    {"SeriesColor", Ident{"clBlue"}, true},
    {"Title", String("Other"), true, LegendShown},
    {"Visible", Ident{"False"}, true},
    {"XValues.Multiplier", std::int64_t{4}, true},
    {"YValues.Multiplier", std::int64_t{4}, true},
    // Changed, yet nothing drawn from it moves: the chart looks and paints nothing.
    {"LeftAxis.Maximum", std::int64_t{300}, false}, // the maximum comes from the data
    {"BottomAxis.Minimum", 2.5, false},             // so do both ends
    {"Title", String("Other"), false},              // no legend to show it in
    {"BackWall.Brush.Color", Ident{"clBlue"}, false}, // the wall is clear
    {"XValues.Name", String("Index"), false},
    {"YValues.Name", String("Value"), false},
    // Settings that are not drawn, at the one value accepted.
    {"XValues.DateTime", Ident{"False"}, false},
    {"XValues.Order", Ident{"loAscending"}, false},
    {"YValues.DateTime", Ident{"False"}, false},
    {"YValues.Order", Ident{"loNone"}, false},
    {"Marks.Visible", Ident{"False"}, false},
    {"Marks.ArrowLength", std::int64_t{8}, false},
    {"Pointer.Visible", Ident{"False"}, false},
    {"Pointer.Style", Ident{"psRectangle"}, false},
    {"Pointer.InflateMargins", Ident{"True"}, false},
};

class PropertyWrites : public ::testing::TestWithParam<Row>, public PropertyScreen {};

TEST_P(PropertyWrites, RepaintExactlyWhenThePictureChanges)
{
    const Row& r = GetParam();
    if (r.prepare)
        r.prepare(*this);
    chart.Invalidate();
    EndTurn();
    const QImage before = Render();
    const QString name = chart.Widget()->accessibleName();
    const int paints = counter.paints;

    Write(r.path, r.value);
    EndTurn();
    const QImage after = Render();
    EXPECT_EQ(Difference(before, after) != "", r.alters) << "the table is wrong about this write";
    EXPECT_EQ(counter.paints > paints, r.alters);
    if (std::string_view(r.path).starts_with("Title.Text"))
        EXPECT_EQ(chart.Widget()->accessibleName(), QStringLiteral("Another")); // the title speaks for the chart
    else
        EXPECT_EQ(chart.Widget()->accessibleName(), name);
}

INSTANTIATE_TEST_SUITE_P(Chart, PropertyWrites, ::testing::ValuesIn(rows), [](const auto& info) {
    std::string name = std::string(info.param.path) + (info.param.alters ? "" : "_unseen");
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

// A setting added to either table without a row above would go unchecked.
TEST(PropertyWalk, EveryStoredSettingOfChartAndSeriesHasARow)
{
    std::set<std::string> covered;
    for (const Row& r : rows)
        covered.insert(r.path);
    for (const ClassInfo* cls : {&TChart::Class(), &TChartSeries::Class()})
        for (const String& path : PropertyPaths(cls->properties))
            EXPECT_TRUE(covered.count(path)) << cls->name << " " << path;
}

} // namespace
} // namespace vcl

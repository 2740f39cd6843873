// The form's items in the chart's menu: in submenus and groups of choices as
// they ask, named for assistive tools by submenu and text, kept while only
// their marks change.
#include "ChartTestSupport.h"

#include "platform/chart/Chart.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <gtest/gtest.h>

namespace vcl {
namespace {

struct MenuChart : test::StoredChart {
    QMenu& Menu() const { return *chart.Widget()->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly); }
    QAction* Named(const QString& name) const
    {
        for (QAction* a : chart.AccessibleActions())
            if (ActionName(*a) == name)
                return a;
        return nullptr;
    }
    std::vector<TChartMenuItem> Items(int chosen)
    {
        const auto choice = [&](String text, int n, String submenu, String group) {
            TChartMenuItem item{text, "", true, [this, n] { ran.push_back(n); }, ""};
            item.Checked = chosen == n;
            item.Submenu = std::move(submenu);
            item.Group = std::move(group);
            return item;
        };
        return {choice("Follow", 0, "", ""),
                choice("All points", 1, "Horizontal axis", "last"),
                choice("The newest 100", 2, "Horizontal axis", "last"),
                choice("Fit what is shown", 3, "Vertical axis", "ends"),
                choice("Fixed", 4, "Vertical axis", "ends"),
                choice("Logarithmic", 5, "Vertical axis", "")};
    }
    std::vector<int> ran;
};

TEST(ChartMenuGroups, SubmenusAndChoicesAsTheItemsAsk)
{
    MenuChart c;
    c.chart.SetMenuItems(c.Items(1));
    QStringList top;
    for (QAction* a : c.Menu().actions())
        top << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(top, (QStringList{"Copy picture", "Save picture…", "Save data…", "Statistics", "-", "Follow",
                                "Horizontal axis", "Vertical axis"}));

    QAction* fit = c.Named("Vertical axis: fit what is shown");
    QAction* fixed = c.Named("Vertical axis: fixed");
    QAction* log = c.Named("Vertical axis: logarithmic");
    ASSERT_TRUE(fit && fixed && log);
    EXPECT_EQ(fit->text(), "Fit what is shown"); // the submenu says the rest
    ASSERT_TRUE(fit->actionGroup());
    EXPECT_TRUE(fit->actionGroup()->isExclusive());
    EXPECT_EQ(fit->actionGroup(), fixed->actionGroup());
    EXPECT_NE(fit->actionGroup(), c.Named("Horizontal axis: all points")->actionGroup());
    EXPECT_EQ(log->actionGroup(), nullptr); // a setting of its own
    EXPECT_TRUE(c.Named("Horizontal axis: all points")->isChecked());
    ASSERT_TRUE(c.Named("Follow"));

    // Screen readers and the keyboard reach the items inside submenus as the others.
    c.Named("Horizontal axis: the newest 100")->trigger();
    c.Named("Follow")->trigger();
    EXPECT_EQ(c.ran, (std::vector<int>{2, 0}));
}

TEST(ChartMenuGroups, MarksChangeInPlaceAndANewShapeReplacesTheItemsAtOnce)
{
    MenuChart c;
    c.chart.SetMenuItems(c.Items(1));
    QAction* all = c.Named("Horizontal axis: all points");
    c.chart.SetMenuItems(c.Items(2)); // the same items, another marked
    EXPECT_EQ(c.Named("Horizontal axis: all points"), all); // an open menu keeps its items
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(c.Named("Horizontal axis: the newest 100")->isChecked());

    auto fewer = c.Items(2);
    fewer.pop_back();
    fewer[3].Submenu = ""; // a choice leaving its submenu
    c.chart.SetMenuItems(fewer);
    EXPECT_EQ(c.Named("Vertical axis: logarithmic"), nullptr);
    EXPECT_EQ(c.Named("Vertical axis: fit what is shown"), nullptr);
    ASSERT_TRUE(c.Named("Fit what is shown"));
    EXPECT_EQ(c.chart.AccessibleActions().size(), 4 + 5); // the chart's own and the form's, none twice
    c.chart.SetMenuItems({});
    EXPECT_EQ(c.chart.AccessibleActions().size(), 4);
    EXPECT_FALSE(c.Menu().actions().back()->isSeparator());
}

} // namespace
} // namespace vcl

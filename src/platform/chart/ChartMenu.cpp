#include "ChartMenu.h"

#include "platform/rtl/SafeCall.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>

namespace vcl::chart {

namespace {

// Asks where to save; empty when the user cancels.
String AskFile(QWidget& parent, const QString& title, const QString& fileName, const QString& filter,
               const QString& suffix)
{
    QFileDialog dialog(parent.window(), title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst().toStdString();
}

// `tip` says what it does, for assistive tools.
QAction* AddAction(QMenu& menu, QWidget& widget, const QString& text, const QString& tip, const QKeySequence& keys,
                   std::function<void()> act)
{
    QAction* action = menu.addAction(text);
    action->setStatusTip(tip);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &widget, [act = std::move(act)] { SafeCall(act); });
    widget.addAction(action); // the shortcut works while the menu is closed
    return action;
}

// A checked item: the chart may be set otherwise (the stored form, an
// option, a screen reader running the item), so the mark is the chart's,
// read again.
void AddStatisticsItem(QMenu& menu, QWidget& widget, TChart& chart)
{
    QAction* statistics =
        AddAction(menu, widget, QStringLiteral("Statistics"),
                  QStringLiteral("Shows each curve's minimum, maximum, mean and last value over the range shown"),
                  QKeySequence(), [&chart] { chart.SetStatistics(!chart.Statistics()); });
    statistics->setCheckable(true);
    const auto mark = [statistics, &chart] { statistics->setChecked(chart.Statistics()); };
    QObject::connect(&menu, &QMenu::aboutToShow, statistics, mark);
    QObject::connect(statistics, &QAction::triggered, statistics, mark);
}

// The menu key and Shift+F10 open it from anywhere in the window, as a
// right click would, so the keyboard reaches everything the mouse does.
void AddOpenKeys(QMenu& menu, QWidget& widget)
{
    auto* open = new QAction(&widget);
    open->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    open->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(open, &QAction::triggered, &menu,
                     [menu = &menu, &widget] { menu->popup(widget.mapToGlobal(widget.rect().center())); });
    widget.addAction(open);
}

} // namespace

QMenu* MakeChartMenu(TChart& chart, QWidget& widget)
{
    auto* menu = new QMenu(&widget);
    AddAction(*menu, widget, QStringLiteral("Copy picture"),
              QStringLiteral("Copies the chart's picture to the clipboard"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [&chart] { chart.CopyPicture(); });
    AddAction(*menu, widget, QStringLiteral("Save picture…"),
              QStringLiteral("Saves the chart's picture as a PNG image"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [&chart, &widget] {
                  const String path = AskFile(widget, QStringLiteral("Save picture"), QStringLiteral("curve.png"),
                                              QStringLiteral("PNG image (*.png)"), QStringLiteral("png"));
                  if (!path.empty())
                      chart.SavePicture(path);
              });
    AddAction(*menu, widget, QStringLiteral("Save data…"), QStringLiteral("Saves the curves' points as CSV"),
              QKeySequence(Qt::CTRL | Qt::Key_S), [&chart, &widget] {
                  const String path = AskFile(widget, QStringLiteral("Save data"), QStringLiteral("curve.csv"),
                                              QStringLiteral("CSV data (*.csv)"), QStringLiteral("csv"));
                  if (!path.empty())
                      chart.SaveData(path);
              });
    AddStatisticsItem(*menu, widget, chart);
    AddOpenKeys(*menu, widget);
    return menu;
}

} // namespace vcl::chart

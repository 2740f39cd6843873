#include "MainForm.h"

#include "platform/rtl/ClassTable.h"

#include "platform/forms/Dialogs.h"
#include "platform/chart/CurveColors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace curve {

namespace {

// `n` as `shown` with the noun after it: "1 new point", "10,000 points".
std::string Points(std::size_t n, const std::string& shown) { return shown + (n == 1 ? " point" : " points"); }

} // namespace

TForm1::TForm1(vcl::TOwner owner) : vcl::TForm(owner) {}

void TForm1::BeforeDestruction()
{
    vcl::TForm::BeforeDestruction();
    if (source_)
        source_->Stop();
}

void TForm1::Follow(std::unique_ptr<source::Source> source, const Watching& how)
{
    maxBytes_ = how.maxBytes;
    Timer1->SetEnabled(false);
    Series1->Clear();
    FillWithChart(how.sizeWindow);
    SetAxes(how);
    // A stream may change the chart every millisecond; a screen shows 60 frames a second.
    Chart1->SetMostFramesASecond(60);
    // Its keys (End to follow, Left and Right to read values) with one curve too.
    Chart1->SetTabStop(true);
    Chart1->SetStatistics(how.statistics);
    sourceFeed_.emplace(
        *Series1, [this](std::size_t index) -> vcl::TChartSeries& { return MakeCurve(index); }, how.keep);
    // Lines a source holds unfinished for its peers count against the limit
    // too; a quarter of it is theirs at most, so they cannot pause reading.
    if (maxBytes_ != UINT64_MAX)
        source->SetMostHeld(maxBytes_ / 4);
    source_ = std::move(source);
    title_ = Chart1->Title().Text;
    toWindow_.emplace(*Chart1);
    Chart1->SetOnViewChanged([this] { ViewChanged(); });
    source_->Start([this, queue = *toWindow_] { queue.Post([this] { SourceReady(); }); });
    ShowInputState(); // a change from now on wakes us; one during start-up shows here
}

// The samples' window keeps its stored places and sizes; data deserves the
// screen: a window opened large and centred, the chart filling it below the
// controls, with the margin it has on the left, through every resize.
void TForm1::FillWithChart(bool sizeWindow)
{
    const int margin = Chart1->Left();
    const QSize client = Widget()->size();
    Chart1->SetBounds(margin, Chart1->Top(), client.width() - 2 * margin, client.height() - Chart1->Top() - margin);
    using enum vcl::TAnchorKind;
    Chart1->SetAnchors({akLeft, akTop, akRight, akBottom});
    const QSize area = ScreenArea();
    if (!sizeWindow || area.isEmpty())
        return;
    SetPosition(vcl::TPosition::poScreenCenter);
    SetBounds(Left(), Top(), area.width() * DataShare / 100, area.height() * DataShare / 100);
}

// Unlike the samples' 0 to the highest, a source's values may sit anywhere:
// the ends not fixed fit what is shown, the newest points when following.
void TForm1::SetAxes(const Watching& how)
{
    vcl::TChartAxis left;
    left.Automatic = false;
    left.AutomaticMinimum = !how.yMin;
    left.AutomaticMaximum = !how.yMax;
    left.Minimum = how.yMin.value_or(0);
    left.Maximum = how.yMax.value_or(0);
    left.FitShown = true;
    left.Logarithmic = how.logY;
    Chart1->SetLeftAxis(left);
    vcl::TChartAxis bottom = Chart1->BottomAxis();
    bottom.LastPoints = how.last;
    Chart1->SetBottomAxis(bottom);
    lastSeconds_ = how.lastSeconds;
    followSeconds_ = how.lastSeconds > 0;
    if (how.time)
        ShowTime();
}

// X is a time from here on: the axis ticks and labels it so, and a
// --last given in seconds applies.
void TForm1::ShowTime()
{
    vcl::TChartAxis bottom = Chart1->BottomAxis();
    bottom.DateTime = true;
    if (followSeconds_) {
        bottom.LastPoints = 0;
        bottom.LastSpan = lastSeconds_;
    }
    Chart1->SetBottomAxis(bottom);
}

// What arrived, a slice a turn: a turn that took everything a fast producer
// sent would grow without bound, and clicks and keys would wait behind it.
// The rest waits for the next turn, after what the user did meanwhile.
void TForm1::SourceReady()
{
    if (source_->State() != shownState_ || source_->Status() != shownStatus_)
        ShowInputState();
    if (AtLimit())
        return; // the source fills its queue and stops reading: its producer waits
    bool more = false;
    for (auto& rows : source_->Take(SliceValues, more)) {
        if (rows.time && !Chart1->BottomAxis().DateTime)
            ShowTime();
        sourceFeed_->Take(std::move(rows));
    }
    if (!AtLimit() && more)
        toWindow_->Post([this] { SourceReady(); });
    if (heldAt_)
        ShowInputState(); // how many came meanwhile
    Chart1->LookNow(); // nothing else changes the chart this turn
}

bool TForm1::AtLimit()
{
    if (pausedAtLimit_ || sourceFeed_->Bytes() + source_->HeldBytes() < maxBytes_)
        return pausedAtLimit_;
    pausedAtLimit_ = true;
    const std::string limit = feed::BytesText(maxBytes_);
    std::fprintf(stderr, "curve: %s: reading paused at the memory limit of %s; everything read so far is kept\n",
                 source_->Name().c_str(), limit.c_str());
    std::fflush(stderr);
    ShowInputState();
    return true;
}

void TForm1::ViewChanged()
{
    const bool held = Chart1->Zoomed();
    if (held == heldAt_.has_value())
        return;
    heldAt_ = held ? std::optional(Rows()) : std::nullopt;
    ShowInputState();
}

void TForm1::ShowInputState()
{
    using State = source::Source::PortState;
    shownState_ = source_->State();
    shownStatus_ = source_->Status();
    vcl::TChartTitle title = Chart1->Title();
    title.Text = title_;
    if (pausedAtLimit_)
        title.Text.push_back("Input paused at the memory limit (" + feed::BytesText(maxBytes_) + ")");
    if (shownState_ == State::Disconnected)
        title.Text.push_back(source_->Name() + " disconnected: waiting for it to come back");
    if (shownState_ == State::Released)
        title.Text.push_back(source_->Name() + " released: Reconnect in the chart's menu takes it back");
    if (!shownStatus_.empty())
        title.Text.push_back(source_->Name() + ": " + shownStatus_);
    // The input's state, so far, is heard by screen readers too.
    std::string note;
    for (std::size_t line = title_.size(); line < title.Text.size(); ++line)
        note += (note.empty() ? "" : "; ") + title.Text[line];
    Chart1->SetSpokenNote(note);
    if (heldAt_) {
        const std::size_t came = Rows() - *heldAt_;
        title.Text.push_back("Not following: " + Points(came, std::to_string(came) + " new") + " (End follows again)");
    }
    Chart1->SetTitle(title);
    vcl::TChart* chart = Chart1;
    std::vector<vcl::TChartMenuItem> items{
        {"Follow the newest", "Undoes the zoom and shows the newest points again", heldAt_.has_value(),
         [chart] { chart->UndoZoom(); }, "End"},
    };
    if (source_->IsSerialPort()) {
        source::Source* port = source_.get();
        items.push_back({"Release the port", "Closes the serial port so another program can use it",
                         shownState_ != State::Released, [port] { port->Release(); }, ""});
        items.push_back({"Reconnect", "Opens the serial port again", shownState_ == State::Released,
                         [port] { port->Reconnect(); }, ""});
    }
    AddViewItems(items);
    Chart1->SetMenuItems(std::move(items));
}

namespace {

// 10000 as "10,000".
std::string Grouped(std::size_t n)
{
    std::string digits = std::to_string(n);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// --last's span in its largest whole unit: "30 seconds", "5 minutes", "1 hour", "0.5 seconds".
std::string SpanText(double seconds)
{
    const auto counted = [](double n, const char* unit) {
        char number[32];
        std::snprintf(number, sizeof number, "%.15g", n);
        return std::string(number) + " " + unit + (n == 1 ? "" : "s");
    };
    if (seconds >= 3600 && std::fmod(seconds, 3600) == 0)
        return counted(seconds / 3600, "hour");
    if (seconds >= 60 && std::fmod(seconds, 60) == 0)
        return counted(seconds / 60, "minute");
    return counted(seconds, "second");
}

vcl::TChartMenuItem Choice(std::string text, std::string hint, bool chosen, std::function<void()> run)
{
    vcl::TChartMenuItem item;
    item.Text = std::move(text);
    item.Hint = std::move(hint);
    item.OnClick = std::move(run);
    item.Checked = chosen;
    return item;
}

} // namespace

// The view's choices, each axis in a submenu of its own: how much of X is
// shown, one of several; what the vertical axis takes in, one of three, and
// whether it is logarithmic.
void TForm1::AddViewItems(std::vector<vcl::TChartMenuItem>& items)
{
    const auto horizontal = [&items](vcl::TChartMenuItem item) {
        item.Submenu = "Horizontal axis";
        item.Group = "shown";
        items.push_back(std::move(item));
    };
    // A count of points or --last's seconds: whichever was chosen last, alone.
    const std::size_t last = followSeconds_ ? SIZE_MAX : Chart1->BottomAxis().LastPoints;
    const std::size_t presets[] = {0, 100, 1000, 10000};
    for (std::size_t n : presets)
        horizontal(Choice(n == 0 ? "Show all points" : "Show the newest " + Points(n, Grouped(n)),
                          n == 0 ? "The horizontal axis takes in every point"
                                 : "The horizontal axis follows the newest points; all stay kept",
                          last == n, [this, n] { ShowLast(n); }));
    if (lastSeconds_ > 0)
        horizontal(Choice("Show the newest " + SpanText(lastSeconds_),
                          "Once X is a time, the horizontal axis follows its newest span; all stay kept",
                          followSeconds_, [this] { ShowLastSeconds(); }));
    const bool custom = !followSeconds_ && std::find(std::begin(presets), std::end(presets), last) == std::end(presets);
    vcl::TChartMenuItem ask = Choice(custom ? "Show the newest " + Points(last, Grouped(last)) + "…" : "Show the newest…",
                                     "Asks how many of the newest points to show", custom, {});
    ask.Ask = "How many of the newest points to show:";
    ask.AskFrom = static_cast<long>(custom ? last : 1000);
    ask.OnNumber = [this](long n) { ShowLast(static_cast<std::size_t>(n)); };
    horizontal(std::move(ask));

    const auto vertical = [&items](vcl::TChartMenuItem item, const char* group) {
        item.Submenu = "Vertical axis";
        item.Group = group;
        items.push_back(std::move(item));
    };
    const vcl::TChartAxis& left = Chart1->LeftAxis();
    const bool fixed = !left.MinimumFromData() && !left.MaximumFromData();
    vertical(Choice("Fit what is shown", "Its ends fit the points shown, as they move", !fixed && left.FitShown,
                    [this] { SetVertical(Vertical::FitShown); }),
             "ends");
    vertical(Choice("Every point", "Its ends take in every point kept, so it only grows", !fixed && !left.FitShown,
                    [this] { SetVertical(Vertical::EveryPoint); }),
             "ends");
    vertical(Choice("Fixed as it is", "Its ends stay where they are now", fixed, [this] { SetVertical(Vertical::Fixed); }),
             "ends");
    vertical(Choice("Logarithmic", "Values not above 0 have no place on it: the curve breaks there", left.Logarithmic,
                    [this, on = !left.Logarithmic] { SetLogarithmic(on); }),
             "");
}

void TForm1::ShowLast(std::size_t points)
{
    if (Chart1->Zoomed())
        Chart1->UndoZoom(); // choosing what to follow follows
    followSeconds_ = false;
    vcl::TChartAxis bottom = Chart1->BottomAxis();
    bottom.LastPoints = points;
    bottom.LastSpan = 0;
    Chart1->SetBottomAxis(bottom);
    ShowInputState();
}

void TForm1::ShowLastSeconds()
{
    if (Chart1->Zoomed())
        Chart1->UndoZoom();
    followSeconds_ = true;
    vcl::TChartAxis bottom = Chart1->BottomAxis();
    bottom.LastPoints = 0;
    Chart1->SetBottomAxis(bottom);
    if (bottom.DateTime)
        ShowTime();
    ShowInputState();
}

void TForm1::SetVertical(Vertical how)
{
    const vcl::AxisRange now = Chart1->LeftRange(); // as shown, zoomed or not
    if (Chart1->Zoomed())
        Chart1->UndoZoom(); // the zoom would bring back the axes it held
    vcl::TChartAxis left = Chart1->LeftAxis();
    left.Automatic = false;
    left.AutomaticMinimum = how != Vertical::Fixed;
    left.AutomaticMaximum = how != Vertical::Fixed;
    left.Minimum = now.Min;
    left.Maximum = now.Max;
    left.FitShown = how == Vertical::FitShown;
    Chart1->SetLeftAxis(left);
    ShowInputState();
}

void TForm1::SetLogarithmic(bool on)
{
    // Its copy of the points must fit under the limit: past it, reading
    // would stop for good.
    if (on && sourceFeed_) {
        std::uint64_t more = 0;
        for (std::size_t i = 0; i < sourceFeed_->Curves(); ++i)
            more += sourceFeed_->Curve(i).Count() * 17 / 2;
        if (sourceFeed_->Bytes() + more >= maxBytes_)
            throw vcl::Exception("A logarithmic axis needs a second copy of the points (" + feed::BytesText(more) +
                                 "), more than the memory limit of " + feed::BytesText(maxBytes_) + " leaves room for");
    }
    if (Chart1->Zoomed())
        Chart1->UndoZoom(); // its ends were chosen on the other scale
    vcl::TChartAxis left = Chart1->LeftAxis();
    left.Logarithmic = on;
    Chart1->SetLeftAxis(left);
    ShowInputState();
}

vcl::TChartSeries& TForm1::MakeCurve(std::size_t index)
{
    auto& curve = Make<vcl::TLineSeries>();
    curve.SetSeriesColor(vcl::CurveColor(index));
    curve.SetParentChart(Chart1);
    vcl::TChartLegend legend = Chart1->Legend();
    legend.Visible = true;
    Chart1->SetLegend(legend);
    return curve;
}

void TForm1::FormCreate(vcl::TObject*) { feed::FillInitial(*Series1); }

void TForm1::BtnCloseClick(vcl::TObject*) { Close(); }

void TForm1::Timer1Timer(vcl::TObject*) { feed::Tick(*Timer1, *Series1); }

void TForm1::FormClick(vcl::TObject*)
{
    if (sourceFeed_)
        sourceFeed_->Stop();
    else
        feed::StopFeed(*Timer1);
}

void TForm1::run_stopClick(vcl::TObject*)
{
    if (sourceFeed_)
        sourceFeed_->Toggle();
    else
        feed::ToggleFeed(*Timer1);
}

void TForm1::BtnInputClick(vcl::TObject*)
{
    DialogMessages messages(Host());
    if (!sourceFeed_)
        return feed::EnterValue(Edit1->Text(), *Series1, messages);
    if (const auto value = feed::ReadEntry(Edit1->Text(), messages))
        sourceFeed_->Enter(*value);
}

void TForm1::Edit1KeyPress(vcl::TObject*, vcl::TChar& key) { feed::FilterKey(key); }

vcl::BoxHost& TForm1::Host()
{
    for (vcl::TComponent* o = Owner(); o; o = o->Owner())
        if (auto* host = dynamic_cast<vcl::BoxHost*>(o))
            return *host;
    if (!loneBoxes_)
        loneBoxes_.emplace();
    return *loneBoxes_;
}

void DialogMessages::ShowMessage(const vcl::String& text) { vcl::ShowMessage(host_, text); }

const vcl::ClassInfo& TForm1::Class()
{
    static const vcl::ClassInfo info = vcl::DeclareClass<TForm1>({
        .name = "TForm1",
        .fields = {VCL_FIELD(Chart1), VCL_FIELD(Series1), VCL_FIELD(BtnClose), VCL_FIELD(Timer1),
                   VCL_FIELD(run_stop), VCL_FIELD(BtnInput), VCL_FIELD(Edit1)},
        .methods = {VCL_METHOD(FormCreate), VCL_METHOD(BtnCloseClick), VCL_METHOD(Timer1Timer), VCL_METHOD(FormClick),
                    VCL_METHOD(run_stopClick), VCL_METHOD(BtnInputClick), VCL_METHOD(Edit1KeyPress)},
    });
    return info;
}

} // namespace curve

#pragma once
// The program's one window. Its layout, captions, settings and event wiring
// come from the stored description resources/Form1.form; the handlers only
// forward to the curve's logic.
#include "feed/Feed.h"
#include "feed/SourceFeed.h"
#include "platform/chart/Chart.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MainThread.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/ExtCtrls.h"
#include "platform/series/Series.h"
#include "source/Source.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace curve {

// How a source is watched.
struct Watching {
    // The points may take up to this: there reading pauses for good,
    // with a word on standard error and on the chart, and all read is kept.
    std::uint64_t maxBytes = UINT64_MAX;
    std::size_t keep = 0; // each curve keeps only about its newest that many points; 0 all
    std::size_t last = 0; // the chart shows the newest that many; 0 all
    double lastSeconds = 0; // once X is a time, the chart shows the newest that many seconds; 0 all
    bool time = false;      // X is a time from the start (arrival times); else once the rows say so
    std::optional<double> yMin, yMax; // fixed ends of the vertical axis; the others fit what is shown
    bool statistics = false; // the chart's statistics line shown from the start; its menu toggles it
    bool logY = false;       // a logarithmic vertical axis; its menu toggles it
    bool sizeWindow = true;  // the window opens large and centred; false when the user placed it
};

class TForm1 : public vcl::TForm {
    VCL_CLASS(TForm1, vcl::TForm)

    static constexpr const char* Resource = ":/forms/Form1.form";

    explicit TForm1(vcl::TOwner owner);

    // The chart shows the source's curves instead of the samples: the timer's
    // feed stops for good, Start/Stop holds and releases the source's rows,
    // and a legend appears once there are two curves.
    void Follow(std::unique_ptr<source::Source> source, const Watching& how = {});
    bool PausedAtLimit() const { return pausedAtLimit_; }
    const feed::SourceFeed* Following() const { return sourceFeed_ ? &*sourceFeed_ : nullptr; }

    // Published fields, bound by name when the description loads.
    vcl::TChart* Chart1 = nullptr;
    vcl::TLineSeries* Series1 = nullptr;
    vcl::TButton* BtnClose = nullptr;
    vcl::TTimer* Timer1 = nullptr;
    vcl::TSpeedButton* run_stop = nullptr;
    vcl::TButton* BtnInput = nullptr;
    vcl::TEdit* Edit1 = nullptr;

    // Published handlers, wired by name.
    void FormCreate(vcl::TObject* sender);
    void BtnCloseClick(vcl::TObject* sender);
    void Timer1Timer(vcl::TObject* sender);
    void FormClick(vcl::TObject* sender);
    void run_stopClick(vcl::TObject* sender);
    void BtnInputClick(vcl::TObject* sender);
    void Edit1KeyPress(vcl::TObject* sender, vcl::TChar& key);

protected:
    // The reading thread posts to our controls; it ends before they go.
    void BeforeDestruction() override;

private:
    // Values taken from the source in one turn: appending them costs about a
    // millisecond, well inside a frame with the repaint that follows.
    static constexpr std::size_t SliceValues = std::size_t{1} << 17;
    // Of the screen's available width and height, a data window's in percent.
    static constexpr int DataShare = 80;
    void SourceReady();
    // The series for the source's column `index` (1 on: the first is Series1).
    vcl::TChartSeries& MakeCurve(std::size_t index);
    // The application up the owner chain; a form without one shows its own boxes.
    vcl::BoxHost& Host();

    void SetAxes(const Watching& how);
    // The chart takes the client area below the row of controls, and keeps it.
    void FillWithChart(bool sizeWindow);
    void ShowTime();
    bool AtLimit();
    // What the chart says of the input beside the curves (the memory limit,
    // a port gone or released, a view held while points come) and the
    // commands in its menu (following again, the port's): here alone.
    void ShowInputState();
    // The view's choices in the chart's menu: how many of the newest points
    // the bottom axis shows, and what the vertical axis takes in.
    void AddViewItems(std::vector<vcl::TChartMenuItem>& items);
    void ShowLast(std::size_t points); // 0: all
    void ShowLastSeconds();
    enum class Vertical { FitShown, EveryPoint, Fixed };
    void SetVertical(Vertical how);
    void SetLogarithmic(bool on);
    // A zoom or scroll holds the view: from which row on points came since.
    void ViewChanged();
    std::size_t Rows() const { return sourceFeed_->RowsTaken(); }

    std::unique_ptr<source::Source> source_;
    std::optional<vcl::TMainThreadQueue> toWindow_; // the source's wake-ups, to the chart's widget
    std::uint64_t maxBytes_ = UINT64_MAX;
    double lastSeconds_ = 0; // --last in seconds, for once X is a time
    bool followSeconds_ = false; // the view takes lastSeconds_ once X is a time, not a count
    bool pausedAtLimit_ = false;
    vcl::StringList title_; // the stored title, which the notes go under
    source::Source::PortState shownState_ = source::Source::PortState::Connected;
    std::string shownStatus_; // the source's Status() as the title says it
    std::optional<std::size_t> heldAt_; // Rows() when the view was last held
    std::optional<feed::SourceFeed> sourceFeed_;
    std::optional<vcl::LoneBoxes> loneBoxes_;
};

// The notice box the entry uses, shown for the given host.
class DialogMessages : public feed::MessageService {
public:
    explicit DialogMessages(vcl::BoxHost& host) : host_(host) {}
    void ShowMessage(const vcl::String& text) override;

private:
    vcl::BoxHost& host_;
};

} // namespace curve

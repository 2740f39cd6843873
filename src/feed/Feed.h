#pragma once
// The curve's logic: what the window's handlers do, free of any toolkit.
// The feed's only state is the timer's Enabled flag; the curve lives in the series.
#include "platform/rtl/Component.h"
#include "platform/rtl/ExtCtrls.h"
#include "platform/series/Series.h"

#include <optional>
#include <string_view>

namespace curve::feed {

constexpr int InitialPoints = 25;

// Next automatic value: 100..149 from the process-wide generator.
int NextSample();

// Window created: empty the curve, then add the first samples.
void FillInitial(vcl::TChartSeries& curve);

// Timer tick: disable, add one sample, enable (a fresh full countdown).
void Tick(vcl::TTimer& timer, vcl::TChartSeries& curve);

// Start/Stop: flips the feed.
void ToggleFeed(vcl::TTimer& timer);

// A click on the window's surface: stops the feed, never starts it.
void StopFeed(vcl::TTimer& timer);

// Typed characters: only backspace, carriage return and digits get through.
void FilterKey(vcl::TChar& key);

// Shows a plain notice and waits until it is closed.
class MessageService {
public:
    virtual ~MessageService() = default;
    virtual void ShowMessage(const vcl::String& text) = 0;
};

// The entry box's text becomes the next point. Empty text gives a notice;
// text that is not a whole number raises EConvertError.
void EnterValue(std::string_view text, vcl::TChartSeries& curve, MessageService& messages);
// The same reading of the text, for a caller that places the value itself:
// nothing after the notice for an empty box.
std::optional<int> ReadEntry(std::string_view text, MessageService& messages);

} // namespace curve::feed

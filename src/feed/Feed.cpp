/*
 * Grows a chart series from random samples or typed numbers; both paths end in the series' Add,
 * and only the sample path touches the timer.
 */
#include "Feed.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"

namespace curve::feed {

int NextSample() { return vcl::Random(50) + 100; }

void FillInitial(vcl::TChartSeries& curve)
{
    curve.Clear();
    for (int i = 0; i < InitialPoints; ++i)
        curve.Add(NextSample());
}

void Tick(vcl::TTimer& timer, vcl::TChartSeries& curve)
{
    timer.SetEnabled(false);
    curve.Add(NextSample());
    // Set without looking at the earlier state, so a tick always leaves the timer running.
    timer.SetEnabled(true);
}

void ToggleFeed(vcl::TTimer& timer) { timer.SetEnabled(!timer.Enabled()); }

void StopFeed(vcl::TTimer& timer) { timer.SetEnabled(false); }

void FilterKey(vcl::TChar& key)
{
    const bool editing = key == u'\b' || key == u'\r';
    const bool digit = key >= u'0' && key <= u'9';
    // Zeroed through the reference: '7' stays, '-' becomes 0.
    if (!editing && !digit)
        key = 0;
}

std::optional<int> ReadEntry(std::string_view text, MessageService& messages)
{
    if (text.empty()) {
        messages.ShowMessage("no data input");
        return std::nullopt;
    }
    return vcl::StrToInt(vcl::Trim(text));
}

void EnterValue(std::string_view text, vcl::TChartSeries& curve, MessageService& messages)
{
    // Tests the optional, not the number, so a typed 0 is still added.
    if (const auto value = ReadEntry(text, messages))
        curve.Add(*value);
}

} // namespace curve::feed

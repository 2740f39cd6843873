// Any bytes through the form reader: a loaded form or an EReadError that names
// a line of the input, never a crash, a hang or another exception.
//
// The root and the toolkit classes are stand-ins with the names and property
// tables the window's real description uses, so resources/Form1.form loads
// here as it is and the fuzzer starts from a complete, valid form. The curve
// and the timer are the real classes.
#include "platform/rtl/ExtCtrls.h"
#include "platform/rtl/Streaming.h"
#include "platform/series/Series.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace vcl;

namespace {

// Keeps every value it is given, after checking its kind like a real setter would.
class TStandIn : public TComponent {
public:
    TStandIn(TComponent* owner, const ClassInfo* cls) : TComponent(owner), cls_(cls) {}
    const ClassInfo* ClassType() const override { return cls_; }

    std::map<String, PropValue, std::less<>> values;
    std::map<String, MethodValue, std::less<>> events;

private:
    const ClassInfo* cls_;
};

class TChartStandIn : public TStandIn, public ISeriesOwner {
public:
    using TStandIn::TStandIn;
    // Series tell their chart when they go; they must go while it is still a chart.
    ~TChartStandIn() override { DestroyComponents(); }
    void SeriesChanged(TChartSeries&) override {}
    void AddSeries(TChartSeries& s) override { series.push_back(&s); }
    void RemoveSeries(TChartSeries& s) override { std::erase(series, &s); }

    std::vector<TChartSeries*> series;
};

// "Name:k" where k is the kind: i integer, s string, b boolean, e identifier,
// l string list, [ set.
PropInfo StandInProperty(std::string_view spec)
{
    const std::string_view name = spec.substr(0, spec.find(':'));
    const char kind = spec.back();
    return {name, [name, kind](TComponent& c, const PropValue& v) {
                switch (kind) {
                case 'i': AsInt(v); break;
                case 's': AsString(v); break;
                case 'b': AsBool(v); break;
                case 'e': AsIdent(v); break;
                case 'l': AsStrings(v); break;
                case '[': AsSet(v); break;
                }
                static_cast<TStandIn&>(c).values.insert_or_assign(String(name), v);
            }};
}

EventInfo StandInEvent(std::string_view name)
{
    return {name, [name](TComponent& c, const MethodValue& m) {
                if (name == "OnKeyPress")
                    AsKeyPress(m);
                else
                    AsNotify(m);
                static_cast<TStandIn&>(c).events.insert_or_assign(String(name), m);
            }};
}

ClassInfo StandInInfo(std::string_view name, std::vector<std::string_view> props, std::vector<std::string_view> events)
{
    ClassInfo info{name, nullptr, nullptr, {}, {}};
    for (auto p : props)
        info.properties.push_back(StandInProperty(p));
    for (auto e : events)
        info.events.push_back(StandInEvent(e));
    return info;
}

template <typename T = TStandIn>
void RegisterStandIn(std::string_view name, std::vector<std::string_view> props, std::vector<std::string_view> events)
{
    static std::vector<std::unique_ptr<ClassInfo>> infos;
    auto& info = *infos.emplace_back(std::make_unique<ClassInfo>(StandInInfo(name, std::move(props), std::move(events))));
    info.create = [cls = &info](TComponent* owner) -> TComponent* { return new T(owner, cls); };
    RegisterClass(info);
}

class TForm1 : public TStandIn {
public:
    TForm1() : TStandIn(nullptr, &Class()) {}
    TLineSeries* Series1 = nullptr;
    TTimer* Timer1 = nullptr;
    std::map<String, TComponent*, std::less<>> fields;
    int ticks = 0;

    static const ClassInfo& Class()
    {
        static const ClassInfo info = [] {
            ClassInfo i = StandInInfo("TForm1",
                                      {"Left:i", "Top:i", "Width:i", "Height:i", "Caption:s", "Color:e",
                                       "Font.Charset:e", "Font.Color:e", "Font.Height:i", "Font.Name:s",
                                       "Font.Style:[", "OldCreateOrder:b", "PixelsPerInch:i", "TextHeight:i"},
                                      {"OnClick", "OnCreate"});
            for (auto fc : {std::pair<std::string_view, std::string_view>{"run_stop", "TSpeedButton"},
                             {"Chart1", "TChart"},
                             {"BtnClose", "TButton"},
                             {"BtnInput", "TButton"},
                             {"Edit1", "TEdit"}})
                i.fields.push_back({fc.first, [field = fc.first, cls = fc.second](TComponent& r, TComponent* v) {
                                        F(r).fields[String(field)] = v;
                                        return v->ClassType()->name == cls;
                                    }});
            i.fields.push_back({"Series1", [](TComponent& r, TComponent* v) {
                                    return (F(r).Series1 = dynamic_cast<TLineSeries*>(v)) != nullptr;
                                }});
            i.fields.push_back({"Timer1", [](TComponent& r, TComponent* v) {
                                    return (F(r).Timer1 = dynamic_cast<TTimer*>(v)) != nullptr;
                                }});
            for (std::string_view handler : {"FormCreate", "FormClick", "run_stopClick", "BtnCloseClick", "BtnInputClick"})
                i.methods.push_back({handler, [](TComponent&) -> MethodValue { return TNotifyEvent([](TObject*) {}); }});
            i.methods.push_back({"Edit1KeyPress", [](TComponent&) -> MethodValue {
                                     return TKeyPressEvent([](TObject*, TChar& key) { key = 0; });
                                 }});
            i.methods.push_back({"Timer1Timer", [](TComponent& r) -> MethodValue {
                                     auto* form = &F(r);
                                     return TNotifyEvent([form](TObject*) {
                                         ++form->ticks;
                                         if (form->Series1)
                                             form->Series1->Add(form->ticks);
                                     });
                                 }});
            return i;
        }();
        return info;
    }

private:
    static TForm1& F(TComponent& c) { return static_cast<TForm1&>(c); }
};

[[noreturn]] void Fail(const char* what, std::string_view text, std::string_view detail)
{
    std::fprintf(stderr, "%s: %.*s\n--- input (%zu bytes) ---\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data(), text.size(), static_cast<int>(text.size()), text.data());
    std::abort();
}

// "fuzz.form line <n>: <what>" with 1 <= n <= the input's line count.
void CheckMessage(std::string_view text, const String& message)
{
    constexpr std::string_view prefix = "fuzz.form line ";
    if (message.compare(0, prefix.size(), prefix) != 0)
        Fail("error does not start with the source name and line", text, message);
    std::size_t i = prefix.size();
    std::int64_t line = 0;
    while (i < message.size() && message[i] >= '0' && message[i] <= '9' && line < 1'000'000'000)
        line = line * 10 + (message[i++] - '0');
    if (i == prefix.size() || message.compare(i, 2, ": ") != 0)
        Fail("error has no line number followed by ': '", text, message);
    std::int64_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    if (line < 1 || line > lines)
        Fail("error names a line outside the input", text, message);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterStandIn("TSpeedButton", {"Left:i", "Top:i", "Width:i", "Height:i", "Caption:s"}, {"OnClick"});
    RegisterStandIn("TButton", {"Left:i", "Top:i", "Width:i", "Height:i", "Caption:s", "TabOrder:i"}, {"OnClick"});
    RegisterStandIn("TEdit", {"Left:i", "Top:i", "Width:i", "Height:i", "Text:s", "AccessibleName:s", "TabOrder:i"},
                    {"OnKeyPress"});
    RegisterStandIn<TChartStandIn>("TChart",
                    {"Left:i", "Top:i", "Width:i", "Height:i", "BackWall.Brush.Color:e", "BackWall.Brush.Style:e",
                     "Title.Text.Strings:l", "LeftAxis.Automatic:b", "LeftAxis.AutomaticMinimum:b",
                     "Legend.Visible:b", "View3D:b", "TabOrder:i"},
                    {});
    RegisterClass(TLineSeries::Class());
    RegisterClass(TTimer::Class());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ManualScheduler clock;
    SetDefaultScheduler(&clock);
    {
        TForm1 form;
        try {
            ReadComponent(text, form, "fuzz.form");
            // A loaded form must be usable: let the wired timers tick a few times.
            clock.Advance(3000);
            if (form.Series1 && form.Series1->Owner() != &form)
                Fail("a bound series is not owned by the form", text, form.Series1->Name());
        } catch (const EReadError& e) {
            CheckMessage(text, e.Message());
        } catch (const std::exception& e) {
            Fail("unexpected exception type", text, e.what());
        }
    } // the form frees whatever the reader created, also after an error
    SetDefaultScheduler(nullptr);
    return 0;
}

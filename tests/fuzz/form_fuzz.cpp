// Any bytes through the form reader into the real window class, with the real
// controls, chart, series and timer: a loaded form or an EReadError that names
// a line of the input, never a crash, a hang or another exception. A form that
// loads is then used: its creation handler runs and its timer ticks.
//
// run.sh seeds the corpus with resources/Form1.form, so the fuzzer starts from
// the complete, valid description the program ships.
#include "window/MainForm.h"

#include "platform/rtl/SafeCall.h"
#include "platform/rtl/Streaming.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace vcl;

namespace {

// Owns the form and gives its timer a clock that only moves when told to.
class Host : public TComponent {
public:
    explicit Host(TOwner owner) : TComponent(owner) {}
    Scheduler* TimerScheduler() const override { return &clock; }
    mutable ManualScheduler clock;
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    // Handlers' failures are reported, never thrown on; here they only print.
    SetExceptionReporter([](const std::exception&) {});
    RegisterStandardClasses();
    RegisterChartClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Root<Host> host;
    auto* form = &host.Make<curve::TForm1>(); // the host frees it, also after an error
    try {
        ReadComponent(text, *form, "fuzz.form");
        form->DoCreate();
        host.clock.Advance(3000);
        if (form->Series1->Owner() != form)
            Fail("a bound series is not owned by the form", text, form->Series1->Name());
    } catch (const EReadError& e) {
        CheckMessage(text, e.Message());
    } catch (const std::exception& e) {
        Fail("unexpected exception type", text, e.what());
    }
    return 0;
}

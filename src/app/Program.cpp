#include "Program.h"

#include "Arguments.h"
#include "DisplayChoice.h"
#include "Shutdown.h"

#include "window/MainForm.h"

#include "platform/chart/Chart.h"
#include "platform/forms/Forms.h"
#include "source/MqttClient.h"
#include "source/Source.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace curve::app {

namespace {

std::optional<std::string> Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// The broker's password: from --password-file, else CURVE_MQTT_PASSWORD;
// never from the command line, which the process list shows. False, said,
// when it cannot be given.
bool GivePassword(source::Source& source, const std::optional<std::string>& file)
{
    if (!source.TakesPassword()) {
        if (!file)
            return true;
        std::fprintf(stderr, "curve: --password-file goes with a user in the address, mqtt://USER@HOST/TOPIC\n");
        return false;
    }
    std::string password;
    if (file) {
        std::string error;
        if (!source::ReadPasswordFile(*file, password, error)) {
            std::fprintf(stderr, "curve: %s\n", error.c_str());
            return false;
        }
    } else if (auto env = Env("CURVE_MQTT_PASSWORD")) {
        password = std::move(*env);
    } else {
        return true;
    }
    source.SetPassword(password);
    return true;
}

// What start-up worked out about the display, for the message when Qt gives up.
DisplayChoice& Choice()
{
    static DisplayChoice choice;
    return choice;
}

// What Qt says while it connects to the display; kept until we know whether it worked.
QStringList& StartupMessages()
{
    static QStringList messages;
    return messages;
}

// Qt aborts when its platform plugin cannot start; say so in one plain line instead.
void FatalToExit(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtFatalMsg) {
        StartupMessages().append(msg);
        return;
    }
    // The first thing Qt complained about names the cause (e.g. the display it could not reach).
    const QString cause = StartupMessages().isEmpty() ? msg : StartupMessages().first();
    std::fprintf(stderr, "curve: %s\n", StartFailure(Choice(), cause.toStdString()).c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// Half of what the system could give us at start, leaving the rest to the
// desktop; a gigabyte when it will not say.
std::uint64_t DefaultMemoryLimit()
{
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    unsigned long long kib = 0;
    char line[256];
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1)
            break;
    if (f)
        std::fclose(f);
    // In whole MiB, so the limit is told as it is.
    return kib >= 2048 ? std::uint64_t{kib / 2048} << 20 : std::uint64_t{1} << 30;
}

// Standard output, flushed: 0, or 2 with the system's reason when it could
// not take everything (a full device, a closed pipe).
int Written(const char* what)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    const int err = errno;
    std::fprintf(stderr, "curve: cannot write %s: %s\n", what, std::strerror(err ? err : EIO));
    return 2;
}

// --help, --version or a bad argument, answered on the terminal: the exit
// code; nothing when the window is to run.
std::optional<int> AnsweredOnTerminal(const Invocation& invocation)
{
    switch (invocation.action) {
    case Invocation::Action::Help:
        std::fputs(UsageText().c_str(), stdout);
        return Written("the help");
    case Invocation::Action::Version:
        std::printf("curve %s\n", CURVE_VERSION);
        return Written("the version");
    case Invocation::Action::Usage:
        std::fprintf(stderr, "curve: %s\n%s", invocation.problem.c_str(), UsageText().c_str());
        return 2;
    case Invocation::Action::Run:
        break;
    }
    return std::nullopt;
}

// The source given, reading while the window starts up; false, said, when it
// cannot be read, which stops us before any window opens.
bool StartSource(const Invocation& invocation, std::unique_ptr<source::Source>& source)
{
    if (!invocation.source)
        return true;
    std::string error;
    source = source::Source::Open(*invocation.source, error, invocation.baud);
    if (!source) {
        std::fprintf(stderr, "curve: %s\n", error.c_str());
        return false;
    }
    if (!GivePassword(*source, invocation.passwordFile))
        return false;
    if (invocation.time)
        source->SetArrivalClock(source::WallClock);
    source->Start();
    return true;
}

// Which display Qt will try; false, said, when there is none.
bool ChooseADisplay(const std::vector<std::string_view>& args)
{
    Choice() = ChooseDisplay(args, {Env("DISPLAY"), Env("WAYLAND_DISPLAY"), Env("QT_QPA_PLATFORM")});
    if (!Choice().targets.empty())
        return true;
    std::fprintf(stderr, "curve: cannot open a window: no display (%s)\n", Choice().missing.c_str());
    return false;
}

// Qt connected: what it said meanwhile goes out as it would have, and the
// desktop learns who we are.
void AfterQtStarted()
{
    for (const QString& m : std::exchange(StartupMessages(), {}))
        qWarning().noquote() << m;
    QApplication::setDesktopFileName(QStringLiteral("io.github.curve"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/curve-48.png")));
}

// The main window read from its description; null, said, when it is broken.
TForm1* CreateMainForm()
{
    vcl::Application->Initialize();
    vcl::RegisterChartClasses();
    TForm1* form = nullptr;
    try {
        vcl::Application->CreateForm(form);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "curve: cannot create the main window: %s\n", e.what());
        return nullptr;
    }
    return form;
}

Watching WatchingOf(const Invocation& invocation)
{
    return {.maxBytes = invocation.maxMemory.value_or(DefaultMemoryLimit()),
            .keep = invocation.keep.value_or(0),
            .last = invocation.last.value_or(0),
            .lastSeconds = invocation.lastSeconds.value_or(0),
            .time = invocation.time,
            .yMin = invocation.yMin,
            .yMax = invocation.yMax,
            .statistics = invocation.statistics,
            .logY = invocation.logY,
            .sizeWindow = !invocation.placed};
}

} // namespace

int Run(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    const Invocation invocation = ReadArguments(args);
    if (const auto code = AnsweredOnTerminal(invocation))
        return *code;
    std::unique_ptr<source::Source> source;
    if (!StartSource(invocation, source))
        return 2;
    if (!ChooseADisplay(args))
        return 1;
    QtMessageHandler previous = qInstallMessageHandler(FatalToExit);
    QApplication qapp(argc, argv);
    qInstallMessageHandler(previous);
    AfterQtStarted();

    vcl::Root<vcl::TApplication> application;
    TForm1* Form1 = CreateMainForm();
    if (!Form1)
        return 2;
    if (source)
        Form1->Follow(std::move(source), WatchingOf(invocation));
    vcl::Application->Run();
    return Finish(application, 0); // closing the window is the program's only way out
}

} // namespace curve::app

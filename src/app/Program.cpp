#include "Program.h"

#include "window/MainForm.h"

#include "platform/chart/Chart.h"
#include "platform/forms/Forms.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace curve::app {

namespace {

const char* Env(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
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
    const char* display = Env("DISPLAY");
    std::fprintf(stderr, "curve: cannot open a window on display %s: %s\n", display ? display : "(none)",
                 qPrintable(cause.section(QLatin1Char('\n'), 0, 0)));
    std::fflush(stderr);
    std::_Exit(1);
}

// Why no window can be opened here, or null when a display looks reachable.
const char* MissingDisplayReason()
{
    const char* platform = Env("QT_QPA_PLATFORM");
    if (platform && std::strncmp(platform, "xcb", 3) != 0 && std::strncmp(platform, "wayland", 7) != 0)
        return nullptr; // offscreen, vnc, ...: nothing to connect to
    const bool x11 = Env("DISPLAY") != nullptr;
    const bool wayland = Env("WAYLAND_DISPLAY") != nullptr;
    if (platform && std::strncmp(platform, "xcb", 3) == 0 && !x11)
        return "QT_QPA_PLATFORM is xcb but DISPLAY is not set";
    if (!x11 && !wayland)
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return nullptr;
}

} // namespace

int Run(int argc, char** argv)
{
    if (const char* reason = MissingDisplayReason()) {
        std::fprintf(stderr, "curve: cannot open a window: no display (%s)\n", reason);
        return 1;
    }
    QtMessageHandler previous = qInstallMessageHandler(FatalToExit);
    QApplication qapp(argc, argv);
    qInstallMessageHandler(previous);
    for (const QString& m : std::exchange(StartupMessages(), {}))
        qWarning().noquote() << m;
    QApplication::setDesktopFileName(QStringLiteral("io.github.curve"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/curve-48.png")));

    vcl::TApplication application;
    vcl::Application->Initialize();
    vcl::RegisterChartClasses();
    TForm1* Form1 = nullptr;
    try {
        vcl::Application->CreateForm(Form1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "curve: cannot create the main window: %s\n", e.what());
        return 2;
    }
    vcl::Application->Run();
    return 0; // closing the window is the program's only way out
}

} // namespace curve::app

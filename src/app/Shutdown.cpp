#include "Shutdown.h"

#include "platform/forms/Forms.h"

#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// Ending without the QApplication's teardown leaves what fontconfig holds for
// Qt's font database, referenced only from its mapped cache files, which the
// leak check does not read. Not ours to free; anything else still counts.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace curve::app {

namespace {

// Qt 6.4's Wayland plugin can wait forever in ~QWaylandDisplay for its event
// thread, which is blocked in a read nobody cancels. X11 has no such wait.
bool TeardownCanHang()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

int Finish(vcl::TApplication& application, int code)
{
    if (!TeardownCanHang())
        return code;
    // The caller never gets control back, so its application is destroyed here, once.
    std::destroy_at(&application);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // What is still reachable (the QApplication) is not a leak; anything else is.
    __lsan_do_leak_check();
#endif
    _exit(code);
}

} // namespace curve::app

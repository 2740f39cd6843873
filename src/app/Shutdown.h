#pragma once
// How the program ends once its event loop has returned.

namespace vcl {
class TApplication;
}

namespace curve::app {

// Ends the program with `code` after the event loop has returned. Where the
// platform plugin's own teardown can hang (Qt 6.4's Wayland plugin), the
// application and everything it owns are destroyed here, output is flushed,
// the leak check runs in sanitizer builds, and the process ends at once,
// leaving the QApplication and the display connection to the system. Elsewhere
// it returns `code` and the caller's objects go the usual way.
int Finish(vcl::TApplication& application, int code);

} // namespace curve::app

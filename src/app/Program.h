#pragma once

namespace curve::app {

// Start-up, event loop, shutdown; returns the process's exit code.
int Run(int argc, char** argv);

// Why no window can be opened here, or empty when a display looks reachable.
const char* MissingDisplayReason();

} // namespace curve::app

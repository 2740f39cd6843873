#pragma once

namespace curve::app {

// Start-up, event loop, shutdown; returns the process's exit code.
int Run(int argc, char** argv);

} // namespace curve::app

#pragma once

#include <functional>

namespace quillarium::platform {

// Runs `handler` from the event loop of the GUI thread when the operating system
// asks the program to end (on Linux SIGTERM, as at log-out, or SIGINT, as Ctrl+C
// in a terminal), so that it can save and quit instead of dying on the spot.
// Called once, after the application object exists. False when this cannot be
// set up here; the system's default ending then stays.
bool onTerminationRequest(std::function<void()> handler);

} // namespace quillarium::platform

#include "platform/TerminationRequest.h"

// A windowed program on Windows is asked to end through its windows (WM_CLOSE,
// WM_ENDSESSION), which Qt already turns into close events.

namespace quillarium::platform {

bool onTerminationRequest(std::function<void()> /*handler*/) {
    return false;
}

} // namespace quillarium::platform

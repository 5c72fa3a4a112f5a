/*
 * Gives the lock monitor's defaulted destructor one out-of-line definition.
 */
#include "platform/SessionLockMonitor.h"

namespace quillarium::platform {

SessionLockMonitor::~SessionLockMonitor() = default;

} // namespace quillarium::platform

#include "platform/ApplicationIdentity.h"

// Both come from the build (CMakeLists.txt), which also names the installed files.

namespace quillarium::platform {

QString applicationId() {
    return QStringLiteral(QUILLARIUM_APPLICATION_ID);
}

QString applicationVersion() {
    return QStringLiteral(QUILLARIUM_VERSION);
}

} // namespace quillarium::platform

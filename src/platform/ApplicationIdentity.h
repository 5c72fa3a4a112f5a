#pragma once

#include <QString>

namespace quillarium::platform {

// The reverse-DNS application id ("org.quillarium.Quillarium"): the name of the
// desktop entry, of the AppStream component and of the icon.
QString applicationId();

// The version of this build ("0.1.0").
QString applicationVersion();

} // namespace quillarium::platform

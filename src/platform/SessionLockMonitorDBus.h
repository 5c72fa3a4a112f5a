#pragma once

#include "platform/SessionLockMonitor.h"

#include <QDBusConnection>

namespace quillarium::platform {

// The D-Bus backend on buses of the caller's choosing: logind
// (org.freedesktop.login1) is looked for on `systemBus`, the screen savers
// (org.freedesktop.ScreenSaver, org.gnome.ScreenSaver) on `sessionBus`.
// createSessionLockMonitor uses the standard system and session buses.
SessionLockMonitor* createDBusSessionLockMonitor(const QDBusConnection& systemBus,
                                                 const QDBusConnection& sessionBus,
                                                 QObject* parent);

} // namespace quillarium::platform

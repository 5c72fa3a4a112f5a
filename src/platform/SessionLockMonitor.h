#pragma once

#include <QObject>

namespace quillarium::platform {

// Why the desktop asks the program to lock.
enum class SessionLockReason {
    // The user's session was locked (screen locker, Win+L, loginctl
    // lock-session) or switched away to another user.
    ScreenLocked,
    // The computer is about to sleep or hibernate.
    Sleep,
};

// Watches the operating system's session for the moments the program should
// lock itself. One backend per operating system: the session notifications
// and power broadcasts of Windows, or logind and the screen savers on D-Bus.
// A source that does not exist is ignored without a word; the monitor then
// simply never reports it.
class SessionLockMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~SessionLockMonitor() override;

Q_SIGNALS:
    void lockRequested(quillarium::platform::SessionLockReason reason);
};

// A monitor on the standard sources of this computer, owned by `parent`.
SessionLockMonitor* createSessionLockMonitor(QObject* parent);

} // namespace quillarium::platform

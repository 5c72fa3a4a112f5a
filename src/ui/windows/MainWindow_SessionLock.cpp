#include "ui/windows/MainWindow.h"

namespace quillarium::ui::windows {

void MainWindow::followSessionLock(platform::SessionLockMonitor* monitor) {
    delete m_sessionLockMonitor;
    m_sessionLockMonitor = monitor;
    if (monitor == nullptr) {
        return;
    }
    monitor->setParent(this);
    connect(monitor, &platform::SessionLockMonitor::lockRequested, this,
            [this](platform::SessionLockReason reason) { sessionLockRequested(reason); });
}

void MainWindow::sessionLockRequested(platform::SessionLockReason reason) {
    // Without a password there is nothing to lock with, and lockNow would
    // greet the user coming back with a prompt for one.
    if (m_security.isLocked() || !m_security.hasLock()) {
        return;
    }
    const bool wanted = reason == platform::SessionLockReason::Sleep
                            ? m_security.lockBeforeSleepEnabled()
                            : m_security.lockOnScreenLockEnabled();
    if (wanted) {
        lockNow();
    }
}

} // namespace quillarium::ui::windows

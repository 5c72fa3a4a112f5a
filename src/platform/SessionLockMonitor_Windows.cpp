#include "platform/SessionLockMonitor.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QWindow>

#include <windows.h>
#include <wtsapi32.h>

namespace quillarium::platform {

namespace {

// Session changes arrive as WM_WTSSESSION_CHANGE at a window registered with
// WTSRegisterSessionNotification, and WM_POWERBROADCAST goes to every
// top-level window (never to message-only ones). The monitor keeps a hidden
// top-level window of its own for both and picks out its messages in a
// native event filter: Qt hands every message of its windows to the filters,
// the ones sent directly to the window procedure included.
class WindowsSessionLockMonitor final : public SessionLockMonitor,
                                        public QAbstractNativeEventFilter {
public:
    explicit WindowsSessionLockMonitor(QObject* parent)
        : SessionLockMonitor(parent) {
        m_window.create();
        m_handle = reinterpret_cast<HWND>(m_window.winId());
        if (m_handle != nullptr) {
            m_registered =
                WTSRegisterSessionNotification(m_handle, NOTIFY_FOR_THIS_SESSION) != FALSE;
        }
        if (auto* application = QCoreApplication::instance()) {
            application->installNativeEventFilter(this);
        }
    }

    ~WindowsSessionLockMonitor() override {
        if (auto* application = QCoreApplication::instance()) {
            application->removeNativeEventFilter(this);
        }
        if (m_registered) {
            WTSUnRegisterSessionNotification(m_handle);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
        Q_UNUSED(result);
        if (m_handle == nullptr || eventType != QByteArrayLiteral("windows_generic_MSG")) {
            return false;
        }
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->hwnd != m_handle) {
            return false;
        }
        if (msg->message == WM_WTSSESSION_CHANGE) {
            // Locked, or left for another user's session or a remote one.
            if (msg->wParam == WTS_SESSION_LOCK || msg->wParam == WTS_CONSOLE_DISCONNECT ||
                msg->wParam == WTS_REMOTE_DISCONNECT) {
                Q_EMIT lockRequested(SessionLockReason::ScreenLocked);
            }
        } else if (msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMSUSPEND) {
            // Handled before returning: Windows waits briefly for the answer,
            // so the lock is in place before the computer sleeps.
            Q_EMIT lockRequested(SessionLockReason::Sleep);
        }
        // Never swallowed: the default handling still runs.
        return false;
    }

private:
    QWindow m_window;
    HWND m_handle = nullptr;
    bool m_registered = false;
};

} // namespace

SessionLockMonitor* createSessionLockMonitor(QObject* parent) {
    return new WindowsSessionLockMonitor(parent);
}

} // namespace quillarium::platform

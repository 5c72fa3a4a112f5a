#include "platform/SessionLockMonitor.h"
#include "platform/SessionLockMonitorDBus.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <utility>

namespace quillarium::platform {

namespace {

const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int CallTimeoutMs = 1000;

// The screen savers whose ActiveChanged(true) means the screen just locked;
// each names its service and its interface alike. KDE and others emit it on
// more than one object path, so any path is accepted.
const QStringList ScreenSavers = {QStringLiteral("org.freedesktop.ScreenSaver"),
                                  QStringLiteral("org.gnome.ScreenSaver")};

// Signals arrive through QDBusConnection::connect, which only takes slots by
// name: these are the only string-based connections of the program.
class DBusSessionLockMonitor final : public SessionLockMonitor {
    Q_OBJECT

public:
    DBusSessionLockMonitor(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent)
        : SessionLockMonitor(parent)
        , m_systemBus(std::move(systemBus))
        , m_sessionBus(std::move(sessionBus)) {
        // Subscribing to a name nobody owns succeeds: the subscription starts
        // to deliver once a service takes the name. A bus that is not there
        // refuses every call, and that is all.
        for (const QString& service : ScreenSavers) {
            m_sessionBus.connect(service, QString(), service, QStringLiteral("ActiveChanged"), this,
                                 SLOT(screenSaverActiveChanged(bool)));
        }
        m_systemBus.connect(Login1Service, Login1Path, ManagerInterface,
                            QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        if (m_systemBus.isConnected() && findOwnSession()) {
            takeSleepDelay();
        }
    }

private Q_SLOTS:
    void sessionLocked() { Q_EMIT lockRequested(SessionLockReason::ScreenLocked); }

    void screenSaverActiveChanged(bool active) {
        if (active) {
            Q_EMIT lockRequested(SessionLockReason::ScreenLocked);
        }
    }

    void prepareForSleep(bool start) {
        if (!start) {
            // Resumed: be ready for the next time.
            takeSleepDelay();
            return;
        }
        Q_EMIT lockRequested(SessionLockReason::Sleep);
        // The lock is in place; once the overlay had its turn to be painted,
        // letting go of the delay lets the computer sleep.
        QTimer::singleShot(0, this, [this] { m_sleepDelay = QDBusUnixFileDescriptor(); });
    }

    // The session stops being the active one of its seat when another user's
    // session (or a text console) takes the screen.
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& /*invalidated*/) {
        const auto active = changed.constFind(QStringLiteral("Active"));
        if (interface == SessionInterface && active != changed.constEnd() && !active->toBool()) {
            Q_EMIT lockRequested(SessionLockReason::ScreenLocked);
        }
    }

private:
    // Asks logind which session this process belongs to; failing that, which
    // one the desktop named in XDG_SESSION_ID. logind answers at once, and a
    // bus without logind refuses at once; the short time-out only bounds a
    // logind that hangs. Returns whether logind answered at all.
    bool findOwnSession() {
        QDBusMessage byProcess = QDBusMessage::createMethodCall(
            Login1Service, Login1Path, ManagerInterface, QStringLiteral("GetSessionByPID"));
        byProcess << quint32(QCoreApplication::applicationPid());
        QDBusReply<QDBusObjectPath> session =
            m_systemBus.call(byProcess, QDBus::Block, CallTimeoutMs);
        // Only a logind that answered "no session for this process" is asked
        // again; one that is absent or silent is not.
        const QDBusError::ErrorType failure = session.error().type();
        const bool refused = failure != QDBusError::ServiceUnknown &&
                             failure != QDBusError::NoReply && failure != QDBusError::Timeout &&
                             failure != QDBusError::Disconnected;
        const QString id = qEnvironmentVariable("XDG_SESSION_ID");
        if (!session.isValid() && refused && !id.isEmpty()) {
            QDBusMessage byId = QDBusMessage::createMethodCall(
                Login1Service, Login1Path, ManagerInterface, QStringLiteral("GetSession"));
            byId << id;
            session = m_systemBus.call(byId, QDBus::Block, CallTimeoutMs);
        }
        if (session.isValid()) {
            watchSession(session.value().path());
        }
        return refused || session.isValid();
    }

    // A delay lock on sleep: logind waits (a few seconds at most) after
    // PrepareForSleep(true) until the program let go of it, so the window is
    // locked before the computer sleeps rather than after it wakes up.
    void takeSleepDelay() {
        QDBusMessage inhibit = QDBusMessage::createMethodCall(
            Login1Service, Login1Path, ManagerInterface, QStringLiteral("Inhibit"));
        inhibit << QStringLiteral("sleep") << QStringLiteral("Quillarium")
                << QStringLiteral("Locking the notes before the computer sleeps")
                << QStringLiteral("delay");
        const QDBusReply<QDBusUnixFileDescriptor> delay =
            m_systemBus.call(inhibit, QDBus::Block, CallTimeoutMs);
        if (delay.isValid()) {
            m_sleepDelay = delay.value();
        }
    }

    void watchSession(const QString& path) {
        m_systemBus.connect(Login1Service, path, SessionInterface, QStringLiteral("Lock"), this,
                            SLOT(sessionLocked()));
        m_systemBus.connect(Login1Service, path, PropertiesInterface,
                            QStringLiteral("PropertiesChanged"), this,
                            SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    }

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    // Closing the last copy of the descriptor releases the delay lock.
    QDBusUnixFileDescriptor m_sleepDelay;
};

} // namespace

SessionLockMonitor* createDBusSessionLockMonitor(const QDBusConnection& systemBus,
                                                 const QDBusConnection& sessionBus,
                                                 QObject* parent) {
    return new DBusSessionLockMonitor(systemBus, sessionBus, parent);
}

SessionLockMonitor* createSessionLockMonitor(QObject* parent) {
    return createDBusSessionLockMonitor(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                                        parent);
}

} // namespace quillarium::platform

#include "SessionLockMonitor_Linux.moc"

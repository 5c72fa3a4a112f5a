#include "platform/SecretServiceSandbox.h"
#include "platform/SessionLockMonitorDBus.h"
#include "support/WindowFixture.h"
#include "ui/windows/NoteListView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <atomic>

#include <poll.h>
#include <unistd.h>

using namespace quillarium;
using namespace quillarium::tests;
using quillarium::ui::windows::MainWindow;
using quillarium::ui::windows::NoteListView;

// The window follows the desktop: a fake desktop on a private session bus owns
// logind's and the screen savers' names and emits their signals, and the
// window's session lock monitor listens on that bus for both the system and
// the session bus. The whole program runs again inside its own bus (see
// initTestCase), so that no other test's window ever hears these signals.

namespace {

const QString Password = QStringLiteral("open sesame");
const QString Login1 = QStringLiteral("org.freedesktop.login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString OwnSession = QStringLiteral("/org/freedesktop/login1/session/_32");
const QString OtherSession = QStringLiteral("/org/freedesktop/login1/session/c7");
const QString FreedesktopSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString GnomeSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString SyncInterface = QStringLiteral("org.quillarium.Test");

// logind's manager, as far as the monitor asks it anything: this process is
// in OwnSession, no other process is in any session. A delay lock on sleep is
// the write end of a pipe whose read end stays here: once every copy of the
// write end is closed, the read end sees the end of the pipe.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogind() override {
        if (m_heldEnd >= 0) {
            ::close(m_heldEnd);
        }
    }

    std::atomic<int> delayLocksTaken = 0;

    // Whether the last delay lock handed out is still held by someone.
    bool delayHeld() const {
        pollfd end{m_heldEnd.load(), POLLIN, 0};
        return end.fd >= 0 && ::poll(&end, 1, 0) == 0;
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        int ends[2];
        if (what != QStringLiteral("sleep") || mode != QStringLiteral("delay") || who.isEmpty() ||
            why.isEmpty() || ::pipe(ends) != 0) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("unexpected inhibitor"));
            return {};
        }
        const QDBusUnixFileDescriptor handedOut(ends[1]); // a copy of the write end
        ::close(ends[1]);
        const int previous = m_heldEnd.exchange(ends[0]);
        if (previous >= 0) {
            ::close(previous);
        }
        ++delayLocksTaken;
        return handedOut;
    }

    QDBusObjectPath GetSessionByPID(uint pid) {
        if (pid != uint(QCoreApplication::applicationPid())) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                           QStringLiteral("PID %1 does not belong to any known session").arg(pid));
            return {};
        }
        return QDBusObjectPath(OwnSession);
    }

private:
    std::atomic<int> m_heldEnd = -1;
};

// The desktop's side: its own connection to the bus, the names it owns and
// the signals it emits. logind answers from a thread of its own, as the real
// one answers from its own process: the monitor waits for the answer.
class FakeDesktop {
public:
    FakeDesktop()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, ConnectionName)) {
        m_logind.moveToThread(&m_logindThread);
        m_logindThread.start();
    }
    ~FakeDesktop() {
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        QDBusConnection::disconnectFromBus(ConnectionName);
        m_logindThread.quit();
        m_logindThread.wait();
    }

    const FakeLogind& logind() const { return m_logind; }

    bool own(const QStringList& names) {
        for (const QString& name : names) {
            if (name == Login1 &&
                !m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_logind,
                                      QDBusConnection::ExportAllSlots)) {
                return false;
            }
            if (!m_bus.registerService(name)) {
                return false;
            }
        }
        return true;
    }

    void emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(arguments);
        m_bus.send(message);
    }

private:
    static inline const QString ConnectionName = QStringLiteral("fake desktop");
    QDBusConnection m_bus;
    QThread m_logindThread;
    FakeLogind m_logind;
};

enum class Event {
    LogindLock,
    OtherSessionLock,
    SaverActive,
    SaverActiveOnScreenSaverPath,
    GnomeSaverActive,
    SaverInactive,
    SessionInactive,
    SessionActive,
    SleepStarts,
    SleepEnds,
};

void send(FakeDesktop& desktop, Event event) {
    const auto activeChanged = [](bool active) {
        QVariantMap changed;
        changed.insert(QStringLiteral("Active"), active);
        return QVariantList{SessionInterface, changed, QStringList()};
    };
    switch (event) {
    case Event::LogindLock:
        desktop.emitSignal(OwnSession, SessionInterface, QStringLiteral("Lock"), {});
        break;
    case Event::OtherSessionLock:
        desktop.emitSignal(OtherSession, SessionInterface, QStringLiteral("Lock"), {});
        break;
    case Event::SaverActive:
        desktop.emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"), FreedesktopSaver,
                           QStringLiteral("ActiveChanged"), {true});
        break;
    case Event::SaverActiveOnScreenSaverPath:
        desktop.emitSignal(QStringLiteral("/ScreenSaver"), FreedesktopSaver,
                           QStringLiteral("ActiveChanged"), {true});
        break;
    case Event::GnomeSaverActive:
        desktop.emitSignal(QStringLiteral("/org/gnome/ScreenSaver"), GnomeSaver,
                           QStringLiteral("ActiveChanged"), {true});
        break;
    case Event::SaverInactive:
        desktop.emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"), FreedesktopSaver,
                           QStringLiteral("ActiveChanged"), {false});
        break;
    case Event::SessionInactive:
        desktop.emitSignal(OwnSession, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), activeChanged(false));
        break;
    case Event::SessionActive:
        desktop.emitSignal(OwnSession, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), activeChanged(true));
        break;
    case Event::SleepStarts:
        desktop.emitSignal(QStringLiteral("/org/freedesktop/login1"), ManagerInterface,
                           QStringLiteral("PrepareForSleep"), {true});
        break;
    case Event::SleepEnds:
        desktop.emitSignal(QStringLiteral("/org/freedesktop/login1"), ManagerInterface,
                           QStringLiteral("PrepareForSleep"), {false});
        break;
    }
}

// Counts a marker signal that the fake desktop emits after an event: signals
// from one sender arrive in the order sent, so once the marker has arrived on
// a connection, so has the event before it.
class SyncCounter : public QObject {
    Q_OBJECT

public:
    int count = 0;

public Q_SLOTS:
    void received() { ++count; }
};

// The buses the window's monitor listens on: the session bus as itself, and a
// second connection to it standing in for the system bus.
struct Buses {
    QDBusConnection session = QDBusConnection::sessionBus();
    QDBusConnection system =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("system"));
    SyncCounter sync;

    Buses() {
        for (QDBusConnection* bus : {&session, &system}) {
            bus->connect(QString(), QStringLiteral("/sync"), SyncInterface, QStringLiteral("Sync"),
                         &sync, SLOT(received()));
        }
    }
    ~Buses() {
        for (QDBusConnection* bus : {&session, &system}) {
            bus->disconnect(QString(), QStringLiteral("/sync"), SyncInterface,
                            QStringLiteral("Sync"), &sync, SLOT(received()));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("system"));
    }

    void follow(MainWindow& window) {
        window.followSessionLock(platform::createDBusSessionLockMonitor(system, session, nullptr));
        // A round trip on each connection: the bus has taken every
        // subscription the monitor made before the answer comes back.
        for (QDBusConnection* bus : {&session, &system}) {
            bus->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
        }
    }

    // Sends `event` and waits until it has reached the window.
    bool deliver(FakeDesktop& desktop, Event event) {
        const int before = sync.count;
        send(desktop, event);
        desktop.emitSignal(QStringLiteral("/sync"), SyncInterface, QStringLiteral("Sync"), {});
        return QTest::qWaitFor([&] { return sync.count >= before + 2; }, 10000);
    }
};

// Rejects every modal dialog that shows up (a prompt for a new password) and
// remembers that one did.
class ModalGuard {
public:
    ModalGuard() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                titles << dialog->windowTitle();
                dialog->close();
            }
        });
        m_poll.start(10);
    }
    QStringList titles;

private:
    QTimer m_poll;
};

bool isLocked(MainWindow& window) {
    QWidget* overlay = findNamed<QWidget>(&window, QStringLiteral("lockOverlay"));
    return overlay != nullptr && overlay->isVisible();
}

// Sets the app lock password straight in the settings: there is no Secret
// Service on this bus to hold the copy that SecurityService would write.
bool setPassword(WindowFixture& fixture) {
    const QByteArray salt("0123456789abcdef");
    return fixture.database().repository().setAppLockCredential(
        salt, core::services::SecurityService::deriveHash(salt, Password), nullptr);
}

qint64 createNote(WindowFixture& fixture, const QString& title, const QString& body) {
    auto notes = fixture.notes();
    const auto note = notes.createNote(0, nullptr);
    if (!note ||
        !notes.updateNote(note->id, title, QStringLiteral("<p>%1</p>").arg(body), nullptr)) {
        return 0;
    }
    return note->id;
}

} // namespace

class SessionLockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (sandboxRole().isEmpty()) {
            const QString failure = runInSandbox(Sandbox::BareSessionBus, QStringLiteral("bus"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QSKIP("The tests ran above, on a session bus of their own.");
        }
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void followsTheDesktop_data() {
        QTest::addColumn<Event>("event");
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("onScreenLock");
        QTest::addColumn<bool>("beforeSleep");
        QTest::addColumn<bool>("locks");

        QTest::newRow("logind locks this session")
            << Event::LogindLock << true << true << true << true;
        QTest::newRow("screen saver active") << Event::SaverActive << true << true << true << true;
        QTest::newRow("screen saver active on /ScreenSaver")
            << Event::SaverActiveOnScreenSaverPath << true << true << true << true;
        QTest::newRow("GNOME screen saver active")
            << Event::GnomeSaverActive << true << true << true << true;
        QTest::newRow("switched to another session")
            << Event::SessionInactive << true << true << true << true;
        QTest::newRow("about to sleep") << Event::SleepStarts << true << true << true << true;

        QTest::newRow("logind locks another session")
            << Event::OtherSessionLock << true << true << true << false;
        QTest::newRow("screen saver inactive")
            << Event::SaverInactive << true << true << true << false;
        QTest::newRow("session active") << Event::SessionActive << true << true << true << false;
        QTest::newRow("resumed") << Event::SleepEnds << true << true << true << false;

        QTest::newRow("logind lock, screen setting off")
            << Event::LogindLock << true << false << true << false;
        QTest::newRow("screen saver, screen setting off")
            << Event::SaverActive << true << false << true << false;
        QTest::newRow("switched away, screen setting off")
            << Event::SessionInactive << true << false << true << false;
        QTest::newRow("sleep, sleep setting off")
            << Event::SleepStarts << true << true << false << false;
        QTest::newRow("sleep, only the screen setting off")
            << Event::SleepStarts << true << false << true << true;
        QTest::newRow("logind lock, only the sleep setting off")
            << Event::LogindLock << true << true << false << true;

        QTest::newRow("logind lock, no password")
            << Event::LogindLock << false << true << true << false;
        QTest::newRow("GNOME screen saver, no password")
            << Event::GnomeSaverActive << false << true << true << false;
        QTest::newRow("sleep, no password") << Event::SleepStarts << false << true << true << false;
    }

    // Each event locks as "Lock Now" does, saving what was typed first, or
    // leaves the window exactly as it was.
    void followsTheDesktop() {
        QFETCH(Event, event);
        QFETCH(bool, password);
        QFETCH(bool, onScreenLock);
        QFETCH(bool, beforeSleep);
        QFETCH(bool, locks);

        FakeDesktop desktop;
        QVERIFY(desktop.own({Login1, FreedesktopSaver, GnomeSaver}));
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        const qint64 noteId = createNote(fixture, QStringLiteral("Plans"), QStringLiteral("one"));
        QVERIFY(noteId != 0);
        auto security = fixture.security();
        QVERIFY(security.setLockOnScreenLockEnabled(onScreenLock, nullptr));
        QVERIFY(security.setLockBeforeSleepEnabled(beforeSleep, nullptr));
        QVERIFY(fixture.create());
        MainWindow& window = fixture.window();
        Buses buses;
        buses.follow(window);
        if (password) {
            QVERIFY(setPassword(fixture));
        }

        auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
        QVERIFY(editor);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" typed"));

        ModalGuard guard;
        QVERIFY2(buses.deliver(desktop, event), "the event reached the window");
        processEvents(20);

        QCOMPARE(guard.titles, QStringList());
        QCOMPARE(isLocked(window), locks);
        if (locks) {
            QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Application locked"));
            QCOMPARE(fixture.notes().note(noteId, nullptr)->plainText, QStringLiteral("one typed"));
            QVERIFY(editor->toPlainText().isEmpty());
        } else {
            QCOMPARE(editor->toPlainText(), QStringLiteral("one typed"));
        }
    }

    // Locked already: a second event changes nothing, and the password still
    // unlocks as usual.
    void repeatedEventsWhileLocked() {
        FakeDesktop desktop;
        QVERIFY(desktop.own({Login1, FreedesktopSaver, GnomeSaver}));
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        QVERIFY(createNote(fixture, QStringLiteral("Plans"), QStringLiteral("one")) != 0);
        QVERIFY(fixture.create());
        MainWindow& window = fixture.window();
        Buses buses;
        buses.follow(window);
        QVERIFY(setPassword(fixture));

        ModalGuard guard;
        // A screen locker often reports twice: logind and the screen saver.
        QVERIFY(buses.deliver(desktop, Event::LogindLock));
        QVERIFY(buses.deliver(desktop, Event::SaverActive));
        QVERIFY(buses.deliver(desktop, Event::SleepStarts));
        QVERIFY(isLocked(window));
        QCOMPARE(guard.titles, QStringList());

        auto* field = findNamed<QLineEdit>(&window, QStringLiteral("Unlock password"));
        QVERIFY(field);
        QTest::keyClicks(field, Password);
        QTest::keyClick(field, Qt::Key_Return);
        processEvents();
        QVERIFY(!isLocked(window));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Unlocked"));
    }

    void sleepWaitsForTheLock_data() {
        QTest::addColumn<bool>("password");
        QTest::newRow("password set") << true;
        QTest::newRow("no password") << false;
    }

    // The program holds a delay lock on sleep, so logind waits for the lock;
    // it lets go right after locking (or deciding not to) and takes a new one
    // after waking up.
    void sleepWaitsForTheLock() {
        QFETCH(bool, password);

        FakeDesktop desktop;
        QVERIFY(desktop.own({Login1}));
        WindowFixture fixture;
        QVERIFY(fixture.create());
        MainWindow& window = fixture.window();
        if (password) {
            QVERIFY(setPassword(fixture));
        }
        Buses buses;
        buses.follow(window);
        QCOMPARE(desktop.logind().delayLocksTaken.load(), 1);
        QVERIFY(desktop.logind().delayHeld());

        QVERIFY(buses.deliver(desktop, Event::SleepStarts));
        QCOMPARE(isLocked(window), password);
        QTRY_VERIFY(!desktop.logind().delayHeld());

        QVERIFY(buses.deliver(desktop, Event::SleepEnds));
        QCOMPARE(desktop.logind().delayLocksTaken.load(), 2);
        QVERIFY(desktop.logind().delayHeld());
        // Dropping the window lets go of the delay lock too.
        fixture.destroyWindow();
        QVERIFY(!desktop.logind().delayHeld());
    }

    void withoutTheServices_data() {
        QTest::addColumn<bool>("bus");
        QTest::newRow("a bus without them") << true;
        QTest::newRow("no bus at all") << false;
    }

    // Nobody owns the names (no logind, no screen saver), or there is no bus
    // to ask: the window starts and works as always and reports nothing. A
    // screen saver that starts later is still heard.
    void withoutTheServices() {
        QFETCH(bool, bus);

        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        const qint64 noteId = createNote(fixture, QStringLiteral("Plans"), QStringLiteral("one"));
        QVERIFY(noteId != 0);
        QVERIFY(fixture.create());
        MainWindow& window = fixture.window();
        const QString status = window.statusBar()->currentMessage();

        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        Buses buses;
        if (bus) {
            buses.follow(window);
        } else {
            const QString nowhere = QStringLiteral("nowhere");
            QDBusConnection none = QDBusConnection::connectToBus(
                QStringLiteral("unix:path=/nonexistent/quillarium-test-bus"), nowhere);
            QVERIFY(!none.isConnected());
            window.followSessionLock(platform::createDBusSessionLockMonitor(none, none, nullptr));
            QDBusConnection::disconnectFromBus(nowhere);
        }
        processEvents(50);

        QVERIFY(!isLocked(window));
        QCOMPARE(window.statusBar()->currentMessage(), status);
        QCOMPARE(findNamed<NoteListView>(&window, QStringLiteral("Note list"))->count(), 1);
        auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("one"));
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" typed"));
        QVERIFY(window.saveCurrent());
        QCOMPARE(fixture.notes().note(noteId, nullptr)->plainText, QStringLiteral("one typed"));

        if (bus) {
            FakeDesktop desktop;
            QVERIFY(desktop.own({FreedesktopSaver}));
            QVERIFY(setPassword(fixture));
            QVERIFY(buses.deliver(desktop, Event::SaverActive));
            QVERIFY(isLocked(window));
        }
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SessionLockTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_session_lock.moc"

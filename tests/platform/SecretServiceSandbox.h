#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

// Tests that talk to a Secret Service run inside one of their own: the program
// starts itself again as a child process in a sandbox, so that locking a
// keyring or replacing an entry never disturbs other tests running at the same
// time, and the user's own keyring is never touched. The child learns its part
// from QUILLARIUM_TEST_SANDBOX_ROLE (empty in the program started by CTest).

namespace quillarium::tests {

enum class Sandbox {
    // A private session bus with a throwaway gnome-keyring whose default
    // "login" collection is unlocked (scripts/with-test-keyring.sh).
    FreshKeyring,
    // A private session bus on which nothing has been started.
    BareSessionBus,
    // A session bus address that leads nowhere.
    NoSessionBus,
};

inline QString sandboxRole() {
    return qEnvironmentVariable("QUILLARIUM_TEST_SANDBOX_ROLE");
}

inline QString keyringScript() {
    // The scripts folder is found from this header's place in the source tree.
    return QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                           QStringLiteral("/../../scripts/with-test-keyring.sh"));
}

// Runs this test program again in `sandbox` (only test function `function`
// when one is given), with `role` and the variables of `extra` added to its
// environment; its output goes to this program's output. Returns an empty
// string when it passed, otherwise what went wrong.
inline QString runInSandbox(Sandbox sandbox, const QString& role, const QString& function = {},
                            const QProcessEnvironment& extra = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLARIUM_TEST_SANDBOX_ROLE"), role);
    for (const QString& name : extra.keys()) {
        environment.insert(name, extra.value(name));
    }

    QStringList command = {QCoreApplication::applicationFilePath()};
    if (!function.isEmpty()) {
        command << function;
    }
    QTemporaryDir empty;
    switch (sandbox) {
    case Sandbox::FreshKeyring:
        command.prepend(keyringScript());
        break;
    case Sandbox::BareSessionBus:
        command = QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("--")} + command;
        break;
    case Sandbox::NoSessionBus:
        // A socket path inside an empty folder: connecting fails at once.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + empty.filePath(QStringLiteral("bus")));
        break;
    }

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(command.takeFirst(), command);
    if (!child.waitForStarted()) {
        return QStringLiteral("could not start the sandbox (%1)").arg(child.errorString());
    }
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("the sandbox run for role %1 did not finish in time").arg(role);
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        return QStringLiteral("the sandbox run for role %1 failed (exit code %2, see above)")
            .arg(role)
            .arg(child.exitCode());
    }
    return {};
}

// Variables for runs in FreshKeyring sandboxes that share one keyring on disk,
// kept in `home`: each later run opens, unlocked again, what the earlier one
// left behind.
inline QProcessEnvironment sharedKeyring(const QTemporaryDir& home) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUILLARIUM_TEST_KEYRING_HOME"), home.path());
    environment.insert(QStringLiteral("QUILLARIUM_TEST_KEYRING_PASSWORD"),
                       QUuid::createUuid().toString(QUuid::Id128));
    return environment;
}

// Locks the "login" collection of the session's Secret Service, the way a
// screen locker would; no prompt is involved.
inline QString lockLoginKeyring() {
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                 QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                 QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                 QStringLiteral("['/org/freedesktop/secrets/collection/login']")});
    if (!gdbus.waitForFinished(30000) || gdbus.exitCode() != 0) {
        return QStringLiteral("could not lock the keyring: %1")
            .arg(QString::fromLocal8Bit(gdbus.readAllStandardError()));
    }
    return {};
}

} // namespace quillarium::tests

/*
 * Tests the secure-store functions against a Secret Service on the session bus, but only inside
 * sandboxes. On the first run, which has no sandbox role, initTestCase reruns the whole test in a
 * fresh keyring under the role "store" and then skips itself. Several tests branch on sandboxRole:
 * in "store" they launch further sandboxed runs of a single test with another role, and under that
 * role they run the checks. The gdbus helpers query the service directly, so item counts and
 * labels are checked independently of the code under test.
 */
#include "platform/SecretServiceSandbox.h"
#include "platform/SecureStore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace quillarium::platform;
using namespace quillarium::tests;

namespace {

// Sentinel for error strings: a call that succeeds must leave the string equal to this.
const QString Untouched = QStringLiteral("untouched");

// Runs `gdbus call` on the session bus and returns its output.
QString gdbusCall(const QStringList& arguments,
                  const QString& destination = QStringLiteral("org.freedesktop.secrets")) {
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
                QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                            QStringLiteral("--dest"), destination} +
                    arguments);
    // Waits at most 30 seconds. Whatever output arrived is returned trimmed, so a failed call
    // gives an empty string.
    gdbus.waitForFinished(30000);
    return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
}

// Object paths of the service's items (locked or not) that hold `key`, found
// with the raw protocol rather than through the code under test.
QStringList itemPaths(const QString& key) {
    // The search matches on the key and xdg:schema attributes. The key is pasted into the GVariant
    // text as it stands, so keys passed here hold no single quotes.
    const QString reply = gdbusCall(
        {QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/secrets"),
         QStringLiteral("--method"), QStringLiteral("org.freedesktop.Secret.Service.SearchItems"),
         QStringLiteral("{'key': '%1', 'xdg:schema': 'Quillarium.SecureStore'}").arg(key)});
    QStringList paths;
    // Every quoted object path in the reply is collected, so items from both the unlocked and the
    // locked result arrays count.
    static const QRegularExpression path(QStringLiteral("'(/org/freedesktop/secrets/[^']+)'"));
    for (const QRegularExpressionMatch& match : path.globalMatch(reply)) {
        paths << match.captured(1);
    }
    return paths;
}

QString itemLabel(const QString& path) {
    // Returns gdbus's raw text, e.g. "(<'Quillarium/replace'>,)" for the key "replace".
    return gdbusCall({QStringLiteral("--object-path"), path, QStringLiteral("--method"),
                      QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                      QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Label")});
}

} // namespace

class SecureStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // An empty role marks the first, unsandboxed run.
        if (sandboxRole().isEmpty()) {
            const QString failure = runInSandbox(Sandbox::FreshKeyring, QStringLiteral("store"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QSKIP("The tests ran above, in a keyring of their own.");
        }
    }

    void availableWhenTheServiceAnswers() { QVERIFY(secureStoreAvailable()); }

    void roundTrip_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("data");
        QByteArray everyByte;
        // Bytes 0 through 255; repeated 64 times below, this gives 16384 bytes.
        for (int i = 0; i < 256; ++i) {
            everyByte.append(char(i));
        }
        QTest::newRow("text") << "round/text" << QByteArray("{\"mail\":{\"p\":\"x\",\"u\":\"\"}}");
        // The explicit size of 6 keeps the embedded zero bytes that a plain C string would cut
        // off.
        QTest::newRow("zero bytes") << "round/zero" << QByteArray("\0a\0\0b\0", 6);
        QTest::newRow("non-ASCII bytes") << "round/binary" << QByteArray("\xc3\xa9\xff\xfe\x80", 5);
        QTest::newRow("every byte value, repeated") << "round/every byte" << everyByte.repeated(64);
        // Empty data must read back as Found with an empty array, not as NotFound.
        QTest::newRow("empty") << "round/empty" << QByteArray();
        QTest::newRow("non-ASCII key") << QStringLiteral("Ünïcødé ключ/✓") << QByteArray("v");
    }
    void roundTrip() {
        QFETCH(QString, key);
        QFETCH(QByteArray, data);
        QString error = Untouched;
        QVERIFY(secureStoreWrite(key, data, &error));
        QCOMPARE(error, Untouched);

        // Prefilled with "stale" to show that a successful read overwrites the output.
        QByteArray read("stale");
        QCOMPARE(secureStoreReadEntry(key, &read, &error), SecureStoreReadStatus::Found);
        QCOMPARE(error, Untouched);
        QCOMPARE(read, data);
        // The optional-returning read must give the same bytes as the status-returning one.
        QCOMPARE(secureStoreRead(key), std::optional<QByteArray>(data));
    }

    void replaceKeepsOneItem() {
        const QString key = QStringLiteral("replace");
        QVERIFY(secureStoreWrite(key, "first", nullptr));
        QVERIFY(secureStoreWrite(key, "second", nullptr));
        QCOMPARE(secureStoreRead(key), std::optional<QByteArray>("second"));

        const QStringList paths = itemPaths(key);
        // Exactly one item after two writes shows that the second write replaced the first rather
        // than adding an item.
        QCOMPARE(paths.size(), 1);
        // The label is expected to be "Quillarium/" followed by the key.
        QCOMPARE(itemLabel(paths.first()), QStringLiteral("(<'Quillarium/replace'>,)"));
        // Keys are separate entries.
        QVERIFY(secureStoreWrite(QStringLiteral("replace-other"), "other", nullptr));
        QCOMPARE(secureStoreRead(key), std::optional<QByteArray>("second"));
    }

    void missingEntry() {
        QString error = Untouched;
        QByteArray data("stale");
        QCOMPARE(secureStoreReadEntry(QStringLiteral("never-written"), &data, &error),
                 SecureStoreReadStatus::NotFound);
        QCOMPARE(error, Untouched);
        QCOMPARE(secureStoreRead(QStringLiteral("never-written")), std::nullopt);
    }

    void removeTwice() {
        const QString key = QStringLiteral("remove");
        QVERIFY(secureStoreWrite(key, "data", nullptr));
        QVERIFY(secureStoreRemove(key));
        QVERIFY(secureStoreRemove(key));
        // Null output and error pointers are accepted.
        QCOMPARE(secureStoreReadEntry(key, nullptr, nullptr), SecureStoreReadStatus::NotFound);
        QVERIFY(itemPaths(key).isEmpty());
    }

    // A locked keyring is a failure, never an empty store, and nothing asks to
    // unlock it. The entry is still there once the keyring is opened again.
    void lockedKeyring() {
        const QString key = QStringLiteral("locked");
        // Nine bytes with an embedded zero, so the later reopened check also covers binary data.
        const QByteArray data("kept\0data", 9);
        const QString role = sandboxRole();
        // The "store" role runs two sandboxes that share the keyring returned by sharedKeyring in
        // one temporary home: "locked" writes an entry and locks the keyring, then "reopened"
        // expects that entry to be back.
        if (role == QStringLiteral("store")) {
            QTemporaryDir home;
            QVERIFY(home.isValid());
            const QProcessEnvironment keyring = sharedKeyring(home);
            for (const QString& part : {QStringLiteral("locked"), QStringLiteral("reopened")}) {
                const QString failure = runInSandbox(Sandbox::FreshKeyring, part,
                                                     QStringLiteral("lockedKeyring"), keyring);
                QVERIFY2(failure.isEmpty(), qPrintable(failure));
            }
        } else if (role == QStringLiteral("locked")) {
            QVERIFY(secureStoreWrite(key, data, nullptr));
            const QString lockFailure = lockLoginKeyring();
            QVERIFY2(lockFailure.isEmpty(), qPrintable(lockFailure));

            // The timer spans every call below, to show that none of them waited on an unlock
            // prompt.
            QElapsedTimer timer;
            timer.start();
            const QString readFailure =
                QStringLiteral("Secret Service read failed (the keyring is locked).");
            QString error;
            QByteArray read("stale");
            QCOMPARE(secureStoreReadEntry(key, &read, &error), SecureStoreReadStatus::Failed);
            QCOMPARE(error, readFailure);
            // On failure the output keeps its old contents.
            QCOMPARE(read, QByteArray("stale"));
            QCOMPARE(secureStoreRead(key), std::nullopt);
            // A key the locked keyring might hide is not reported missing either.
            error.clear();
            QCOMPARE(secureStoreReadEntry(QStringLiteral("never-written"), nullptr, &error),
                     SecureStoreReadStatus::Failed);
            QCOMPARE(error, readFailure);

            error.clear();
            QVERIFY(!secureStoreWrite(key, "replacement", &error));
            QCOMPARE(error, QStringLiteral("Secret Service write failed (the keyring is locked)."));
            error.clear();
            QVERIFY(!secureStoreWrite(QStringLiteral("new"), "new", &error));
            QCOMPARE(error, QStringLiteral("Secret Service write failed (the keyring is locked)."));
            // Removing fails while locked, even for a key that was never written.
            QVERIFY(!secureStoreRemove(key));
            QVERIFY(!secureStoreRemove(QStringLiteral("never-written")));
            // The store still counts as available: the service answers even while it is locked.
            QVERIFY(secureStoreAvailable());
            // Answered straight away, not after waiting on a prompt.
            QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        } else if (role == QStringLiteral("reopened")) {
            QCOMPARE(secureStoreRead(key), std::optional<QByteArray>(data));
            // The write of "new" failed while locked, so the entry is absent after reopening.
            QCOMPARE(secureStoreReadEntry(QStringLiteral("new"), nullptr, nullptr),
                     SecureStoreReadStatus::NotFound);
            QCOMPARE(itemPaths(key).size(), 1);
        }
    }

    void withoutSessionBus() {
        // In "store", this test reruns alone in a sandbox without a session bus; the calls below
        // run in that child.
        if (sandboxRole() == QStringLiteral("store")) {
            const QString failure = runInSandbox(Sandbox::NoSessionBus, QStringLiteral("no-bus"),
                                                 QStringLiteral("withoutSessionBus"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!secureStoreAvailable());
        QString error;
        QCOMPARE(secureStoreReadEntry(QStringLiteral("key"), nullptr, &error),
                 SecureStoreReadStatus::Failed);
        // The text in parentheses varies, so only the framing of the message is checked.
        QVERIFY2(error.startsWith(QStringLiteral("Secret Service read failed (")) &&
                     error.endsWith(QStringLiteral(").")),
                 qPrintable(error));
        error.clear();
        QVERIFY(!secureStoreWrite(QStringLiteral("key"), "data", &error));
        QVERIFY2(error.startsWith(QStringLiteral("Secret Service write failed (")),
                 qPrintable(error));
        QVERIFY(!secureStoreRemove(QStringLiteral("key")));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    // A service that takes calls and never answers them: every operation gives
    // up after its deadline instead of blocking the caller.
    void silentService() {
        if (sandboxRole() == QStringLiteral("store")) {
            // The silent service is played by this tool, so the test is skipped when the tool is
            // missing.
            if (QStandardPaths::findExecutable(QStringLiteral("dbus-test-tool")).isEmpty()) {
                QSKIP("dbus-test-tool (package dbus-tests) is not installed.");
            }
            const QString failure = runInSandbox(Sandbox::BareSessionBus, QStringLiteral("silent"),
                                                 QStringLiteral("silentService"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        // black-hole takes the Secret Service name and never answers any call.
        QProcess blackHole;
        blackHole.start(QStringLiteral("dbus-test-tool"),
                        {QStringLiteral("black-hole"), QStringLiteral("--session"),
                         QStringLiteral("--name=org.freedesktop.secrets")});
        QVERIFY(blackHole.waitForStarted());
        // Polls for up to 10 seconds until the bus reports an owner for the name; unique names
        // start with ':', so the reply begins "(':".
        QTRY_VERIFY_WITH_TIMEOUT(
            gdbusCall({QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("--method"),
                       QStringLiteral("org.freedesktop.DBus.GetNameOwner"),
                       QStringLiteral("org.freedesktop.secrets")},
                      QStringLiteral("org.freedesktop.DBus"))
                .startsWith(QStringLiteral("(':")),
            10000);

        QElapsedTimer timer;
        timer.start();
        QString error;
        QCOMPARE(secureStoreReadEntry(QStringLiteral("key"), nullptr, &error),
                 SecureStoreReadStatus::Failed);
        QCOMPARE(error,
                 QStringLiteral("Secret Service read failed (no answer within 10 seconds)."));
        // The 10-second deadline plus a margin must stay under 15 seconds.
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));

        blackHole.kill();
        blackHole.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(SecureStoreTest)
#include "tst_secure_store.moc"

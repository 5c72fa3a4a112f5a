/*
 * Tests the credential service, which keeps every credential in one secure-store entry under
 * CredentialService::VaultKey. That entry is a compact JSON object mapping each trimmed name to an
 * object holding the user name as "u" and the value as "p". Because every test rewrites that
 * entry, the unsandboxed run asks runInSandbox to rerun the tests with a fresh keyring under the
 * "vault" role, reports any failure, and then skips itself. In that role, init() removes the entry
 * before each test. Some tests start further runs with other roles to lock the keyring or drop the
 * session bus, and rawVault reads the entry directly so exact bytes can be checked.
 */
#include "core/services/CredentialService.h"
#include "platform/SecretServiceSandbox.h"
#include "platform/SecureStore.h"

#include <QTest>

using quillarium::core::models::StoredCredential;
using quillarium::core::services::CredentialService;
using namespace quillarium::platform;
using namespace quillarium::tests;

namespace {

// The vault entry's bytes; "<missing>" or "<unreadable>" when there are none.
QByteArray rawVault() {
    QByteArray data;
    // No error detail is requested, so a failed read is told apart only by its status.
    switch (secureStoreReadEntry(CredentialService::VaultKey, &data, nullptr)) {
    case SecureStoreReadStatus::Found:
        return data;
    case SecureStoreReadStatus::NotFound:
        return "<missing>";
    case SecureStoreReadStatus::Failed:
        break;
    }
    return "<unreadable>";
}

} // namespace

// Runs against a real Secret Service: a throwaway keyring private to this
// program (see SecretServiceSandbox.h), since every test rewrites the one
// vault entry.
class CredentialServiceTest : public QObject {
    Q_OBJECT

private:
    // One instance serves the whole run, and each test starts from the vault entry cleared by
    // init().
    CredentialService m_service;

private Q_SLOTS:
    void initTestCase() {
        if (sandboxRole().isEmpty()) {
            const QString failure = runInSandbox(Sandbox::FreshKeyring, QStringLiteral("vault"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QSKIP("The tests ran above, in a keyring of their own.");
        }
    }

    void init() {
        if (sandboxRole() == QStringLiteral("vault")) {
            // Only done in the sandboxed role, so the unsandboxed run removes nothing.
            QVERIFY(secureStoreRemove(CredentialService::VaultKey));
        }
    }

    void emptyVault() {
        QVERIFY(m_service.isAvailable());
        // Pre-filled with "stale" to show that success resets the error to a null string rather
        // than leaving it alone.
        QString error = QStringLiteral("stale");
        QCOMPARE(m_service.names(&error), QStringList());
        QVERIFY(error.isNull());
        QCOMPARE(m_service.load(QStringLiteral("mail"), &error), std::nullopt);
        QCOMPARE(error, QStringLiteral("Credential 'mail' was not found."));
        QVERIFY(!m_service.remove(QStringLiteral("mail"), &error));
        QCOMPARE(error, QStringLiteral("Credential 'mail' was not found."));
        // Reading alone creates no entry.
        QCOMPARE(rawVault(), QByteArray("<missing>"));
    }

    void storeAndLoad() {
        QString error = QStringLiteral("stale");
        QVERIFY(m_service.store(QStringLiteral("  mail\t"), QStringLiteral(" ann "),
                                QStringLiteral("  "), &error));
        QVERIFY(error.isNull());
        // Compact JSON; the name is trimmed, user name and value are not.
        QCOMPARE(rawVault(), QByteArray(R"({"mail":{"p":"  ","u":" ann "}})"));

        // Lookup trims the name too, so both spellings find the entry.
        for (const QString& name : {QStringLiteral("mail"), QStringLiteral(" mail ")}) {
            error = QStringLiteral("stale");
            const std::optional<StoredCredential> credential = m_service.load(name, &error);
            QVERIFY(credential);
            QVERIFY(error.isNull());
            QCOMPARE(credential->name, QStringLiteral("mail"));
            QCOMPARE(credential->username, QStringLiteral(" ann "));
            QCOMPARE(credential->value, QStringLiteral("  "));
        }
        // Names are case-sensitive.
        QCOMPARE(m_service.load(QStringLiteral("Mail"), &error), std::nullopt);
        QCOMPARE(error, QStringLiteral("Credential 'Mail' was not found."));
    }

    void storeReplacesAndKeepsOthers() {
        QVERIFY(m_service.store(QStringLiteral("mail"), QStringLiteral("ann"),
                                QStringLiteral("first"), nullptr));
        // A null user name and a non-ASCII value round-trip, and the user name reads back empty.
        QVERIFY(m_service.store(QStringLiteral("bank"), QString(), QStringLiteral("pin ✓ ключ"),
                                nullptr));
        // Storing an existing name replaces its user and value and leaves other entries alone.
        QVERIFY(m_service.store(QStringLiteral("mail"), QStringLiteral("bob"),
                                QStringLiteral("second"), nullptr));

        const std::optional<StoredCredential> mail =
            m_service.load(QStringLiteral("mail"), nullptr);
        QVERIFY(mail);
        QCOMPARE(mail->username, QStringLiteral("bob"));
        QCOMPARE(mail->value, QStringLiteral("second"));
        const std::optional<StoredCredential> bank =
            m_service.load(QStringLiteral("bank"), nullptr);
        QVERIFY(bank);
        QCOMPARE(bank->username, QString());
        QCOMPARE(bank->value, QStringLiteral("pin ✓ ключ"));
        // names() comes back sorted.
        QCOMPARE(m_service.names(nullptr),
                 QStringList({QStringLiteral("bank"), QStringLiteral("mail")}));
    }

    void refusedInput_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString nameRequired = QStringLiteral("Credential name is required.");
        QTest::newRow("store, empty name") << "store"
                                           << ""
                                           << "secret" << nameRequired;
        QTest::newRow("store, blank name") << "store"
                                           << " \t "
                                           << "secret" << nameRequired;
        // An empty value is refused, although a whitespace-only value is accepted in storeAndLoad.
        QTest::newRow("store, empty value")
            << "store"
            << "mail"
            << "" << QStringLiteral("Credential value is required.");
        QTest::newRow("load, blank name") << "load"
                                          << "  "
                                          << "" << nameRequired;
        QTest::newRow("remove, blank name") << "remove"
                                            << "  "
                                            << "" << nameRequired;
    }
    void refusedInput() {
        QFETCH(QString, operation);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // A known entry is stored first so the test can check that each refused call leaves the
        // vault bytes unchanged.
        QVERIFY(m_service.store(QStringLiteral("kept"), QString(), QStringLiteral("v"), nullptr));
        const QByteArray before = rawVault();

        QString error;
        bool ok = true;
        if (operation == QStringLiteral("store")) {
            ok = m_service.store(name, QStringLiteral("user"), value, &error);
        } else if (operation == QStringLiteral("load")) {
            ok = m_service.load(name, &error).has_value();
        } else {
            ok = m_service.remove(name, &error);
        }
        QVERIFY(!ok);
        QCOMPARE(error, message);
        QCOMPARE(rawVault(), before);
    }

    void removeLastDeletesEntry() {
        QVERIFY(m_service.store(QStringLiteral("a"), QString(), QStringLiteral("1"), nullptr));
        QVERIFY(m_service.store(QStringLiteral("b"), QString(), QStringLiteral("2"), nullptr));
        QString error = QStringLiteral("stale");
        // Removal trims the name too. The remaining entry is rewritten, with an empty "u" for its
        // null user name.
        QVERIFY(m_service.remove(QStringLiteral(" a "), &error));
        QVERIFY(error.isNull());
        QCOMPARE(rawVault(), QByteArray(R"({"b":{"p":"2","u":""}})"));

        error = QStringLiteral("stale");
        // Removing the last name deletes the whole entry rather than leaving an empty object.
        QVERIFY(m_service.remove(QStringLiteral("b"), &error));
        QVERIFY(error.isNull());
        QCOMPARE(rawVault(), QByteArray("<missing>"));
        QVERIFY(!m_service.remove(QStringLiteral("b"), &error));
        QCOMPARE(error, QStringLiteral("Credential 'b' was not found."));
    }

    void namesSortIgnoringCase() {
        for (const QString& name :
             {QStringLiteral("beta"), QStringLiteral("alpha"), QStringLiteral("Alpha")}) {
            QVERIFY(m_service.store(name, QString(), QStringLiteral("v"), nullptr));
        }
        const QStringList names = m_service.names(nullptr);
        QCOMPARE(names.size(), 3);
        // "alpha" and "Alpha" may come in either order, so the first two are lowercased before
        // comparing. Both must sort before "beta".
        QCOMPARE(QStringList(names.mid(0, 2)).join(QLatin1Char(',')).toLower(),
                 QStringLiteral("alpha,alpha"));
        QCOMPARE(names.last(), QStringLiteral("beta"));
    }

    void emptyStoredValue_data() {
        QTest::addColumn<QByteArray>("vault");
        // Four shapes of a name with no usable value: the name is still listed, but load reports
        // it as empty.
        QTest::newRow("empty p") << QByteArray(R"({"x":{"u":"ann","p":""}})");
        QTest::newRow("missing p") << QByteArray(R"({"x":{"u":"ann"}})");
        QTest::newRow("p not a string") << QByteArray(R"({"x":{"u":"ann","p":42}})");
        QTest::newRow("member not an object") << QByteArray(R"({"x":"secret"})");
    }
    void emptyStoredValue() {
        QFETCH(QByteArray, vault);
        QVERIFY(secureStoreWrite(CredentialService::VaultKey, vault, nullptr));
        QString error;
        QCOMPARE(m_service.load(QStringLiteral("x"), &error), std::nullopt);
        QCOMPARE(error, QStringLiteral("Credential 'x' is empty."));
        QCOMPARE(m_service.names(nullptr), QStringList({QStringLiteral("x")}));
    }

    void corruptedVault_data() {
        QTest::addColumn<QByteArray>("vault");
        // Each row is written raw. Every operation must refuse with the corrupted message and
        // leave the bytes as they were, so store never replaces data it cannot parse.
        QTest::newRow("not JSON") << QByteArray("not json at all");
        QTest::newRow("truncated") << QByteArray(R"({"mail":{"p":"x")");
        QTest::newRow("array") << QByteArray(R"([{"p":"x"}])");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("binary") << QByteArray("\0\xff\0", 3);
    }
    void corruptedVault() {
        QFETCH(QByteArray, vault);
        QVERIFY(secureStoreWrite(CredentialService::VaultKey, vault, nullptr));
        const QString corrupted = QStringLiteral("Credential vault data is corrupted.");
        QString error;
        QVERIFY(!m_service.store(QStringLiteral("mail"), QString(), QStringLiteral("v"), &error));
        QCOMPARE(error, corrupted);
        error.clear();
        QVERIFY(!m_service.load(QStringLiteral("mail"), &error));
        QCOMPARE(error, corrupted);
        error.clear();
        QVERIFY(!m_service.remove(QStringLiteral("mail"), &error));
        QCOMPARE(error, corrupted);
        error.clear();
        QCOMPARE(m_service.names(&error), QStringList());
        QCOMPARE(error, corrupted);
        QCOMPARE(rawVault(), vault);
    }

    // A vault that cannot be read is not an empty one: nothing is written over
    // it, and it is all there once the keyring is opened again.
    void lockedVault() {
        // Three roles share this function. "vault" runs it twice more in sandboxes, "locked"
        // stores a credential, locks the keyring and checks that every call fails, and "reopened"
        // checks that the stored data survived.
        const QString role = sandboxRole();
        if (role == QStringLiteral("vault")) {
            QTemporaryDir home;
            QVERIFY(home.isValid());
            // The same environment is passed to both runs, and the "reopened" run expects the data
            // the "locked" run stored.
            const QProcessEnvironment keyring = sharedKeyring(home);
            for (const QString& part : {QStringLiteral("locked"), QStringLiteral("reopened")}) {
                const QString failure = runInSandbox(Sandbox::FreshKeyring, part,
                                                     QStringLiteral("lockedVault"), keyring);
                QVERIFY2(failure.isEmpty(), qPrintable(failure));
            }
        } else if (role == QStringLiteral("locked")) {
            QVERIFY(m_service.store(QStringLiteral("mail"), QStringLiteral("ann"),
                                    QStringLiteral("secret"), nullptr));
            const QString lockFailure = lockLoginKeyring();
            QVERIFY2(lockFailure.isEmpty(), qPrintable(lockFailure));

            const QString unreadable = QStringLiteral(
                "Credential vault could not be read: Secret Service read failed (the keyring is "
                "locked).");
            QString error;
            // isAvailable stays true with a locked keyring, yet every call that reads the vault
            // fails.
            QVERIFY(m_service.isAvailable());
            QVERIFY(
                !m_service.store(QStringLiteral("bank"), QString(), QStringLiteral("pin"), &error));
            // store is refused with the read-failure message, so a locked vault blocks writing as
            // well as reading.
            QCOMPARE(error, unreadable);
            error.clear();
            QCOMPARE(m_service.load(QStringLiteral("mail"), &error), std::nullopt);
            QCOMPARE(error, unreadable);
            error.clear();
            QVERIFY(!m_service.remove(QStringLiteral("mail"), &error));
            QCOMPARE(error, unreadable);
            error.clear();
            QCOMPARE(m_service.names(&error), QStringList());
            QCOMPARE(error, unreadable);
        } else if (role == QStringLiteral("reopened")) {
            QCOMPARE(rawVault(), QByteArray(R"({"mail":{"p":"secret","u":"ann"}})"));
        }
    }

    void withoutSecretService() {
        // In the "vault" role, only this test reruns without a session bus. In that run, store
        // reports that the platform store is unavailable.
        if (sandboxRole() == QStringLiteral("vault")) {
            const QString failure = runInSandbox(Sandbox::NoSessionBus, QStringLiteral("no-bus"),
                                                 QStringLiteral("withoutSecretService"));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        QVERIFY(!m_service.isAvailable());
        QString error;
        QVERIFY(!m_service.store(QStringLiteral("mail"), QString(), QStringLiteral("v"), &error));
        QCOMPARE(error,
                 QStringLiteral("Secure credential store is not available on this platform."));

        // The reading calls report a read failure whose detail is not fixed here, so only the
        // prefix is checked.
        const QString unreadable =
            QStringLiteral("Credential vault could not be read: Secret Service read failed (");
        error.clear();
        QCOMPARE(m_service.load(QStringLiteral("mail"), &error), std::nullopt);
        QVERIFY2(error.startsWith(unreadable), qPrintable(error));
        error.clear();
        QVERIFY(!m_service.remove(QStringLiteral("mail"), &error));
        QVERIFY2(error.startsWith(unreadable), qPrintable(error));
        error.clear();
        QCOMPARE(m_service.names(&error), QStringList());
        QVERIFY2(error.startsWith(unreadable), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(CredentialServiceTest)
#include "tst_credential_service.moc"
